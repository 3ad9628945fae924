/*
 * Opens and saves parameter files for the servo family held in the session's link state, and runs
 * the hidden display modes that Save offers with Shift held. Open and Save ask the person for a
 * path and hand it to OpenFile or SaveFile. Those read or write the file, update ParamBlock and
 * the editor, and report the outcome in a FileResult. A display mode is chosen by scanning the log
 * text for a tag from kDisplayModes and shows a zero-filled block decoded for one family.
 */
#include "commands/FileCommands.h"

#include <array>
#include <string>

#include "files/ParamFile.h"
#include "params/ParamCodec.h"

namespace servoprog::commands {
namespace {

struct DisplayModeEntry {
    DisplayMode mode;
    std::string_view tag;
};

// Looked for in this order; the first tag found wins wherever it stands in the log.
constexpr std::array<DisplayModeEntry, 5> kDisplayModes{{
    {DisplayMode::Show438, "qk438"},
    {DisplayMode::Show850, "qk850"},
    {DisplayMode::Show851, "qk851"},
    {DisplayMode::ShowReduced, "qkupl"},
    {DisplayMode::ProgressTest, "qklog"},
}};

// 99 steps of 20 ms make the progress test last about 1.98 seconds.
constexpr int kProgressStepMs = 20;

// True only for a family in the table that has an editor; unknown families and those without an
// editor count as having no layout.
bool HasParamLayout(int family)
{
    const params::FamilyInfo* info = params::FindFamily(family);
    return info && info->hasEditor;
}

// Decodes a block that nothing has filled, as long as the family's own block.
void ShowScratchBlock(Session& session, int family)
{
    // The family must be in the table, since FindFamily's result is dereferenced.
    const std::vector<std::uint8_t> scratch(params::FindFamily(family)->readLength, 0);
    session.Decode(family, scratch);
}

void ShowFamily(Session& session, int family, EditorPage page)
{
    // The page is shown and the family set before the decode, so the decoder runs with the new
    // family in place.
    session.Shell().ShowPage(page);
    session.Link().ServoFamily = family;
    ShowScratchBlock(session, family);
}

void RunProgressTest(Session& session)
{
    StatusLog& log = session.Log();
    // The log is cleared before each percent so it holds only the current value. It is repainted
    // after each pause so every step is seen.
    for (int percent = 1; percent <= 99; ++percent) {
        log.ClearLog();
        log.AppendLog(std::to_string(percent) + "%");
        session.GetClock().SleepMs(kProgressStepMs);
        session.person().RepaintLog();
    }
}

FileResult Failed(std::string path, const files::FileStatus& status, Person& person)
{
    person.ShowError(status.message);
    FileResult result;
    result.outcome = FileOutcome::FileError;
    result.path = std::move(path);
    result.error = status.message;
    return result;
}

}  // namespace

std::string_view DisplayModeTag(DisplayMode mode)
{
    for (const DisplayModeEntry& entry : kDisplayModes)
        if (entry.mode == mode)
            return entry.tag;
    // An empty view is returned for a mode not in the table.
    return {};
}

std::optional<DisplayMode> FindDisplayMode(std::string_view logText)
{
    // Table order decides, not where the tag sits: a log with "qkupl" ahead of "qk438" still
    // yields Show438.
    for (const DisplayModeEntry& entry : kDisplayModes)
        if (logText.find(entry.tag) != std::string_view::npos)
            return entry.mode;
    return std::nullopt;
}

void RunDisplayMode(Session& session, DisplayMode mode)
{
    switch (mode) {
    case DisplayMode::Show438:
        session.Link().ServoFamily = params::kFamily438;
        ShowScratchBlock(session, params::kFamily438);
        // Unlike ShowFamily, the 438 case shows its page after the decode.
        session.Shell().ShowPage(EditorPage::Standard);
        break;
    case DisplayMode::Show850:
        ShowFamily(session, params::kFamily850, EditorPage::Standard);
        break;
    case DisplayMode::Show851:
        ShowFamily(session, params::kFamily851, EditorPage::Standard);
        break;
    case DisplayMode::ShowReduced:
        // The servo family is left as it is; only the decode uses 855's layout.
        session.Shell().ShowPage(EditorPage::Reduced);
        ShowScratchBlock(session, params::kFamily855);
        break;
    case DisplayMode::ProgressTest:
        RunProgressTest(session);
        break;
    }
}

FileResult Open(Session& session)
{
    const auto choice = session.person().ChooseOpenFile(kOpenFilter, 1);
    // A cancelled dialog returns the default FileResult: Cancelled, with an empty path.
    if (!choice)
        return {};
    return OpenFile(session, choice->path);
}

FileResult OpenFile(Session& session, const std::string& path)
{
    const int family = session.Link().ServoFamily;
    // One byte more than the family's size is enough to tell a file that is too long.
    files::FileBytes file = files::ReadFileBytes(path, files::ParamFileSize(family) + 1);
    // A read failure shows the error box and returns before ParamBlock or the editor is touched.
    if (!file.status.Ok())
        return Failed(path, file.status, session.person());

    FileResult result;
    result.path = path;
    result.bytes = std::move(file.bytes);
    params::ParamBlock& block = session.ParamBlock();
    // OpenParamFile decides from the family and the bytes whether they are decoded, kept or
    // refused. Only the Decode case changes the editor.
    switch (files::OpenParamFile(family, result.bytes, block).action) {
    case files::OpenAction::Decode:
        session.Decode(family, block.bytes);
        result.outcome = FileOutcome::Decoded;
        break;
    case files::OpenAction::Keep:
        result.outcome = FileOutcome::Kept;
        break;
    case files::OpenAction::Refuse:
        session.Log().AppendLog(files::kIncorrectConfigFile);
        result.outcome = FileOutcome::Refused;
        break;
    }
    return result;
}

FileResult Save(Session& session, const files::WriteStep& write)
{
    Person& person = session.person();
    // Display modes are tried before the layout check, so they work even when no family with a
    // layout is identified.
    if (person.ShiftHeld()) {
        if (const auto mode = FindDisplayMode(session.Log().LogText())) {
            RunDisplayMode(session, *mode);
            FileResult result;
            result.outcome = FileOutcome::DisplayMode;
            result.mode = mode;
            return result;
        }
    }
    // Nothing to encode: say so before asking for a name that would not be used.
    if (!HasParamLayout(session.Link().ServoFamily))
        return SaveFile(session, {}, write);

    // Reached only for a family with a parameter layout. Without one, SaveFile gets an empty path,
    // logs kNothingSaved and touches no file.
    const auto path = person.ChooseSaveFile(kSaveFilter, 1);
    if (!path)
        return {};
    return SaveFile(session, *path, write);
}

FileResult SaveFile(Session& session, const std::string& path, const files::WriteStep& write)
{
    const int family = session.Link().ServoFamily;
    FileResult result;
    result.path = path;
    if (!HasParamLayout(family)) {
        session.Log().AppendLog(kNothingSaved);
        result.outcome = FileOutcome::NothingSaved;
        return result;
    }

    // The block is encoded on a copy, which becomes ParamBlock only once the file is in place.
    params::ParamBlock encoded = session.ParamBlock();
    params::CollectParams(family, session.Editor(), encoded.bytes);
    result.bytes = files::SaveParamFile(family, encoded);
    const files::FileStatus status = files::WriteFileAtomically(path, result.bytes, write);
    if (!status.Ok())
        return Failed(path, status, session.person());
    // Reached only after the file is written, so a failed write leaves ParamBlock as it was.
    session.ParamBlock() = encoded;
    result.outcome = FileOutcome::Saved;
    return result;
}

}  // namespace servoprog::commands
