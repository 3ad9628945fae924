/*
 * Exercises the Open and Save file commands of a Session over the simulated controller in virtual
 * time. The tests cover which files each servo family accepts, the exact bytes Save writes for
 * each family, and what happens on a cancelled dialog, a family without a parameter layout, an
 * unusable file and a write that fails part way. They also cover the Shift-Save tags that switch
 * the display mode instead of saving. The fixture's Make builds a fresh Session for a family, with
 * the scripted WatchingPerson answering dialogs and a MemoryStatusLog collecting lines; each test
 * gets its own temporary folder. Tests compare the 95-byte parameter block, the editor's Snapshot,
 * the log lines and the folder listing to tell what a command touched.
 */
#include "commands/FileCommands.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "ScriptedPerson.h"
#include "core/Clock.h"
#include "core/StatusLog.h"
#include "files/ParamFile.h"
#include "link/sim/SimulateOption.h"
#include "link/sim/SimulatedServo.h"

namespace servoprog::commands {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Lines = std::vector<std::string>;
using C = params::ControlId;

// Bytes from hex text such as "A9 01 02"; whitespace separates bytes.
Bytes Hex(const std::string& text)
{
    // Each whitespace-separated token is read as hex, so "A9 01" gives {0xA9, 0x01}. stoul throws
    // on a token that is not hex, and the cast keeps only the low eight bits of a larger value.
    std::istringstream in(text);
    Bytes bytes;
    for (std::string byte; in >> byte;)
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(byte, nullptr, 16)));
    return bytes;
}

Bytes Repeat(std::uint8_t value, std::size_t count) { return Bytes(count, value); }

Bytes Concat(std::initializer_list<Bytes> parts)
{
    // The parts are appended in the order given.
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Everything the editor shows, one line per control, to tell whether a command changed it.
std::string Snapshot(const params::EditorModel& editor)
{
    std::ostringstream out;
    // Every control id from 0 to kControlCount - 1 is visited, which relies on ControlId values
    // being contiguous.
    for (int k = 0; k < params::kControlCount; ++k) {
        const auto id = static_cast<C>(k);
        out << params::ControlName(id) << ':';
        switch (params::KindOf(id)) {
        case params::ControlKind::TrackBar:
            out << editor.Position(id) << ' ' << editor.Minimum(id) << ' ' << editor.Maximum(id);
            break;
        case params::ControlKind::CheckBox:
            // The three flags are printed with no separator, so a checked, enabled box that is not
            // read-only shows as "110".
            out << editor.Checked(id) << editor.Enabled(id) << editor.ReadOnly(id);
            break;
        case params::ControlKind::List:
            // Only the selected index and the number of items are recorded, not the item texts.
            out << editor.ItemIndex(id) << ' ' << editor.Items(id).size();
            break;
        case params::ControlKind::SpinEdit:
        case params::ControlKind::TuningBar:
            out << editor.Value(id) << ' ' << editor.Enabled(id) << ' ' << editor.MaxValue(id);
            break;
        case params::ControlKind::Caption:
        case params::ControlKind::Heading:
            out << editor.Text(id);
            break;
        }
        out << '\n';
    }
    return out.str();
}

// A person who also notes, at every repaint, what the log shows and when.
class WatchingPerson : public testing::ScriptedPerson {
public:
    StatusLog* log = nullptr;
    Clock* clock = nullptr;
    std::vector<std::pair<std::string, std::int64_t>> paints;

    // The base call runs first, then the log text and the virtual time are recorded. log and clock
    // must both be set before the first repaint, and Make sets them.
    void RepaintLog() override
    {
        ScriptedPerson::RepaintLog();
        paints.emplace_back(log->LogText(), clock->NowMs());
    }
};

// A session whose servo family is set by hand, as detection would set it, with a folder for files.
class FileCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/servoprog-files-XXXXXX";
        // mkdtemp fills the pattern with the name of the directory it created; a failed ASSERT in
        // SetUp stops the test before its body runs.
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    // TearDown runs even after failed expectations, so the folder never outlives the test.
    void TearDown() override { fs::remove_all(dir); }

    // Make replaces any earlier session. clock, log and person are fixture members that outlive
    // each session, so log lines, dialog records and queued answers carry over unless a test
    // clears them.
    Session& Make(int family)
    {
        SessionOptions options;
        options.clock = &clock;
        options.controller = link::MakeSimulatedController(clock, 0);
        session = std::make_unique<Session>(std::move(options));
        session->Attach(log, person);
        person.log = &log;
        person.clock = &clock;
        // The family is set directly, so no detection exchange with the simulator takes place.
        session->Link().ServoFamily = family;
        return *session;
    }

    std::string Path(const std::string& name) const { return (dir / name).string(); }
    void WriteFile(const std::string& name, const Bytes& bytes) const
    {
        std::ofstream out(dir / name, std::ios::binary);
        // Write errors are not checked here; a failed write would only show up later as wrong file
        // contents.
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    Bytes ReadFile(const std::string& name) const
    {
        std::ifstream in(dir / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::set<std::string> FolderContents() const
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir))
            names.insert(entry.path().filename().string());
        return names;
    }
    // The session's whole parameter block is copied out, which is 95 bytes in every comparison
    // here.
    Bytes Block() const { return {session->ParamBlock().bytes.begin(), session->ParamBlock().bytes.end()}; }

    fs::path dir;
    VirtualClock clock;
    MemoryStatusLog log;
    WatchingPerson person;
    std::unique_ptr<Session> session;
};

// A file of the given size: zeros with an angle of 200 where each family keeps it (850: byte 4,
// 851 and 438: byte 9, 855's PWM power: byte 18), a few marked bytes, and the 851 marker if asked.
Bytes ParamFile(std::size_t size, bool marker)
{
    Bytes file(size, 0);
    // Offsets past the requested size are skipped, so a 22-byte file keeps only offsets 0, 4, 9,
    // 18 and 21, and an empty file keeps none.
    for (const auto& [offset, value] : {std::pair<std::size_t, std::uint8_t>{0, 0x11}, {4, 0xC8}, {9, 0xC8},
             {18, 0xC8}, {21, 0x22}, {60, 0x33}, {92, 0x44}})
        if (offset < size)
            file[offset] = value;
    // The marker needs the full 95 bytes, since it sits at offsets 93 and 94.
    if (marker && size >= 95) {
        file[93] = 0x56;
        file[94] = 0x33;
    }
    return file;
}

TEST_F(FileCommandsTest, OpenReadsTheFileForTheFamilyInUse)
{
    // Decoded: the block takes the file and the editor shows it. Kept: the block takes the file,
    // but the editor and log are untouched. RefusedBlockKept: the file is refused and the block is
    // unchanged. RefusedBlockChanged: the file is refused, but its bytes are already in the block.
    enum class Expect { Decoded, Kept, RefusedBlockKept, RefusedBlockChanged };
    struct Case {
        const char* description;
        int family;
        std::size_t size;
        bool marker;
        Expect expect;
    };
    const Case cases[] = {
        {"850 takes a 95-byte file without the marker", 850, 95, false, Expect::Decoded},
        {"850 refuses an 851 file, which is already in the block", 850, 95, true, Expect::RefusedBlockChanged},
        {"851 takes a file with its marker", 851, 95, true, Expect::Decoded},
        {"851 refuses an 850 file, which is already in the block", 851, 95, false, Expect::RefusedBlockChanged},
        {"855 does not look at the marker", 855, 95, true, Expect::Decoded},
        {"438 takes 22 bytes, the rest of the block is kept", 438, 22, false, Expect::Decoded},
        {"438 refuses a 95-byte file", 438, 95, false, Expect::RefusedBlockKept},
        {"438 refuses one byte too many", 438, 23, false, Expect::RefusedBlockKept},
        {"850 refuses a 22-byte file", 850, 22, false, Expect::RefusedBlockKept},
        {"850 refuses one byte too many", 850, 96, false, Expect::RefusedBlockKept},
        {"850 refuses one byte too few", 850, 94, false, Expect::RefusedBlockKept},
        {"an empty file is refused", 851, 0, false, Expect::RefusedBlockKept},
        {"no family keeps any 95-byte file silently", 0, 95, true, Expect::Kept},
        {"760 keeps a 95-byte file silently", 760, 95, false, Expect::Kept},
        {"no family still wants 95 bytes", 0, 22, false, Expect::RefusedBlockKept},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        Make(c.family);
        // Filling the block with 0xA5 makes any byte the file did not supply stand out.
        session->ParamBlock().bytes.fill(0xA5);
        // The log and the dialog record are cleared because they belong to the fixture and keep
        // what earlier cases left.
        log.ClearLog();
        person.openDialogs.clear();
        const Bytes file = ParamFile(c.size, c.marker);
        WriteFile("servo.svo", file);
        // The scripted open dialog answers with this path and filter index 1.
        person.openAnswers = {FileChoice{Path("servo.svo"), 1}};
        const std::string editorBefore = Snapshot(session->Editor());

        const FileResult result = Open(*session);

        // Exactly one open dialog appeared, offering the three filters with index 1 preselected.
        EXPECT_EQ(person.openDialogs, (std::vector<std::pair<std::string, int>>{
            {"Servo config file(*.svo)|*.svo|Servo firewire file(*.sfw)|*.sfw|Servo config file(*.svc)|*.svc", 1}}));
        EXPECT_EQ(result.path, Path("servo.svo"));
        // The expected block is the file followed by 0xA5 up to 95 bytes: a 22-byte file gives 22
        // file bytes and 73 of 0xA5. A 96-byte file gets no padding and is only used where the
        // block must stay unchanged.
        const Bytes fileInBlock = Concat({file, Repeat(0xA5, 95 - std::min<std::size_t>(file.size(), 95))});
        switch (c.expect) {
        case Expect::Decoded: {
            EXPECT_EQ(result.outcome, FileOutcome::Decoded);
            EXPECT_EQ(Block(), fileInBlock);
            EXPECT_TRUE(log.Lines().empty());
            // Every file carries 200 at each family's angle byte; the 855 shows it through rztr3
            // and the other families through rztrAngle.
            const C shown = c.family == 855 ? C::rztr3 : C::rztrAngle;
            EXPECT_EQ(session->Editor().Position(shown), 200);
            break;
        }
        case Expect::Kept:
            EXPECT_EQ(result.outcome, FileOutcome::Kept);
            EXPECT_EQ(Block(), fileInBlock);
            EXPECT_TRUE(log.Lines().empty());
            EXPECT_EQ(Snapshot(session->Editor()), editorBefore);
            break;
        case Expect::RefusedBlockKept:
        case Expect::RefusedBlockChanged:
            EXPECT_EQ(result.outcome, FileOutcome::Refused);
            // Refusals differ only in the block: a file refused by its length leaves the block as
            // it was, while a file refused by its marker has already been copied in.
            EXPECT_EQ(Block(), c.expect == Expect::RefusedBlockChanged ? fileInBlock : Repeat(0xA5, 95));
            EXPECT_EQ(log.Lines(), (Lines{"Incorrect config file,please check it."}));
            EXPECT_EQ(Snapshot(session->Editor()), editorBefore);
            break;
        }
        // A refused file is reported in the log only, never in an error box.
        EXPECT_TRUE(person.errors.empty());
    }
}

TEST_F(FileCommandsTest, OpenCancelledDoesNothing)
{
    Make(850);
    const std::string editorBefore = Snapshot(session->Editor());
    // With no open answer queued, the scripted dialog is cancelled.
    EXPECT_EQ(Open(*session).outcome, FileOutcome::Cancelled);
    EXPECT_EQ(person.openDialogs.size(), 1u);
    EXPECT_TRUE(log.Lines().empty());
    // A fresh session's block holds zeros, and a cancelled Open leaves it so.
    EXPECT_EQ(Block(), Repeat(0, 95));
    EXPECT_EQ(Snapshot(session->Editor()), editorBefore);
}

// The editor in a known state for each family, the same settings whose block bytes are worked
// out by hand for the encoders; the block around them is 0xA5 so untouched bytes show.
struct SaveCase {
    const char* description;
    int family;
    // A plain function pointer, which the captureless lambdas below convert to.
    void (*edit)(params::EditorModel&);
    const char* fileName;
    const char* fileBytes;
};

// The expected file bytes for each family's edits are given as hex and compared in full.
const SaveCase kSaveCases[] = {
    {"850: the whole block", 850,
        [](params::EditorModel& editor) {
            editor.SetItemIndex(C::cbbsoftstart, 4);
            editor.SetChecked(C::ckInv, true);
            editor.SetChecked(C::ckOLpro, true);
            editor.SetItemIndex(C::cbbLostPPM, 1);
            editor.SetPosition(C::rztrNeutral, -3);
        },
        "servo850.svo",
        "A5 A5 A5 A5 15 15 7D 05 00 06 00 32 20 A5 A5 50"
        " A5 64 64 64 09 01 01 01 A5 00 06 00 06 00 06 A5"
        " A5 A5 A5 A5 A5 D2 A5 00 32 00 32 00 32 A5 A5 A5"
        " A5 A5 A5 A5 A5 99 0E 66 31 49 66 A5 A5 A5 A5 A5"
        " A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5"
        " A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5"},
    {"851: its 43 bytes, the block's bytes up to 92, then 'V' '3'", 851,
        [](params::EditorModel& editor) {
            editor.SetPosition(C::rztrNeutral, -10);
            editor.SetChecked(C::ckInv, true);
            editor.SetChecked(C::ckNB, true);
            editor.SetItemIndex(C::cbbLostPPM, 2);
            editor.SetItemIndex(C::cbbsoftstart, 10);
        },
        "servo851.svo",
        "06 32 32 A5 A5 A5 64 01 15 15 FF A5 99 66 49 13"
        " 40 88 A5 A5 7D A5 F6 FF A5 A5 A5 A5 A5 A5 A5 A5"
        " A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5"
        " A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5"
        " A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5"
        " A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 56 33"},
    {"855: the whole block, under a name without extension", 855,
        [](params::EditorModel& editor) {
            editor.SetChecked(C::ck1, true);
            editor.SetPosition(C::rztr3, 200);
        },
        "servo855",
        "A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5"
        " A5 A5 C8 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5"
        " A5 A5 A5 A5 A5 A6 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5"
        " A5 A5 A5 A5 A5 A5 3C A5 A5 A5 A5 A5 A5 A5 A5 A5"
        " A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5"
        " A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5"},
    {"438: 22 bytes only", 438,
        [](params::EditorModel& editor) {
            editor.SetPosition(C::rztrAngle, 200);
            editor.SetPosition(C::rztrNeutral, -14);
            editor.SetChecked(C::ckNB, true);
            editor.SetItemIndex(C::cbbLostPPM, 1);
        },
        "servo438.svo", "06 32 1C A5 E2 21 64 01 C8 C8 00 A5 99 13 66 40 49 88 A5 A5 B4 A5"},
};

TEST_F(FileCommandsTest, SaveWritesTheEncodedBlockOfTheFamily)
{
    for (const SaveCase& c : kSaveCases) {
        SCOPED_TRACE(c.description);
        Make(c.family);
        // The editor is set before the block is filled with 0xA5, so the encoded bytes come from
        // the editor alone, and positions the family does not encode stay 0xA5.
        c.edit(session->Editor());
        session->ParamBlock().bytes.fill(0xA5);
        person.saveDialogs.clear();
        person.saveAnswers = {Path(c.fileName)};

        const FileResult result = Save(*session);

        EXPECT_EQ(result.outcome, FileOutcome::Saved);
        // Save offers only the .svo filter, with index 1.
        EXPECT_EQ(person.saveDialogs, (std::vector<std::pair<std::string, int>>{{"Servo config file(*.svo)|*.svo", 1}}));
        const Bytes expected = Hex(c.fileBytes);
        EXPECT_EQ(ReadFile(c.fileName), expected);
        // result.bytes holds exactly what was written to the file.
        EXPECT_EQ(result.bytes, expected);
        // The block keeps what was encoded, the 851 marker included; past 438's 22 bytes it is as it was.
        EXPECT_EQ(Block(), Concat({expected, Repeat(0xA5, 95 - expected.size())}));
        EXPECT_TRUE(log.Lines().empty());
        EXPECT_TRUE(person.errors.empty());
    }
    // All four files remain, and "servo855" keeps the name it was given with no extension added.
    EXPECT_EQ(FolderContents(), (std::set<std::string>{"servo850.svo", "servo851.svo", "servo855", "servo438.svo"}));
}

TEST_F(FileCommandsTest, SaveWithoutAParameterLayoutTouchesNoFile)
{
    const struct {
        const char* description;
        int family;
    } cases[] = {{"no servo family", 0}, {"family 760", 760}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        Make(c.family);
        log.ClearLog();
        person.saveDialogs.clear();
        person.saveAnswers = {Path("old.svo")};
        // An existing file at the chosen name shows whether it gets overwritten.
        WriteFile("old.svo", Hex("01 02 03"));
        session->ParamBlock().bytes.fill(0xA5);

        EXPECT_EQ(Save(*session).outcome, FileOutcome::NothingSaved);
        EXPECT_TRUE(person.saveDialogs.empty()) << "nobody is asked for a name that would not be used";
        EXPECT_EQ(log.Lines(), (Lines{"Nothing saved: no servo family with a parameter layout is identified."}));

        // A front end that already has the name gets the same answer, and the file stays.
        log.ClearLog();
        // SaveFile takes the path directly and skips the dialog, yet still refuses before touching
        // the file.
        EXPECT_EQ(SaveFile(*session, Path("old.svo")).outcome, FileOutcome::NothingSaved);
        EXPECT_EQ(log.Lines(), (Lines{"Nothing saved: no servo family with a parameter layout is identified."}));
        EXPECT_EQ(ReadFile("old.svo"), Hex("01 02 03"));
        EXPECT_EQ(Block(), Repeat(0xA5, 95));
        EXPECT_EQ(FolderContents(), (std::set<std::string>{"old.svo"}));
    }
}

TEST_F(FileCommandsTest, SaveCancelledWritesNothing)
{
    Make(851);
    EXPECT_EQ(Save(*session).outcome, FileOutcome::Cancelled);
    EXPECT_TRUE(FolderContents().empty());
    EXPECT_EQ(Block(), Repeat(0, 95)) << "not even the marker is set";
    EXPECT_TRUE(log.Lines().empty());
}

// What a servo's own block saves to must come back unchanged through Open and another Save, in a
// session whose block held other bytes before.
TEST_F(FileCommandsTest, SaveOpenSaveGivesTheSameFile)
{
    for (const int family : {850, 851, 855, 438}) {
        SCOPED_TRACE(family);
        Make(family);
        // The simulated servo's own block is copied into the session and decoded, so the editor
        // shows what that servo holds.
        const Bytes servoBlock = link::SimulatedServo(family).Block();
        std::copy(servoBlock.begin(), servoBlock.end(), session->ParamBlock().bytes.begin());
        ASSERT_TRUE(session->Decode(family, servoBlock));
        ASSERT_EQ(SaveFile(*session, Path("first.svo")).outcome, FileOutcome::Saved);

        // A second session starts with its block filled with 0x5A, so any byte the Open fails to
        // replace would change the second file.
        Make(family);
        session->ParamBlock().bytes.fill(0x5A);
        person.openAnswers = {FileChoice{Path("first.svo"), 1}};
        ASSERT_EQ(Open(*session).outcome, FileOutcome::Decoded);
        person.saveAnswers = {Path("second.svo")};
        ASSERT_EQ(Save(*session).outcome, FileOutcome::Saved);

        const Bytes first = ReadFile("first.svo");
        // A 438 file is 22 bytes; the files of the other families are 95.
        EXPECT_EQ(first.size(), family == 438 ? 22u : 95u);
        EXPECT_EQ(ReadFile("second.svo"), first);
        EXPECT_TRUE(log.Lines().empty());
    }
}

TEST_F(FileCommandsTest, ShiftSaveShowsTheDisplayModeOfTheFirstTagFound)
{
    struct Case {
        const char* description;
        bool shift;
        const char* logText;
        int familyBefore;  // 855 starts on the reduced page
        std::optional<DisplayMode> mode;
        int familyAfter;  // also the family the editor rules saw while the block was shown
        EditorPage page;
        int angle;  // the scratch block's angle 0 raised to the family's lowest; 0: not shown
    };
    // The tags are tried in a fixed order of tags, not by their place in the log: qk438 goes
    // before all others, and qk851 before qkupl. A match needs the exact lowercase letters, but
    // the tag may sit inside other text on any line.
    const Case cases[] = {
        {"qk438 sets 438 on the standard page", true, "qk438", 855, DisplayMode::Show438, 438, EditorPage::Standard, 130},
        {"qk850 sets 850", true, "qk850", 0, DisplayMode::Show850, 850, EditorPage::Standard, 1},
        {"qk851 sets 851", true, "qk851", 760, DisplayMode::Show851, 851, EditorPage::Standard, 10},
        {"qkupl shows the reduced page and keeps the family", true, "qkupl", 851, DisplayMode::ShowReduced, 851,
            EditorPage::Reduced, 0},
        {"the order of the tags decides, not their place in the log", true, "qkupl qk851", 850, DisplayMode::Show851,
            851, EditorPage::Standard, 10},
        {"qk438 comes before every other tag", true, "qklog qkupl qk851 qk850 qk438", 850, DisplayMode::Show438, 438,
            EditorPage::Standard, 130},
        {"a tag typed inside other text on a later line", true, "Servo plug-in!\nxqk850y", 851, DisplayMode::Show850,
            850, EditorPage::Standard, 1},
        {"without Shift a tag does nothing and the save dialog opens", false, "qk850", 855, std::nullopt, 855,
            EditorPage::Reduced, 0},
        {"tags are told by case", true, "QK850 Qk438", 851, std::nullopt, 851, EditorPage::Standard, 0},
        {"a tag needs all its letters", true, "qk85 qkup qlog", 438, std::nullopt, 438, EditorPage::Standard, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        Make(c.familyBefore);
        // As Make does not set the page, the 855 case moves the page and the pictures to the
        // reduced page itself.
        if (c.familyBefore == 855) {
            session->Shell().ShowPage(EditorPage::Reduced);
            session->Shell().MovePictures(EditorPage::Reduced);
        }
        // person.shift makes the person report Shift as held while Save runs.
        person.shift = c.shift;
        person.saveDialogs.clear();
        log.ClearLog();
        std::istringstream text(c.logText);
        // Each line of the case's text becomes its own log line.
        for (std::string line; std::getline(text, line);)
            log.AppendLog(line);
        std::set<int> familiesSeen;
        // The listener records the family in force at every editor change, so the test sees which
        // family's rules the decoder used. Each Make gives a new editor, so no listener from an
        // earlier case remains.
        session->Editor().AddListener([&](C) { familiesSeen.insert(session->Link().ServoFamily); });

        const FileResult result = Save(*session);

        EXPECT_EQ(result.mode, c.mode);
        EXPECT_EQ(session->Link().ServoFamily, c.familyAfter);
        EXPECT_EQ(session->Shell().Page(), c.page);
        if (c.mode) {
            EXPECT_EQ(result.outcome, FileOutcome::DisplayMode);
            EXPECT_TRUE(person.saveDialogs.empty());
            // The pictures follow the page only when a family's decoder ran.
            EXPECT_EQ(session->Shell().PicturesPage(), c.page) << "the family's decoder ran";
            EXPECT_EQ(familiesSeen, (std::set<int>{c.familyAfter}));
        } else {
            EXPECT_EQ(result.outcome, FileOutcome::Cancelled);
            EXPECT_EQ(person.saveDialogs.size(), 1u);
            EXPECT_TRUE(familiesSeen.empty());
        }
        // An angle of 0 means the case does not check the angle.
        if (c.angle != 0) {
            EXPECT_EQ(session->Editor().Position(C::rztrAngle), c.angle);
        }
        EXPECT_EQ(log.LogText(), c.logText) << "the display modes log nothing";
        // A display mode writes no file, and a cancelled save writes none either.
        EXPECT_TRUE(FolderContents().empty());
    }
}

TEST_F(FileCommandsTest, QklogCountsTheProgressInTwentyMillisecondSteps)
{
    Make(850);
    person.shift = true;
    // The tag arrives through Type instead of AppendLog.
    log.Type("typed qklog");
    const std::int64_t start = clock.NowMs();

    const FileResult result = Save(*session);

    EXPECT_EQ(result.mode, DisplayMode::ProgressTest);
    std::vector<std::pair<std::string, std::int64_t>> expected;
    // The expected repaints are 1% to 99%, one per percent, each 20 virtual milliseconds after the
    // last, so 1% comes at start + 20 and 99% at start + 1980.
    for (int percent = 1; percent <= 99; ++percent)
        expected.emplace_back(std::to_string(percent) + "%", start + 20 * percent);
    EXPECT_EQ(person.paints, expected);
    // Only "99%" is left: the typed line and each earlier step have been replaced.
    EXPECT_EQ(log.Lines(), (Lines{"99%"}));
    // qklog leaves the servo family as it was.
    EXPECT_EQ(session->Link().ServoFamily, 850);
    EXPECT_TRUE(person.saveDialogs.empty());
}

TEST_F(FileCommandsTest, AFileThatCannotBeUsedShowsAnErrorBoxAndChangesNothing)
{
    Make(851);
    session->ParamBlock().bytes.fill(0xA5);
    const std::string editorBefore = Snapshot(session->Editor());

    // The chosen file does not exist, so Open fails before reading anything.
    person.openAnswers = {FileChoice{Path("missing.svo"), 1}};
    FileResult result = Open(*session);
    EXPECT_EQ(result.outcome, FileOutcome::FileError);
    // The error names the path in quotes, followed by the system's text for the failure.
    EXPECT_EQ(result.error, "Cannot open file \"" + Path("missing.svo") + "\". No such file or directory");

    // The parent folder does not exist, so the file cannot be created.
    person.saveAnswers = {Path("no-such-folder/servo.svo")};
    result = Save(*session);
    EXPECT_EQ(result.outcome, FileOutcome::FileError);
    EXPECT_EQ(result.error, "Cannot create file \"" + Path("no-such-folder/servo.svo") + "\". No such file or directory");

    // Both failures reached the error box, in the order they happened.
    EXPECT_EQ(person.errors, (Lines{"Cannot open file \"" + Path("missing.svo") + "\". No such file or directory",
                                 "Cannot create file \"" + Path("no-such-folder/servo.svo") + "\". No such file or directory"}));
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_EQ(Block(), Repeat(0xA5, 95)) << "no marker set by the failed save";
    EXPECT_EQ(Snapshot(session->Editor()), editorBefore);
}

TEST_F(FileCommandsTest, ASaveThatFailsPartWayLeavesTheOldFile)
{
    Make(850);
    session->ParamBlock().bytes.fill(0xA5);
    const Bytes old = ParamFile(95, false);
    WriteFile("servo.svo", old);
    person.saveAnswers = {Path("servo.svo")};
    int calls = 0;
    // The disk fills up after the first 40 bytes.
    const files::WriteStep diskFull = [&](int fd, const std::uint8_t* data, std::size_t size) -> std::ptrdiff_t {
        if (calls++ == 0)
            return ::write(fd, data, std::min<std::size_t>(size, 40));
        errno = ENOSPC;
        return -1;
    };

    // This Save overload writes through the given step instead of the default one.
    const FileResult result = Save(*session, diskFull);

    EXPECT_EQ(result.outcome, FileOutcome::FileError);
    // Two calls show that Save wrote the rest after the short first write, then stopped at the
    // first failure.
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(person.errors, (Lines{"Cannot write file \"" + Path("servo.svo") + "\". No space left on device"}));
    // servo.svo still holds its old bytes, so the failed write never went into the file itself.
    EXPECT_EQ(ReadFile("servo.svo"), old);
    EXPECT_EQ(FolderContents(), (std::set<std::string>{"servo.svo"})) << "the half-written file is removed";
    // The block is unchanged after the failed save.
    EXPECT_EQ(Block(), Repeat(0xA5, 95));
    EXPECT_TRUE(log.Lines().empty());
}

}  // namespace
}  // namespace servoprog::commands
