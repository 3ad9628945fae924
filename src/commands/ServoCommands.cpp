#include "commands/ServoCommands.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "files/FileIo.h"
#include "files/RawDump.h"
#include "link/FamilyTable.h"
#include "link/ServoIdentity.h"
#include "params/ParamCodec.h"

namespace servoprog::commands {
namespace {

using link::FamilyInfo;
using link::FindFamily;

// The identity record, read from the probe bank: family byte, then three version bytes.
constexpr std::uint8_t kIdentityBank = 138;
constexpr std::uint16_t kIdentityAddress = 0;
constexpr std::size_t kIdentityLength = 4;
// The pause between the identification and the block read.
constexpr int kIdentifyPauseMs = 25;
// Entry 3 of the open dialog's filters: "Servo config file(*.svc)|*.svc".
constexpr int kRawDumpFilterEntry = 3;

// The identity rules, tried in this order. A 438 is never identified here: it does not answer
// this record, and the poll has already named it.
constexpr int kIdentifiedFamilies[] = {link::kFamily850, link::kFamily760, link::kFamily851, link::kFamily855};

constexpr std::string_view kError01 = "Error 01:Please check connect of module!";
constexpr std::string_view kError02 = "Error 02:Please check connect of module!";
constexpr std::string_view kError03 = "Error 03:Can't read parameter!";
constexpr std::string_view kReadDone = "Success read parameter!";
constexpr std::string_view kError04 = "Error 04:Can't read parameter!";
constexpr std::string_view kError05 = "Error 05:Please check connect or module";
constexpr std::string_view kError06 = "Error 06:Can't write parameter!";
constexpr std::string_view kRawWriteMode = "High Level Write Mode!";
constexpr std::string_view kError506 = "Error 506:Can't write parameter!";
constexpr std::string_view kError507 = "Error 507:Can't write parameter!";
constexpr std::string_view kWriteDone = "Success write parameter!";
constexpr std::string_view kDefaultDone = "Success to default!";
constexpr std::string_view kDefaultFailed = "Error! Can't set default!";

std::string HexBytes(std::span<const std::uint8_t> bytes)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 3);
    for (const std::uint8_t byte : bytes) {
        if (!text.empty())
            text += ' ';
        text += kDigits[byte >> 4];
        text += kDigits[byte & 15];
    }
    return text;
}

std::string Where(std::uint8_t bank, std::uint16_t address, std::size_t length)
{
    char text[64];
    std::snprintf(text, sizeof text, "bank %u address 0x%04X %zu byte%s", static_cast<unsigned>(bank),
        static_cast<unsigned>(address), length, length == 1 ? "" : "s");
    return text;
}

// The servo's memory as the commands use it: the transport's memory operations, each block
// recorded in the session log file, a failure with the transport's reason.
class ServoMemory {
public:
    explicit ServoMemory(Session& session) : session_(session) {}

    bool Read(std::uint8_t bank, std::uint16_t address, std::span<std::uint8_t> buffer)
    {
        link::Transport& transport = session_.Transport();
        if (!transport.ReadServoMemory(bank, address, buffer.data(), static_cast<std::uint16_t>(buffer.size()))) {
            session_.Notes().Note("Reading " + Where(bank, address, buffer.size()) + " failed: "
                + transport.LastFailure().text);
            return false;
        }
        session_.Notes().Note("Read " + Where(bank, address, buffer.size()) + ": " + HexBytes(buffer));
        return true;
    }

    bool Write(std::uint8_t bank, std::uint16_t address, std::span<const std::uint8_t> data)
    {
        link::Transport& transport = session_.Transport();
        if (!transport.WriteServoMemory(bank, address, data.data(), static_cast<std::uint16_t>(data.size()))) {
            // Chunks before the failed one stay written, so the bytes meant for the servo are kept.
            session_.Notes().Note("Writing " + Where(bank, address, data.size()) + " failed: "
                + transport.LastFailure().text + "; the bytes: " + HexBytes(data));
            return false;
        }
        session_.Notes().Note("Wrote " + Where(bank, address, data.size()) + ": " + HexBytes(data));
        return true;
    }

private:
    Session& session_;
};

// The family an identity record names, or 0.
int IdentifiedFamily(std::span<const std::uint8_t, kIdentityLength> record)
{
    for (const int family : kIdentifiedFamilies) {
        const FamilyInfo& info = *FindFamily(family);
        // Only the poll asks an 855 for the version mark.
        const bool versionTested = info.needsVersion19 && family != link::kFamily855;
        if (record[0] == info.codeByte && (!versionTested || record[2] == link::kVersion19))
            return family;
    }
    return 0;
}

// The unrecognised servo: no family, no name, bare labels on both pages.
void ForgetServo(Session& session)
{
    session.Link().ServoFamily = 0;
    session.Link().ServoName.clear();
    session.Shell().ResetLabels();
}

CommandResult Logged(Session& session, std::string_view line, CommandResult result)
{
    session.Log().AppendLog(line);
    return result;
}

CommandResult Read438(Session& session)
{
    if (!session.Link().ServoPresent)
        return Logged(session, kError02, CommandResult::NotIdentified);
    const FamilyInfo& info = *FindFamily(link::kFamily438);
    std::array<std::uint8_t, params::kParamBlockSize> block{};
    const auto bytes = std::span(block).first(info.readLength);
    if (!ServoMemory(session).Read(link::kParamReadBank, info.readAddress, bytes))
        return Logged(session, kError03, CommandResult::ReadFailed);
    session.Decode(link::kFamily438, bytes);
    return Logged(session, kReadDone, CommandResult::Done);
}

// The block the raw-dump write or the merge sends, from the parameter block: the first
// writeLength bytes, or for a 438 its write frame built in a buffer of its own, so that the
// parameter block keeps the 22-byte block for a following Save.
std::span<const std::uint8_t> OutgoingBlock(const FamilyInfo& info, const params::ParamBlock& block,
    std::array<std::uint8_t, params::layout438::kFrameLength>& frame)
{
    if (info.family != link::kFamily438)
        return std::span(block.bytes).first(info.writeLength);
    std::copy_n(block.bytes.begin(), params::layout438::kFrameParamBytes, frame.begin());
    params::BuildWriteFrame438(frame);
    return frame;
}

CommandResult WriteRawDump(Session& session, const FamilyInfo& info)
{
    session.Log().AppendLog(kRawWriteMode);
    params::ParamBlock& block = session.ParamBlock();
    switch (LoadRawDump(session, block)) {
    case RawDumpLoad::Loaded:
        break;
    case RawDumpLoad::Refused:
        return Logged(session, kError506, CommandResult::NoDump);
    case RawDumpLoad::Aborted:
        return CommandResult::NoDump;
    }
    // No encoder runs: the dump's bytes go to the servo as they are.
    std::array<std::uint8_t, params::layout438::kFrameLength> frame{};
    if (!ServoMemory(session).Write(link::kParamWriteBank, info.writeAddress, OutgoingBlock(info, block, frame)))
        return Logged(session, kError507, CommandResult::WriteFailed);
    return Logged(session, kWriteDone, CommandResult::Done);
}

using ServoBlock = std::array<std::uint8_t, params::kParamBlockSize>;

// The read and merge of Write: the servo's block (kept in current) into block, then the editor's
// values over it.
bool ReadAndMerge(Session& session, const FamilyInfo& info, params::ParamBlock& block, ServoBlock& current)
{
    const auto read = std::span(current).first(info.readLength);
    if (!ServoMemory(session).Read(link::kParamReadBank, info.readAddress, read))
        return false;
    std::copy(read.begin(), read.end(), block.bytes.begin());
    // Family 760 has no editor: its block goes back as it was read.
    if (info.hasEditor)
        params::CollectParams(info.family, session.Editor(), block.bytes);
    return true;
}

CommandResult WriteMerged(Session& session, const FamilyInfo& info)
{
    ServoMemory memory(session);
    params::ParamBlock& block = session.ParamBlock();
    ServoBlock current{};
    if (!ReadAndMerge(session, info, block, current))
        return Logged(session, kError04, CommandResult::ReadFailed);
    std::array<std::uint8_t, params::layout438::kFrameLength> frame{};
    if (!memory.Write(link::kParamWriteBank, info.writeAddress, OutgoingBlock(info, block, frame)))
        return Logged(session, kError06, CommandResult::WriteFailed);
    return Logged(session, kWriteDone, CommandResult::Done);
}

}  // namespace

const char* ResultName(CommandResult result)
{
    switch (result) {
    case CommandResult::Done: return "done";
    case CommandResult::TuningShown: return "tuning dialog shown";
    case CommandResult::NotConnected: return "not connected";
    case CommandResult::NotIdentified: return "servo not identified";
    case CommandResult::ReadFailed: return "read failed";
    case CommandResult::NoDump: return "no raw dump loaded";
    case CommandResult::WriteFailed: return "write failed";
    case CommandResult::DefaultRefused: return "default refused";
    }
    return "unknown";
}

CommandResult ReadCommand(Session& session)
{
    if (session.person().ShiftHeld() && session.TuningDialog()
        && session.Log().LogText().find(kTuningAccessWord) != std::string::npos) {
        session.TuningDialog()();
        return CommandResult::TuningShown;
    }

    link::LinkState& link = session.Link();
    if (!link.AdapterReady || link.PollBusy)
        return Logged(session, kError01, CommandResult::NotConnected);
    if (link.ServoFamily == link::kFamily438)
        return Read438(session);

    ServoMemory memory(session);
    std::array<std::uint8_t, kIdentityLength> record{};
    // A failed exchange leaves the record zero, which no family answers.
    memory.Read(kIdentityBank, kIdentityAddress, record);
    const int family = IdentifiedFamily(record);
    if (family == 0) {
        session.Log().AppendLog(kError02);
        ForgetServo(session);
        return CommandResult::NotIdentified;
    }
    link.ServoFamily = family;
    ShellState& shell = session.Shell();
    shell.SetFirmware(EditorPage::Standard, link::HexFirmwareText(record[1], record[2], record[3]));

    session.GetClock().SleepMs(kIdentifyPauseMs);
    const FamilyInfo& info = *FindFamily(family);
    std::array<std::uint8_t, params::kParamBlockSize> buffer{};
    const auto block = std::span(buffer).first(info.readLength);
    if (!memory.Read(link::kParamReadBank, info.readAddress, block))
        return Logged(session, kError03, CommandResult::ReadFailed);

    switch (family) {
    case link::kFamily850:
    case link::kFamily851: {
        const std::size_t day = *info.dayOffset;
        link.ServoName = link::ServoNameText(&block[*info.nameOffset]);
        shell.SetServoName(EditorPage::Standard, link.ServoName);
        shell.SetManufacture(EditorPage::Standard, link::ByteManufactureText(block[day], block[day + 1], block[day + 2]));
        break;
    }
    case link::kFamily855:
        // The labels keep what they show.
        link.ServoName = link::ServoNameText(&block[*info.nameOffset]);
        break;
    default:
        // 760: nothing is shown and nothing logged.
        return CommandResult::Done;
    }
    session.Decode(family, block);
    return Logged(session, kReadDone, CommandResult::Done);
}

CommandResult WriteCommand(Session& session)
{
    return WriteCommand(session, session.person().ShiftHeld() ? WriteMode::RawDump : WriteMode::Merge);
}

CommandResult WriteCommand(Session& session, WriteMode mode)
{
    const link::LinkState& link = session.Link();
    const FamilyInfo* info = FindFamily(link.ServoFamily);
    if (!link.AdapterReady || info == nullptr || link.PollBusy)
        return Logged(session, kError05, CommandResult::NotConnected);
    return mode == WriteMode::RawDump ? WriteRawDump(session, *info) : WriteMerged(session, *info);
}

WritePreview PreviewWrite(Session& session)
{
    WritePreview preview;
    const link::LinkState& link = session.Link();
    const FamilyInfo* info = FindFamily(link.ServoFamily);
    if (!link.AdapterReady || info == nullptr || link.PollBusy) {
        preview.result = Logged(session, kError05, CommandResult::NotConnected);
        return preview;
    }
    // A copy of the parameter block takes the merge, so nothing of the session changes.
    params::ParamBlock merged = session.ParamBlock();
    ServoBlock current{};
    if (!ReadAndMerge(session, *info, merged, current)) {
        preview.result = Logged(session, kError04, CommandResult::ReadFailed);
        return preview;
    }
    const auto length = static_cast<std::ptrdiff_t>(info->readLength);
    preview.before.assign(current.begin(), current.begin() + length);
    preview.after.assign(merged.bytes.begin(), merged.bytes.begin() + length);
    preview.result = CommandResult::Done;
    return preview;
}

CommandResult DefaultCommand(Session& session)
{
    const link::LinkState& link = session.Link();
    if (!link.AdapterReady || link.PollBusy)
        return CommandResult::NotConnected;
    std::array<std::uint8_t, 1> answer{};
    const bool answered = ServoMemory(session).Read(link::kFactoryBank, 0, answer);
    if (answered && answer[0] == link::kFactoryDone)
        return Logged(session, kDefaultDone, CommandResult::Done);
    return Logged(session, kDefaultFailed, CommandResult::DefaultRefused);
}

RawDumpLoad LoadRawDump(Session& session, params::ParamBlock& block)
{
    const std::optional<FileChoice> choice = session.person().ChooseOpenFile(kOpenFilter, kRawDumpFilterEntry);
    if (!choice)
        return RawDumpLoad::Refused;
    return LoadRawDumpFile(session, choice->path, block);
}

RawDumpLoad LoadRawDumpFile(Session& session, const std::string& path, params::ParamBlock& block)
{
    Person& person = session.person();
    // One byte more than a dump may have tells a file that is too long.
    const files::FileBytes file = files::ReadFileBytes(path, files::kRawDumpMaxFileSize + 1);
    if (!file.status.Ok()) {
        person.ShowError(file.status.message);
        return RawDumpLoad::Aborted;
    }
    const files::RawDump dump = files::ReadRawDump(file.bytes, session.Link().ServoName, session.Settings().rawDumpKey);
    switch (dump.status) {
    case files::RawDumpStatus::Loaded:
        files::StoreRawDump(dump, block);
        session.Notes().Note("Raw dump " + path + ": " + std::to_string(dump.count) + " bytes loaded");
        return RawDumpLoad::Loaded;
    case files::RawDumpStatus::FileTooLong:
        session.Notes().Note("Raw dump " + path + " is longer than "
            + std::to_string(files::kRawDumpMaxFileSize) + " bytes");
        return RawDumpLoad::Refused;
    case files::RawDumpStatus::NotADump:
    case files::RawDumpStatus::WrongDump:
        session.Log().AppendLog(dump.message);
        return RawDumpLoad::Refused;
    case files::RawDumpStatus::Malformed:
        break;
    }
    person.ShowError(dump.message);
    return RawDumpLoad::Aborted;
}

}  // namespace servoprog::commands
