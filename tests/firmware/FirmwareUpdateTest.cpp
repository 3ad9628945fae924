/*
 * Runs the whole firmware update against a simulated adapter and bootloader in virtual time. Each
 * test checks log lines, dialogs, bootloader frames, flash contents and the poll timer after each
 * kind of end. World wires adapter, detection, transport and poll timer together behind a scripted
 * person. Offer enciphers an image and queues it as the open dialog's answer, and Upf clears the
 * records and runs one update. Commands and Sent then inspect every frame sent, so a test can
 * check the order of query (80), mask (81), erase and write (82) and leave (83) frames.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>

#include "../link/LinkTestSupport.h"
#include "FirmwareTestSupport.h"
#include "ScriptedPerson.h"
#include "core/Clock.h"
#include "core/ShellState.h"
#include "core/StatusLog.h"
#include "crypto/Xaes.h"
#include "firmware/FirmwareUpdate.h"
#include "link/Detection.h"
#include "link/sim/SimulatedAdapter.h"
#include "link/sim/SimulatedBootloader.h"

namespace servoprog::firmware {
namespace {

using link::SimulatedAdapter;
using link::SimulatedBootloader;
using link::testing::Hex;
using testing::Bytes;
using testing::Enciphered;
using testing::ImageOfLines;
using testing::Joined;
using testing::TempFolder;
using Fault = SimulatedAdapter::Fault;
using Lines = std::vector<std::string>;

constexpr std::uint8_t kKeyByte = 0x6B;  // the default site key byte

// Keeps every line ever appended, also those dropped again.
class RecordingLog : public MemoryStatusLog {
public:
    // Records the line before passing it on, so appended holds every percentage while Lines()
    // keeps only what the log still shows, e.g. just "99%" after a full run.
    void AppendLog(std::string_view line) override
    {
        appended.emplace_back(line);
        MemoryStatusLog::AppendLog(line);
    }
    std::vector<std::string> appended;
};

// A person who may do something while the open dialog is up, as unplugging the adapter.
class Person : public servoprog::testing::ScriptedPerson {
public:
    std::function<void()> whileChoosing;
    // Runs the hook before answering, so a test can change the world between the update asking for
    // a file and receiving one.
    std::optional<FileChoice> ChooseOpenFile(std::string_view filter, int filterEntry) override
    {
        if (whileChoosing)
            whileChoosing();
        return ScriptedPerson::ChooseOpenFile(filter, filterEntry);
    }
};

// An adapter "V1.2" with a DS850 behind it whose bootloader answers, seen by detection, in
// virtual time. identified: the poll has identified the servo; otherwise it was plugged in
// unseen and the model is unknown.
struct World {
    // Which comes first decides identification: a servo plugged before the adapter is identified
    // as family 850 by the single poll tick, while one attached after the tick leaves the family
    // at 0.
    explicit World(const TempFolder& folder, bool identified = true) : folder(folder)
    {
        adapter.SetListener(&detection);
        if (identified)
            bootloader = SimulatedBootloader::Attach(adapter.PlugServo(850));
        adapter.PlugAdapter();
        adapter.ProcessEvents();
        detection.tmr1Timer();
        if (!identified)
            bootloader = SimulatedBootloader::Attach(adapter.PlugServo(850));
    }

    void Offer(const Bytes& file, const std::string& name = "image.sfw")
    {
        // Writes the file into the test's folder and queues it, with filter entry 2, as the next
        // answer to the open dialog.
        person.openAnswers.push_back(FileChoice{folder.Write(name, file), 2});
    }
    // Enciphers the joined lines with the default site key, as a real image file would be.
    void Offer(const Lines& lines) { Offer(Enciphered(Joined(lines), kKeyByte)); }

    UpdateContext Context()
    {
        // The random generator gets a fixed seed so every run produces the same values; the last
        // callback counts servo reads, which the tests expect once for a servo of unknown family
        // and never for a known one.
        return UpdateContext{transport, state, tmr1, log, person, clock, settings, DecipherWith(xs1),
            [generator = std::minstd_rand(20240501)]() mutable { return static_cast<std::uint32_t>(generator()); },
            [this] { ++reads; }};
    }

    // The UPF click, with the log and the record of exchanges started afresh.
    UpdateEnd Upf()
    {
        // Clearing both logs, the exchanges and the repaint count makes every check after Upf see
        // only this run.
        log.ClearLog();
        log.appended.clear();
        adapter.ClearExchanges();
        person.repaints = 0;
        return FirmwareUpdate(Context()).Run();
    }

    // The command byte and payload length of every bootloader frame sent, e.g. "80 04".
    Lines Commands() const
    {
        Lines commands;
        // Byte 0 of each request is skipped; bytes 1 and 2 are the command and payload length,
        // e.g. "82 16" for each erase or data write.
        for (const auto& exchange : adapter.Exchanges())
            commands.push_back(Hex(exchange.request.data() + 1, 2));
        return commands;
    }
    bool Sent(std::uint8_t command) const
    {
        const auto& record = adapter.Exchanges();
        // True if any request in the run carried this command byte.
        return std::any_of(
            record.begin(), record.end(), [command](const auto& exchange) { return exchange.request[1] == command; });
    }

    const TempFolder& folder;
    VirtualClock clock;
    RecordingLog log;
    ShellState shell;
    link::LinkState state;
    SimulatedAdapter adapter{clock, false};
    link::Transport transport{state, clock};
    link::ManualPollTimer tmr1;
    link::Detection detection{adapter, state, transport, clock, log, shell, tmr1};
    Person person;
    TXAes xs1;
    link::BootSettings settings;
    std::shared_ptr<SimulatedBootloader> bootloader;
    int reads = 0;
};

// Header, an erase line, 197 data lines and the end-of-file record: 200 lines.
const Lines kImage = ImageOfLines(197);

// Takes the lines by value so kImage stays intact; at() throws on an index past the end.
Lines Edited(Lines lines, std::size_t index, std::string line)
{
    lines.at(index) = std::move(line);
    return lines;
}

// 200 lines make each whole percentage from 0 to 99 appear once: line i shows i*100/200 rounded
// down and a percentage is appended only when it changes, so 100 percentages plus the Update line
// give 101 repaints.
TEST(FirmwareUpdateTest, ImageOfTwoHundredLinesIsProgrammedWithProgressAndTheServoIsFoundAnew)
{
    TempFolder folder;
    World world(folder);
    ASSERT_EQ(world.state.ServoFamily, 850);
    ASSERT_EQ(world.state.ServoName, "DS850");
    ASSERT_EQ(kImage.size(), 200u);
    world.Offer(kImage);

    EXPECT_EQ(world.Upf(), UpdateEnd::Success);

    EXPECT_EQ(world.log.Lines(), (Lines{"Boot Version:V1.2", "99%", "Success Update!"}));
    Lines shown{"Boot Version:V1.2", "Update....Don't Remove device!"};
    for (int percent = 0; percent < 100; ++percent)
        shown.push_back(std::to_string(percent) + "%");
    shown.push_back("Success Update!");
    EXPECT_EQ(world.log.appended, shown);
    EXPECT_EQ(world.person.repaints, 1 + 100) << "the Update line and each new percentage";
    EXPECT_EQ(world.person.openDialogs, (std::vector<std::pair<std::string, int>>{{std::string(kOpenFilter), 2}}));
    EXPECT_TRUE(world.person.confirmations.empty());
    EXPECT_TRUE(world.person.errors.empty());

    // The simulated flash must hold exactly the bytes of every type 00 record, by address.
    EXPECT_EQ(world.bootloader->Flash(), testing::DataOf(kImage));
    EXPECT_EQ(world.bootloader->Erases(), 1);
    EXPECT_EQ(world.bootloader->DataWrites(), 197);
    EXPECT_EQ(world.bootloader->Leaves(), 1);
    // The one erase and the 197 writes share command 82, so 198 frames of "82 16" follow the query
    // and mask.
    Lines commands{"80 04", "81 16", "82 16"};
    commands.insert(commands.end(), 197, "82 16");
    commands.push_back("83 16");
    EXPECT_EQ(world.Commands(), commands);
    EXPECT_EQ(world.reads, 0) << "a servo of a known family is not read first";

    // After success the poll runs again with no servo known, so the next ticks must find it anew.
    EXPECT_TRUE(world.tmr1.IsRunning());
    EXPECT_FALSE(world.state.PollBusy || world.state.ServoPresent || world.state.ServoWasPresent);
    EXPECT_EQ(world.state.ServoFamily, 0);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::temp_directory_path() / "var33467.log"));

    // The poll alternates its two probes while no servo is known; the second one finds a DS850.
    world.detection.tmr1Timer();
    world.detection.tmr1Timer();
    EXPECT_EQ(world.state.ServoFamily, 850) << "the poll identifies the servo again";
}

TEST(FirmwareUpdateTest, UnknownModelIsConfirmedAndTheAdapterSwitchedAroundTheUpdate)
{
    TempFolder folder;
    // The servo is attached after the poll tick, so its family is 0 and the update must ask before
    // programming.
    World world(folder, false);
    ASSERT_EQ(world.state.ServoFamily, 0);
    world.Offer(kImage);
    world.person.confirmAnswers.push_back(true);

    EXPECT_EQ(world.Upf(), UpdateEnd::Success);

    EXPECT_EQ(world.person.confirmations,
        Lines{"Unable to determine the current module model.The firmware you currently select is suitable for module "
              "[ DS850 ].If you select an inappropriate firmware to update to the current module, it may cause "
              "damage.Please select YES to update, else please choose No."});
    // One read of the servo happens before the update.
    EXPECT_EQ(world.reads, 1);
    const Lines commands = world.Commands();
    // 90 frames wrap the update: one before the version query, one just before the leave frame,
    // after which the adapter's configuration starts with 0x13.
    EXPECT_EQ(Lines(commands.begin(), commands.begin() + 2), (Lines{"90 00", "80 04"}));
    EXPECT_EQ(Lines(commands.end() - 2, commands.end()), (Lines{"90 13", "83 16"}));
    EXPECT_EQ(world.adapter.Configuration()[0], 0x13);
    EXPECT_EQ(world.bootloader->Flash(), testing::DataOf(kImage));
    EXPECT_EQ(world.log.Lines().back(), "Success Update!");
}

TEST(FirmwareUpdateTest, LinesWithoutBootloaderWorkOnlyMoveThePercentage)
{
    TempFolder folder;
    World world(folder);
    // Header that is an erase line too, a line both erased and programmed, text, an EOF record.
    world.Offer(Lines{"@1001DS850   $", ":040010001122334442$", "comment", ":00000001FF"});

    EXPECT_EQ(world.Upf(), UpdateEnd::Success);

    EXPECT_EQ(world.Commands(), (Lines{"80 04", "81 16", "82 16", "82 16", "82 16", "83 16"}));
    using Erase = std::pair<std::uint8_t, std::uint8_t>;
    // Erase parameters come from characters 2-5 of each $ line: 10 01 from the header and 04 00
    // from the data line, which is then programmed too.
    EXPECT_EQ(world.bootloader->EraseRequests(), (std::vector<Erase>{{0x10, 0x01}, {0x04, 0x00}}));
    EXPECT_EQ(world.bootloader->Flash(),
        (std::map<std::uint16_t, std::uint8_t>{{0x10, 0x11}, {0x11, 0x22}, {0x12, 0x33}, {0x13, 0x44}}));
    // Four lines give percentages 0, 25, 50 and 75; the text and end-of-file lines send nothing
    // but still move the count.
    EXPECT_EQ(world.log.appended, (Lines{"Boot Version:V1.2", "Update....Don't Remove device!", "0%", "25%", "50%",
                                      "75%", "Success Update!"}));
}

// Every way an update ends short of success: what the log says, whether the bootloader was told
// to leave, whether the poll timer runs again, and whether anything was erased or programmed.
TEST(FirmwareUpdateTest, EveryEndLeavesLogBootloaderAndTimerAsItShould)
{
    const std::string v12 = "Boot Version:V1.2";
    // Line 57 is the 56th data record (address 0x370); its data byte 50 gives checksum 3C.
    const Lines wrongChecksum = Edited(kImage, 57, ":01037000503D");
    // 01+03+70+8C sums to 0x100, so 00 is this record's correct checksum.
    const Lines zeroChecksum = Edited(kImage, 57, ":010370008C00");

    // left says whether a leave frame (83) went out, programmed whether any 82 frame did, the
    // erase included, timerOn whether the poll runs again, and identified how World is built.
    struct Case {
        const char* description;
        std::function<void(World&)> arrange;
        UpdateEnd end;
        Lines log;
        bool left;
        bool timerOn;
        bool programmed;
        bool identified = true;
    };
    // A missing adapter or busy poll ends with nothing sent and the timer off; from the version
    // query on, a leave frame is sent, except after an unplug; a cancelled dialog and every end
    // once erasing began leave the timer off.
    const Case cases[] = {
        {"adapter not ready", [](World& w) { w.state.AdapterReady = false; }, UpdateEnd::NotConnected,
            {"Error :Please check connect of module!"}, false, false, false},
        {"poll busy", [](World& w) { w.state.PollBusy = true; }, UpdateEnd::NotConnected,
            {"Error :Please check connect of module!"}, false, false, false},
        {"version reply not V", [](World& w) { w.bootloader->SetVersion("X1.2"); }, UpdateEnd::BootVersionError,
            {"Boot Version:ERROR!"}, true, true, false},
        {"query pattern refused", [](World& w) { w.settings.queryPattern[3] ^= 1; }, UpdateEnd::BootVersionError,
            {"Boot Version:ERROR!"}, true, true, false},
        {"query not answered in time", [](World& w) { w.adapter.InjectFault(Fault::ReadTimesOut, 1); },
            UpdateEnd::BootVersionError, {"Boot Version:ERROR!"}, true, true, false},
        {"bootloader too old", [](World& w) { w.bootloader->SetVersion("V0.2"); }, UpdateEnd::BootTooOld,
            {"Boot Version:V0.2",
                "Boot Version is too old, Can't update.Please use v1.1 software to update."},
            true, true, false},
        {"open dialog cancelled", [](World&) {}, UpdateEnd::Cancelled, {v12, "Error Update,please check connect."},
            true, false, false},
        {"chosen file cannot be read",
            [](World& w) { w.person.openAnswers.push_back(FileChoice{(w.folder.Path() / "gone.sfw").string(), 2}); },
            UpdateEnd::FileUnreadable, {v12}, true, true, false},
        {"mask agreement refused",
            [](World& w) {
                w.Offer(kImage);
                // The fault hits the second exchange, the mask agreement after the query.
                w.adapter.InjectFault(Fault::Refused, 2);
            },
            UpdateEnd::MaskFailed, {v12, "Error Update-01 please check connect."}, true, true, false},
        {"adapter pulled out while the open dialog is up",
            [](World& w) {
                w.Offer(kImage);
                // Unplugging while the dialog is up makes the following mask agreement fail, and
                // no leave frame goes out.
                w.person.whileChoosing = [&w] {
                    w.adapter.UnplugAdapter();
                    w.adapter.ProcessEvents();
                };
            },
            UpdateEnd::MaskFailed, {v12, "Adapter remove!", "Error Update-01 please check connect."}, false, true,
            false},
        {"header without @", [](World& w) { w.Offer(Edited(kImage, 0, "1001DS850")); }, UpdateEnd::NotAnImage,
            {v12, "Error 1034:The file is not a firmware image for this servo."}, true, true, false},
        {"image made with another key", [](World& w) { w.Offer(Enciphered(Joined(kImage), kKeyByte + 1)); },
            UpdateEnd::NotAnImage, {v12, "Error 1034:The file is not a firmware image for this servo."}, true, true,
            false},
        {"a plain Intel HEX file",
            [](World& w) {
                const std::string text = Joined(kImage);
                // Plain text is not enciphered, so it is refused as not an image.
                w.Offer(Bytes(text.begin(), text.end()), "image.hex");
            },
            UpdateEnd::NotAnImage, {v12, "Error 1034:The file is not a firmware image for this servo."}, true, true,
            false},
        {"an empty image", [](World& w) { w.Offer(Enciphered("", kKeyByte)); }, UpdateEnd::NotAnImage,
            {v12, "Error 1034:The file is not a firmware image for this servo."}, true, true, false},
        {"file cut short",
            [](World& w) {
                Bytes file = Enciphered(Joined(kImage), kKeyByte);
                // Dropping the last 16 bytes is reported as damage rather than as a foreign file.
                file.resize(file.size() - 16);
                w.Offer(file);
            },
            UpdateEnd::DamagedImage, {v12, "Error 1033:Firmware is damaged, the file is cut short."}, true, true,
            false},
        {"identity in the header not hex", [](World& w) { w.Offer(Edited(kImage, 0, "@1G01DS850")); },
            UpdateEnd::DamagedImage,
            {v12, "Error 1033:Firmware is damaged at 0 line, characters 2-3 are not a hex byte."}, true, true, false},
        {"bad hex in a data line",
            [](World& w) { w.Offer(Edited(kImage, 150, ":0400100011G23344BE")); }, UpdateEnd::DamagedImage,
            {v12, "Error 1033:Firmware is damaged at 150 line, characters 12-13 are not a hex byte."}, true, true,
            false},
        {"bad hex in an erase line after good data",
            [](World& w) {
                Lines lines = kImage;
                lines.insert(lines.end() - 1, "$0X00");
                w.Offer(lines);
            },
            UpdateEnd::DamagedImage,
            {v12, "Error 1033:Firmware is damaged at 199 line, characters 2-3 are not a hex byte."}, true, true, false},
        {"record of 17 data bytes",
            [](World& w) { w.Offer(Edited(kImage, 3, ":11000000000102030405060708090A0B0C0D0E0F1067")); },
            UpdateEnd::DamagedImage,
            {v12, "Error 1033:Firmware is damaged at 3 line, the record holds 17 data bytes, at most 16 fit."}, true,
            true, false},
        {"last record cut off before its checksum",
            [](World& w) { w.Offer(Edited(kImage, 198, kImage[198].substr(0, kImage[198].size() - 2))); },
            UpdateEnd::DamagedImage,
            {v12, "Error 1033:Firmware is damaged at 198 line, the record is shorter than its byte count."}, true,
            true, false},
        {"image for another bootloader", [](World& w) { w.Offer(Edited(kImage, 0, "@1002DS850")); },
            UpdateEnd::WrongBootloader, {v12, "Error 1030:Firmware is incorrect."}, true, true, false},
        {"image for another model", [](World& w) { w.Offer(Edited(kImage, 0, "@1001DS851")); },
            UpdateEnd::WrongModel, {v12, "Error 1031:Firmware is incorrect."}, true, true, false},
        {"No to an unknown model",
            [](World& w) {
                w.Offer(kImage);
                w.person.confirmAnswers.push_back(false);
            },
            UpdateEnd::Declined, {v12, "Error 1032:Firmware upgrade is terminated."}, true, true, false, false},
        {"erase refused",
            [](World& w) {
                w.Offer(kImage);
                w.bootloader->RefuseErase(1);
            },
            UpdateEnd::EraseRefused,
            {v12, "0%", "Error Update-02 Erase error.", "Error Update,please check connect."}, true, false, true},
        {"a line whose checksum in the file is wrong", [&](World& w) { w.Offer(wrongChecksum); },
            UpdateEnd::WriteRefused,
            {v12, "28%", "Error Update-02 Write error.", "-->0x3c at 57 line", "Error Update,please check connect."},
            true, false, true},
        {"bootloader answers another checksum",
            [](World& w) {
                w.Offer(kImage);
                w.bootloader->AnswerWrongChecksum(56, 0x3C);
            },
            UpdateEnd::WriteRefused,
            {v12, "28%", "Error Update-02 Write error.", "-->0x3c at 57 line", "Error Update,please check connect."},
            true, false, true},
        {"no reply to a record whose checksum is 00",
            [&](World& w) {
                w.Offer(zeroChecksum);
                w.adapter.InjectFault(Fault::ReadTimesOut, 59);  // query, mask, erase, then line j is j + 2
            },
            UpdateEnd::WriteRefused,
            {v12, "28%", "Error Update-02 Write error.", "-->0x00 at 57 line", "Error Update,please check connect."},
            true, false, true},
        {"adapter pulled out while programming",
            [](World& w) {
                w.Offer(kImage);
                // Unplugged at the same exchange as the timeout above: no leave frame follows, and
                // with no reply the log shows 0x00.
                w.adapter.InjectFault(Fault::Unplug, 59);
            },
            UpdateEnd::WriteRefused,
            {v12, "28%", "Error Update-02 Write error.", "-->0x00 at 57 line", "Error Update,please check connect."},
            false, false, true},
    };
    for (const Case& c : cases) {
        // A fresh folder and world per case keep one case's file and faults from reaching the
        // next.
        TempFolder folder;
        World world(folder, c.identified);
        ASSERT_TRUE(world.tmr1.IsRunning()) << c.description;
        c.arrange(world);

        EXPECT_EQ(world.Upf(), c.end) << c.description;

        EXPECT_EQ(world.log.Lines(), c.log) << c.description;
        EXPECT_EQ(world.Sent(0x83), c.left) << c.description;
        EXPECT_EQ(world.tmr1.IsRunning(), c.timerOn) << c.description;
        EXPECT_EQ(world.Sent(0x82), c.programmed) << c.description;
        EXPECT_EQ(world.state.ServoFamily, c.identified ? 850 : 0) << c.description;
        // Only an unreadable file opens an error box; every other end is reported in the log
        // alone.
        EXPECT_TRUE(world.person.errors.empty() || c.end == UpdateEnd::FileUnreadable) << c.description;
        if (c.left) {
            // When a leave frame is sent, no exchange may follow it.
            EXPECT_EQ(world.adapter.Exchanges().back().request[1], 0x83) << c.description << ": leaving comes last";
        }
    }
}

TEST(FirmwareUpdateTest, StepsKeepTheBootloadersIdentityAndTheAgreedMask)
{
    TempFolder folder;
    World world(folder);
    // A non-default identity shows the query stores what the bootloader answers; the steps are
    // called one by one in run order.
    world.bootloader->SetIdentity({0xA5, 0x3C});
    FirmwareUpdate update(world.Context());

    ASSERT_TRUE(update.StopPollAndCheckConnection());
    EXPECT_FALSE(world.tmr1.IsRunning());
    ASSERT_TRUE(update.QueryBootVersion());
    EXPECT_EQ(Hex(update.BootIdentity(), 2), "A5 3C");
    ASSERT_TRUE(update.AgreeUpdateMask());
    // After agreement the update keeps the bootloader's own mask and the bootloader is active.
    EXPECT_EQ(update.UpdateMask(), world.bootloader->Mask());
    EXPECT_TRUE(world.bootloader->Active());
}

TEST(FirmwareUpdateTest, VersionCharactersTheLogCannotShowAreQuestionMarks)
{
    struct Case {
        const char* description;
        std::string version;
        const char* line;
    };
    // Each byte outside the printable range, NUL included, becomes one question mark.
    const Case cases[] = {
        {"printable", "V1.3", "Boot Version:V1.3"},
        {"a control byte and a byte above 7E", std::string("V\x01\xC3", 3) + "3", "Boot Version:V??3"},
        {"a NUL", std::string("V1\0", 3) + "3", "Boot Version:V1?3"},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        World world(folder);
        world.bootloader->SetVersion(c.version);
        FirmwareUpdate update(world.Context());
        ASSERT_TRUE(update.StopPollAndCheckConnection()) << c.description;
        // Clears the connection step's lines so only the version line is compared.
        world.log.ClearLog();
        EXPECT_TRUE(update.QueryBootVersion()) << c.description;
        EXPECT_EQ(world.log.Lines(), Lines{c.line}) << c.description;
    }
}

TEST(FirmwareUpdateTest, UnreadableFileIsNamedInAnErrorBox)
{
    TempFolder folder;
    World world(folder);
    const std::string missing = (folder.Path() / "missing.sfw").string();
    world.person.openAnswers.push_back(FileChoice{missing, 2});
    // The second answer names the folder itself, which exists but cannot be read as a file.
    world.person.openAnswers.push_back(FileChoice{folder.Path().string(), 2});

    EXPECT_EQ(world.Upf(), UpdateEnd::FileUnreadable);
    EXPECT_EQ(world.Upf(), UpdateEnd::FileUnreadable);

    // Each run shows one error box naming the path and the system's reason.
    EXPECT_EQ(world.person.errors,
        (Lines{"The firmware file \"" + missing + "\" cannot be read: No such file or directory",
            "The firmware file \"" + folder.Path().string() + "\" cannot be read: Is a directory"}));
}

TEST(FirmwareUpdateTest, DamageToAnyHexFieldIsRefusedBeforeTheFirstErase)
{
    // Each character from position 2 on, in every line of a small image, replaced by a non-hex
    // character in turn: the header's identity and name, the erase parameters, and every field of
    // the data and end-of-file records.
    const Lines image = ImageOfLines(3);
    TempFolder folder;
    for (std::size_t line = 0; line < image.size(); ++line) {
        // Starting at index 1 skips the first character, whose @, $ or colon marks the line kind.
        for (std::size_t at = 1; at < image[line].size(); ++at) {
            Lines damaged = image;
            // 'g' is not hex, so in turn every identity, parameter, count, address, type, data and
            // checksum character is hit.
            damaged[line][at] = 'g';
            // The folder is shared across iterations, and each Offer overwrites the same file
            // name.
            World world(folder);
            world.Offer(damaged);
            const UpdateEnd end = world.Upf();
            // From character 6 on, the header holds the module name, so damage there yields a name
            // that does not match rather than a fault.
            const bool inModuleName = line == 0 && at >= 5;
            EXPECT_EQ(end, inModuleName ? UpdateEnd::WrongModel : UpdateEnd::DamagedImage)
                << "line " << line << ", character " << at + 1;
            // No 82 frame means nothing was erased or written, and the poll timer runs again.
            EXPECT_FALSE(world.Sent(0x82)) << "line " << line << ", character " << at + 1;
            EXPECT_TRUE(world.tmr1.IsRunning()) << "line " << line << ", character " << at + 1;
        }
    }
}

}  // namespace
}  // namespace servoprog::firmware
