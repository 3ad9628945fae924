/*
 * Runs the Read, Write and Default servo commands through a Session over the simulated adapter.
 * Each test checks the status lines the command logs, its result, the exchanges it sends, and what
 * ends up in the servo's block and in the session's parameter block. Each Rig starts a session the
 * way a front end would and polls until the servo shows up. It then forgets the log, notes,
 * exchange record and pause count, so only the command under test is measured. Helpers convert hex
 * text to bytes and back, build enciphered raw-dump files in a temporary folder, and let a test
 * act at a chosen pause, for example to pull the servo out between two exchanges. Most tests are
 * tables of cases, and each row's description is streamed into its expectations to name the
 * failing row.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ScriptedPerson.h"
#include "commands/ServoCommands.h"
#include "commands/Session.h"
#include "core/Clock.h"
#include "core/StatusLog.h"
#include "crypto/Xaes.h"
#include "link/sim/SimulateOption.h"
#include "link/sim/SimulatedAdapter.h"

namespace servoprog::commands {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Lines = std::vector<std::string>;
using Fault = link::SimulatedAdapter::Fault;
using params::ControlId;

// The first line of every Write that goes down the raw-dump path, whether chosen by Shift or by
// WriteMode::RawDump, before any result line.
constexpr const char* kHighLevel = "High Level Write Mode!";

// Takes text written as space-separated pairs of hex digits, in either case, and returns one byte
// per pair, so "0A b1" gives {0x0A, 0xB1}.
Bytes Hex(std::string_view text)
{
    auto nibble = [](char c) {
        // Letters are folded to lower case by setting bit 0x20, so 'A' (0x41) becomes 'a' (0x61)
        // and yields 10, the same as 'a'.
        return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    };
    Bytes bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ' ')
            continue;
        // The first digit of the pair is the high nibble: "5C" gives 5 << 4 | 12 = 0x5C.
        bytes.push_back(static_cast<std::uint8_t>(nibble(text[i]) << 4 | nibble(text[i + 1])));
        // Steps over the second digit, which the line above has already used.
        ++i;
    }
    return bytes;
}

// Formats bytes as upper-case two-digit hex separated by single spaces with no trailing space, so
// {0x0A, 0xFF} gives "0A FF". This is the same form the session notes use, which lets tests
// compare the two strings directly.
std::string HexText(const std::uint8_t* bytes, std::size_t count)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += std::string(i ? " " : "") + kDigits[bytes[i] >> 4] + kDigits[bytes[i] & 15];
    return text;
}

// Returns a parameter-block-sized array holding a single value; tests use 0x5C as a marker that
// proves a command left the parameter block untouched.
std::array<std::uint8_t, params::kParamBlockSize> Filled(std::uint8_t value)
{
    std::array<std::uint8_t, params::kParamBlockSize> bytes;
    bytes.fill(value);
    return bytes;
}

// A raw-dump key that differs from the default one. Tests use it to make dumps that the default
// key cannot open and as a rawDumpKey setting; the 32-digit setting text in RawDumpKeySetting must
// parse to exactly these bytes.
const files::RawDumpKey kOtherKey{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                  0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};

// The 512-byte text area of a dump, enciphered as a dump maker does: AES-128-CBC, zero vector.
Bytes Encipher(std::string_view text, const files::RawDumpKey& key = files::kDefaultRawDumpKey)
{
    // The cipher input is always the full 512-byte area; bytes past the end of the text stay zero.
    Bytes area(512);
    std::copy(text.begin(), text.end(), area.begin());
    Bytes file(area.size());
    const std::array<std::uint8_t, 16> iv{};
    // A failed encryption is recorded as a test failure without stopping the test, and the file is
    // returned either way.
    EXPECT_TRUE(TXAes().AESEncBuf(area, file, key, iv));
    return file;
}

// A dump text for the named servo whose data lines are the given words.
std::string DumpText(std::string_view name, const std::vector<std::string>& data, std::string_view count = {})
{
    // The header is the status word, format number 19, the servo name and the data-line count,
    // each ended by CRLF. The count defaults to the number of data lines, but any text can be
    // passed instead. Tests use this to make the count disagree with the lines ("3" with two
    // lines) or not be a number at all ("one").
    std::string text = "SUCESS\r\n19\r\n" + std::string(name) + "\r\n"
        + (count.empty() ? std::to_string(data.size()) : std::string(count)) + "\r\n";
    for (const std::string& line : data)
        text += line + "\r\n";
    return text;
}

// Data lines 00, 01, ... of count bytes.
std::vector<std::string> CountingBytes(int count)
{
    std::vector<std::string> lines;
    // CountingBytes(3) gives {"00", "01", "02"}. 95 lines fill an 850's block, and 96 lines are
    // one more than the parameter block holds.
    for (int i = 0; i < count; ++i)
        lines.push_back(HexText(Bytes{static_cast<std::uint8_t>(i)}.data(), 1));
    return lines;
}

// Virtual time in which something can happen at the start of a later pause, between exchanges.
class EventClock : public VirtualClock {
public:
    // Arms a single pending action; a later call replaces it. With pausesFromNow = 1 the action
    // runs during the very next SleepMs.
    void AtPause(int pausesFromNow, std::function<void()> action)
    {
        countdown_ = pausesFromNow;
        action_ = std::move(action);
    }
    // Virtual time advances first and the action runs afterwards. It therefore runs inside the
    // command's pause, after the previous exchange has finished and before the next one starts.
    void SleepMs(int ms) override
    {
        VirtualClock::SleepMs(ms);
        // The countdown only moves while an action is armed. std::exchange clears action_ before
        // the call, so the action runs exactly once even if it sleeps itself.
        if (action_ && --countdown_ == 0)
            std::exchange(action_, nullptr)();
    }

private:
    int countdown_ = 0;
    std::function<void()> action_;
};

// Keeps every line the session notes for its log file, in order, so tests can compare the whole
// record.
class RecordedNotes : public SessionNotes {
public:
    void Note(std::string_view line) override { lines.emplace_back(line); }
    Lines lines;
};

// A folder for dump files, removed with its contents.
class TempDir {
public:
    TempDir()
    {
        // mkdtemp overwrites the XXXXXX with unique characters and creates the folder, so the
        // pattern has to be a writable array rather than a string literal.
        char pattern[] = "/tmp/servoprog-cmds-XXXXXX";
        path_ = ::mkdtemp(pattern);
    }
    // Deletes the folder and every file written into it when the owning Rig goes away.
    ~TempDir() { std::filesystem::remove_all(path_); }
    // Writes the bytes in binary mode under the folder and returns the full path. The stream is a
    // temporary, so it is closed at the end of the statement and the file is complete before its
    // path is used.
    std::string Write(const std::string& name, const Bytes& bytes) const
    {
        const std::string file = path_ + "/" + name;
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
        return file;
    }
    // Builds a path inside the folder without creating any file; the "no such file" dump case
    // relies on this.
    std::string Path(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

using Command = CommandResult (*)(Session&);

// A session over the simulator, as a command-line front end builds it, with a servo of a family
// (0: none) identified by the poll; what the set-up logged, noted and exchanged is forgotten.
struct Rig {
    // The order of steps matters. Clock and notes go into the options before the session is made,
    // Attach binds the log and the scripted person, and only then does Start run. With family 0
    // the controller has no servo, so both poll ticks run and ServoPresent stays false.
    explicit Rig(int family, SessionSettings settings = {})
    {
        SessionOptions options;
        options.clock = &clock;
        options.notes = &notes;
        options.settings = settings;
        options.controller = link::MakeSimulatedController(clock, family);
        session = std::make_unique<Session>(std::move(options));
        session->Attach(log, person);
        session->SetTuningDialog([this] { ++tuningShown; });
        session->Start();
        session->ProcessEvents();
        // Polls at most twice and stops as soon as the servo is reported present.
        for (int tick = 0; tick < 2 && !session->Link().ServoPresent; ++tick)
            session->PollTick();
        // Clears everything the set-up produced, so exchange counts, notes, logged lines and pause
        // counts in the tests cover the command alone.
        log.ClearLog();
        notes.lines.clear();
        adapter().ClearExchanges();
        clock.ResetSleeps();
    }

    link::SimulatedAdapter& adapter() { return *session->Simulator(); }
    link::SimulatedServo& servo() { return *adapter().Servo(); }
    link::LinkState& state() { return session->Link(); }
    params::ParamBlock& paramBlock() { return session->ParamBlock(); }

    // Runs a command and keeps the lines it logged.
    CommandResult Run(Command command, bool shift = false)
    {
        // The Shift state stays set until the next Run changes it.
        person.shift = shift;
        // The log length and the clock are both captured before the command runs. logged then
        // holds only this command's lines, and elapsedMs holds only its virtual time, which
        // ReadShowsTheServo compares with 25 ms per pause.
        const std::size_t before = log.Lines().size();
        const std::int64_t start = clock.NowMs();
        const CommandResult result = command(*session);
        elapsedMs = clock.NowMs() - start;
        logged.assign(log.Lines().begin() + static_cast<std::ptrdiff_t>(before), log.Lines().end());
        return result;
    }

    // The requests of the command's exchanges: bank, address and count, as "CD 00 3B 24".
    Lines Headers()
    {
        // Request bytes 1 to 4 are the bank, the address with its high byte first, and the count.
        // For example, "CD 00 3B 24" is bank 205 at address 0x003B for 0x24 = 36 bytes, the second
        // chunk of an 850's 95-byte block after 59 bytes at address 0.
        Lines headers;
        for (const auto& exchange : adapter().Exchanges())
            headers.push_back(HexText(&exchange.request[1], 4));
        return headers;
    }

    // The data of every request to a bank, chunks joined.
    Bytes Sent(std::uint8_t bank)
    {
        // Data starts at request byte 5 and runs for request[4] bytes. Chunks are joined in
        // exchange order, so an 850's two chunks give all 95 bytes in sequence.
        Bytes data;
        for (const auto& exchange : adapter().Exchanges())
            if (exchange.request[1] == bank)
                data.insert(data.end(), exchange.request.begin() + 5, exchange.request.begin() + 5 + exchange.request[4]);
        return data;
    }

    // The data of every answer from a bank, chunks joined.
    Bytes Received(std::uint8_t bank)
    {
        // The answer's length is taken from the request's count. Exchanges that got no answer,
        // such as failed ones, add nothing.
        Bytes data;
        for (const auto& exchange : adapter().Exchanges())
            if (exchange.request[1] == bank && exchange.answer)
                data.insert(data.end(), exchange.answer->begin() + 5, exchange.answer->begin() + 5 + exchange.request[4]);
        return data;
    }

    // A raw dump for this servo, chosen in the next open dialog.
    void ChooseDump(const Bytes& file)
    {
        // Writes the file as dump.svc and queues it as the answer to the next open dialog,
        // together with the 3 that the raw-dump test expects the dialog to be opened with. A
        // second call overwrites the same file.
        person.openAnswers.push_back(FileChoice{dir.Write("dump.svc", file), 3});
    }

    EventClock clock;
    MemoryStatusLog log;
    testing::ScriptedPerson person;
    RecordedNotes notes;
    TempDir dir;
    // Counts calls of the tuning dialog hook installed in the constructor.
    int tuningShown = 0;
    // The log lines of the latest Run only.
    Lines logged;
    std::int64_t elapsedMs = 0;
    // Declared last, so the session is destroyed before the clock, log, person and notes it holds
    // pointers to.
    std::unique_ptr<Session> session;
};

// Every message of the three commands, each reached once, with the traffic it takes: a refusal
// before any transfer sends nothing.
TEST(ServoCommands, EveryMessageAndItsTraffic)
{
    // A command's whole visible outcome: result, logged lines, and number of exchanges. Zero
    // exchanges shows that a refusal happened before any transfer.
    struct Case {
        const char* description;
        int family;
        std::function<void(Rig&)> arrange;
        Command command;
        bool shift;
        Lines lines;
        CommandResult result;
        std::size_t exchanges;
    };
    // These arrangements change the link state directly, without traffic, to reach the refusal
    // paths.
    const auto notReady = [](Rig& rig) { rig.state().AdapterReady = false; };
    const auto pollBusy = [](Rig& rig) { rig.state().PollBusy = true; };
    // Queues a DS850 dump of 95 counting bytes for the next open dialog.
    const auto dump850 = [](Rig& rig) { rig.ChooseDump(Encipher(DumpText("DS850", CountingBytes(95)))); };
    // In the table, an 850 Read takes three exchanges (the identity record from bank 138, then the
    // block in two chunks) while a 438 Read takes one. The 760 Read logs nothing yet still returns
    // Done.
    const Case cases[] = {
        {"Read, adapter not ready", 850, notReady, ReadCommand, false,
            {"Error 01:Please check connect of module!"}, CommandResult::NotConnected, 0},
        {"Read during an unfinished poll cycle", 850, pollBusy, ReadCommand, false,
            {"Error 01:Please check connect of module!"}, CommandResult::NotConnected, 0},
        {"Read of a 438 no longer present", 438, [](Rig& rig) { rig.state().ServoPresent = false; }, ReadCommand,
            false, {"Error 02:Please check connect of module!"}, CommandResult::NotIdentified, 0},
        {"Read with no servo behind the adapter", 0, {}, ReadCommand, false,
            {"Error 02:Please check connect of module!"}, CommandResult::NotIdentified, 1},
        {"Read whose block read fails", 850, [](Rig& rig) { rig.adapter().InjectFault(Fault::ReadFails, 2); },
            ReadCommand, false, {"Error 03:Can't read parameter!"}, CommandResult::ReadFailed, 2},
        {"Read of an 850", 850, {}, ReadCommand, false, {"Success read parameter!"}, CommandResult::Done, 3},
        {"Read of a 438", 438, {}, ReadCommand, false, {"Success read parameter!"}, CommandResult::Done, 1},
        {"Read of a 760 ends without a word", 760, {}, ReadCommand, false, {}, CommandResult::Done, 3},
        {"Shift + Read without the access word is a Read", 851, {}, ReadCommand, true,
            {"Success read parameter!"}, CommandResult::Done, 2},
        {"Shift + Read with the access word, no adapter", 850,
            [](Rig& rig) {
                // The access word is typed before the run. With the adapter not ready, the tuning
                // dialog still opens and nothing is sent.
                rig.state().AdapterReady = false;
                rig.log.Type("tidal");
            },
            ReadCommand, true, {}, CommandResult::TuningShown, 0},
        {"Write with no servo family", 0, {}, WriteCommand, false,
            {"Error 05:Please check connect or module"}, CommandResult::NotConnected, 0},
        {"Write during an unfinished poll cycle", 850, pollBusy, WriteCommand, false,
            {"Error 05:Please check connect or module"}, CommandResult::NotConnected, 0},
        {"Write whose read fails", 850, [](Rig& rig) { rig.adapter().InjectFault(Fault::ReadFails, 1); },
            WriteCommand, false, {"Error 04:Can't read parameter!"}, CommandResult::ReadFailed, 1},
        {"Write the servo refuses", 850, [](Rig& rig) { rig.adapter().InjectFault(Fault::Refused, 3); },
            WriteCommand, false, {"Error 06:Can't write parameter!"}, CommandResult::WriteFailed, 3},
        {"Write of an 850", 850, {}, WriteCommand, false, {"Success write parameter!"}, CommandResult::Done, 4},
        {"Shift + Write, adapter not ready", 850, notReady, WriteCommand, true,
            {"Error 05:Please check connect or module"}, CommandResult::NotConnected, 0},
        {"Shift + Write, dialog cancelled", 850, {}, WriteCommand, true,
            {kHighLevel, "Error 506:Can't write parameter!"}, CommandResult::NoDump, 0},
        {"Shift + Write the servo refuses", 850,
            [&](Rig& rig) {
                dump850(rig);
                // Fault n strikes the nth exchange of the run; here it is the second chunk of the
                // dump write.
                rig.adapter().InjectFault(Fault::Refused, 2);
            },
            WriteCommand, true, {kHighLevel, "Error 507:Can't write parameter!"}, CommandResult::WriteFailed, 2},
        {"Shift + Write of a dump", 850, dump850, WriteCommand, true, {kHighLevel, "Success write parameter!"},
            CommandResult::Done, 2},
        {"Write naming the raw-dump mode, without Shift", 850, dump850,
            [](Session& session) { return WriteCommand(session, WriteMode::RawDump); }, false,
            {kHighLevel, "Success write parameter!"}, CommandResult::Done, 2},
        {"Write naming the merge, with Shift", 850, {},
            [](Session& session) { return WriteCommand(session, WriteMode::Merge); }, true,
            {"Success write parameter!"}, CommandResult::Done, 4},
        {"Default answered 0xAA", 850, {}, DefaultCommand, false, {"Success to default!"}, CommandResult::Done, 1},
        {"Default answered otherwise", 850,
            [](Rig& rig) {
                // Replaces the servo's answer for bank 90 with one that echoes the count and
                // carries 0x55 instead of the 0xAA that a successful Default gets.
                rig.servo().SetHandler(90, [](const link::Report& request) {
                    link::Report answer{};
                    answer[1] = 1;
                    answer[4] = request[4];
                    answer[5] = 0x55;
                    return answer;
                });
            },
            DefaultCommand, false, {"Error! Can't set default!"}, CommandResult::DefaultRefused, 1},
        {"Default whose exchange fails", 850, [](Rig& rig) { rig.adapter().InjectFault(Fault::ReadFails, 1); },
            DefaultCommand, false, {"Error! Can't set default!"}, CommandResult::DefaultRefused, 1},
        {"Default, adapter not ready: not a word", 850, notReady, DefaultCommand, false, {},
            CommandResult::NotConnected, 0},
        {"Default during an unfinished poll cycle: not a word", 850, pollBusy, DefaultCommand, false, {},
            CommandResult::NotConnected, 0},
    };
    // Every case gets a fresh Rig, so injected faults, handlers and state flags never carry over
    // to the next case.
    for (const Case& c : cases) {
        Rig rig(c.family);
        if (c.arrange)
            c.arrange(rig);
        EXPECT_EQ(rig.Run(c.command, c.shift), c.result) << c.description;
        EXPECT_EQ(rig.logged, c.lines) << c.description;
        EXPECT_EQ(rig.adapter().Exchanges().size(), c.exchanges) << c.description;
        // The tuning dialog must open exactly once for TuningShown and never otherwise.
        EXPECT_EQ(rig.tuningShown, c.result == CommandResult::TuningShown ? 1 : 0) << c.description;
        // No error box may appear on any of these paths.
        EXPECT_TRUE(rig.person.errors.empty()) << c.description;
    }
}

// Without a tuning dialog installed, even the typed access word leaves Shift + Read an ordinary
// Read.
TEST(ServoCommands, ShiftReadWithoutATuningDialogIsARead)
{
    Rig rig(850);
    rig.session->SetTuningDialog({});
    rig.log.Type("tidal");
    EXPECT_EQ(rig.Run(ReadCommand, true), CommandResult::Done);
    EXPECT_EQ(rig.logged, Lines{"Success read parameter!"});
}

TEST(ServoCommands, TheAccessWordIsTakenAsWritten)
{
    Rig rig(850);
    // The word typed in other letter cases does not count.
    rig.log.Type("Tidal, TIDAL");
    EXPECT_EQ(rig.Run(ReadCommand, true), CommandResult::Done);
    // The lower-case word inside a longer typed text does count.
    rig.log.Type(" ebb and tidal flow");
    EXPECT_EQ(rig.Run(ReadCommand, true), CommandResult::TuningShown);
    EXPECT_EQ(rig.tuningShown, 1);
}

// The identity record read from bank 138 decides the family, whatever the poll found before.
TEST(ServoCommands, IdentityRules)
{
    struct Case {
        const char* description;
        int servo;           // the simulated servo whose block is read
        const char* record;  // identity record bytes
        int family;          // ServoFamily afterwards
        const char* firmwareLabel;
    };
    // The firmware label is "V" followed by record bytes 1, 2 and 3 in hex, so "03 01 13 05" gives
    // "Firmware: V011305".
    const Case cases[] = {
        {"850: byte 0 = 3, byte 2 = 19", 850, "03 01 13 05", 850, "Firmware: V011305"},
        {"850 needs byte 2 = 19", 850, "03 01 12 05", 0, "Firmware: "},
        {"760: byte 0 = 2, byte 2 = 19", 760, "02 01 13 02", 760, "Firmware: V011302"},
        {"851: byte 0 = 51, byte 2 = 19", 851, "33 02 13 01", 851, "Firmware: V021301"},
        {"851 needs byte 2 = 19", 851, "33 02 14 01", 0, "Firmware: "},
        {"855: byte 2 is not tested", 855, "04 01 07 00", 855, "Firmware: V010700"},
        {"a 438's code byte is not an identity", 850, "A5 00 00 00", 0, "Firmware: "},
        {"an empty record", 850, "00 00 00 00", 0, "Firmware: "},
    };
    for (const Case& c : cases) {
        Rig rig(c.servo);
        const Bytes record = Hex(c.record);
        // The record is captured by reference and stays alive for the Read below. Every answer for
        // bank 138 carries the record from byte 5, in place of what the servo would give.
        rig.servo().SetHandler(138, [&](const link::Report& request) {
            link::Report answer{};
            answer[1] = 1;
            answer[4] = request[4];
            std::copy(record.begin(), record.end(), answer.begin() + 5);
            return answer;
        });
        rig.Run(ReadCommand);
        EXPECT_EQ(rig.state().ServoFamily, c.family) << c.description;
        EXPECT_EQ(rig.session->Shell().Labels(EditorPage::Standard).firmware, c.firmwareLabel) << c.description;
        // A rejected record ends the Read after the single identification exchange. It clears the
        // servo name and leaves both pages' labels equal to a default ServoInfoLabels.
        if (c.family == 0) {
            EXPECT_EQ(rig.logged, Lines{"Error 02:Please check connect of module!"}) << c.description;
            EXPECT_EQ(rig.state().ServoName, "") << c.description;
            EXPECT_EQ(rig.session->Shell().Labels(EditorPage::Standard), ServoInfoLabels{}) << c.description;
            EXPECT_EQ(rig.session->Shell().Labels(EditorPage::Reduced), ServoInfoLabels{}) << c.description;
            EXPECT_EQ(rig.adapter().Exchanges().size(), 1u) << c.description;
        }
    }
}

// What a Read shows per family: name, labels and editor; the parameter block is left alone, and
// the block read waits 25 ms after the identification.
TEST(ServoCommands, ReadShowsTheServo)
{
    struct Case {
        const char* description;
        int family;
        // Edits the simulated servo's block before the Read.
        std::function<void(std::vector<std::uint8_t>&)> memory;
        const char* servoName;
        ServoInfoLabels standard;
        int angle;  // rztrAngle afterwards
        int pauses;
    };
    const Case cases[] = {
        {"850: '*' is a blank, date from bytes 50, 49, 48", 850,
            [](auto& block) {
                const Bytes name = Hex("41 42 2A 43 00 00 00 00");
                std::copy(name.begin(), name.end(), block.begin() + 64);
                // Bytes 48, 49 and 50 hold day, month and year after 2000, so 15, 3 and 21 give
                // "2021/3/15".
                block[48] = 15, block[49] = 3, block[50] = 21;
                // The 850 keeps rztrAngle in bytes 4 and 5, while the 851 case uses bytes 8 and 9.
                block[4] = block[5] = 77;
            },
            "AB C", {"Servo Name: AB C", "Manufacture: 2021/3/15", "Firmware: V011305"}, 77, 4},
        {"851: name 34 to 41, date from bytes 33, 32, 31", 851, [](auto& block) { block[8] = block[9] = 123; },
            "DS851", {"Servo Name: DS851", "Manufacture: 2022/6/15", "Firmware: V021301"}, 123, 3},
        {"855: name 64 to 71 kept, labels left as they were", 855, [](auto& block) { block[64] = 'X'; }, "XS855",
            {"Servo Name: ", "Manufacture: ", "Firmware: V011307"}, 0, 4},
        {"438: the block at 0x55A7, no pause of its own", 438, [](auto& block) { block[8] = block[9] = 150; }, "DS438",
            {"Servo Name: DS438", "Manufacture: 2023/5/20", "Firmware: V0102"}, 150, 1},
    };
    for (const Case& c : cases) {
        Rig rig(c.family);
        c.memory(rig.servo().Block());
        // Taken before the Read, to show that a Read changes only the Standard page's labels.
        const ServoInfoLabels reducedBefore = rig.session->Shell().Labels(EditorPage::Reduced);
        // After the Read the parameter block must still hold nothing but this marker.
        rig.paramBlock().bytes.fill(0x5C);
        EXPECT_EQ(rig.Run(ReadCommand), CommandResult::Done) << c.description;
        EXPECT_EQ(rig.state().ServoName, c.servoName) << c.description;
        EXPECT_EQ(rig.session->Shell().Labels(EditorPage::Standard), c.standard) << c.description;
        EXPECT_EQ(rig.session->Shell().Labels(EditorPage::Reduced), reducedBefore) << c.description;
        // An angle of 0 means the case does not check the editor.
        if (c.angle != 0) {
            EXPECT_EQ(rig.session->Editor().Position(ControlId::rztrAngle), c.angle) << c.description;
        }
        EXPECT_EQ(rig.paramBlock().bytes, Filled(0x5C)) << c.description;
        // Every pause is 25 ms, so the 850's four pauses come to 100 ms of virtual time and the
        // 438's single pause to 25 ms.
        EXPECT_EQ(rig.clock.Sleeps(), c.pauses) << c.description;
        EXPECT_EQ(rig.elapsedMs, 25 * c.pauses) << c.description;
    }
}

// A Read and a Write with nothing changed in between give the servo back the bytes it had, for
// every family, in the family's lengths at the family's addresses.
TEST(ServoCommands, AnUnchangedReadThenWriteSendsBackWhatWasRead)
{
    struct Case {
        const char* description;
        int family;
        Lines headers;       // bank, address, count of each exchange of the Write
        const char* frame;   // 438: the write frame expected, in full
    };
    // Headers are bank, address and count in hex. 0xCD is bank 205, which is read, and 0xCB is
    // bank 203, which is written. An 850 moves 0x3B + 0x24 = 95 bytes, an 851 reads 0x2B = 43 and
    // writes 0x18 = 24, and a 438 reads 0x16 = 22 and writes 0x17 = 23.
    const Case cases[] = {
        {"850: 95 bytes read and written at 0", 850, {"CD 00 00 3B", "CD 00 3B 24", "CB 00 00 3B", "CB 00 3B 24"}, ""},
        {"855: as 850", 855, {"CD 00 00 3B", "CD 00 3B 24", "CB 00 00 3B", "CB 00 3B 24"}, ""},
        {"760: written back unchanged", 760, {"CD 00 00 3B", "CD 00 3B 24", "CB 00 00 3B", "CB 00 3B 24"}, ""},
        {"851: reads 43 bytes, writes the first 24", 851, {"CD 00 00 2B", "CB 00 00 18"}, ""},
        {"438: 22 bytes at 0x55A7, the 23-byte frame at 0x55A9", 438, {"CD 55 A7 16", "CB 55 A9 17"},
            "A9 06 1E 1C 00 F0 2F C8 0A B4 B4 03 00 99 14 66 41 4A 82 00 00 20 DC"},
    };
    for (const Case& c : cases) {
        Rig rig(c.family);
        // A snapshot of the servo's memory, which must be unchanged after the round trip.
        const std::vector<std::uint8_t> before = rig.servo().Block();
        rig.Run(ReadCommand);
        // Forgets the Read's traffic, so Headers, Sent and Received see only the Write, which
        // reads the block again before writing.
        rig.adapter().ClearExchanges();
        EXPECT_EQ(rig.Run(WriteCommand), CommandResult::Done) << c.description;
        EXPECT_EQ(rig.Headers(), c.headers) << c.description;
        const Bytes read = rig.Received(205);
        const Bytes written = rig.Sent(203);
        if (c.family == 438) {
            EXPECT_EQ(written, Hex(c.frame)) << c.description;
            // The parameter block keeps the block, not the frame, for a following Save.
            EXPECT_TRUE(std::equal(read.begin(), read.end(), rig.paramBlock().bytes.begin())) << c.description;
        } else {
            // Everything but the 438 writes a prefix of what was read, for example the first 24 of
            // the 851's 43 bytes.
            EXPECT_EQ(written, Bytes(read.begin(), read.begin() + static_cast<std::ptrdiff_t>(written.size())))
                << c.description;
        }
        EXPECT_EQ(rig.servo().Block(), before) << c.description;
    }
}

TEST(ServoCommands, WriteMergesTheEditorIntoTheServosBlock)
{
    Rig rig(850);
    // Set in the servo only, so the Write must take it from its own read of the servo.
    rig.servo().Block()[70] = 0xE1;  // a byte the editor does not own
    // An editor change that the Write has to merge into the block it reads.
    rig.session->Editor().SetPosition(ControlId::rztrAngle, 120);
    EXPECT_EQ(rig.Run(WriteCommand), CommandResult::Done);
    const auto& block = rig.servo().Block();
    // The angle lands in both bytes 4 and 5, while byte 70, which the editor does not own, keeps
    // the servo's value.
    EXPECT_EQ(block[4], 120);
    EXPECT_EQ(block[5], 120);
    EXPECT_EQ(block[70], 0xE1);
    // Afterwards the parameter block matches what the servo now holds.
    EXPECT_TRUE(std::equal(block.begin(), block.end(), rig.paramBlock().bytes.begin()));
}

// The session log file holds every block the commands read or wrote, and why a transfer failed.
TEST(ServoCommands, TheSessionLogFileRecordsEveryBlock)
{
    // The 43 bytes the simulated 851 holds, in the form the notes print. substr(0, 24 * 3 - 1)
    // keeps the first 24 bytes, which take 71 characters because the last byte has no trailing
    // space.
    const std::string block851 =
        "06 28 32 00 00 00 C8 0A 64 64 03 00 99 66 4A 14 41 82 00 00 40 00 00 00 "
        "00 00 00 00 00 00 00 0F 06 16 44 53 38 35 31 00 00 00 00";
    {
        Rig rig(851);
        rig.Run(WriteCommand);
        rig.Run(DefaultCommand);
        // An 851 Write notes no identity read: just the block read from bank 205 and the 24 bytes
        // written to bank 203. Default notes its one-byte read with "byte" in the singular.
        EXPECT_EQ(rig.notes.lines, (Lines{
            "Read bank 205 address 0x0000 43 bytes: " + block851,
            "Wrote bank 203 address 0x0000 24 bytes: " + block851.substr(0, 24 * 3 - 1),
            "Read bank 90 address 0x0000 1 byte: AA",
        }));
    }
    {
        Rig rig(851);
        rig.Run(ReadCommand);
        // A Read notes the identity record first, then the block.
        ASSERT_EQ(rig.notes.lines.size(), 2u);
        EXPECT_EQ(rig.notes.lines[0], "Read bank 138 address 0x0000 4 bytes: 33 02 13 01");
        EXPECT_EQ(rig.notes.lines[1], "Read bank 205 address 0x0000 43 bytes: " + block851);
    }
    {
        Rig rig(851);
        // The second exchange is the 851's write, so the read is noted normally and the write
        // failure is noted after it.
        rig.adapter().InjectFault(Fault::Refused, 2);
        rig.Run(WriteCommand);
        ASSERT_EQ(rig.notes.lines.size(), 2u);
        // The failure note names the bank, the byte at which the servo refused, and the bytes that
        // were being written.
        EXPECT_EQ(rig.notes.lines[1], "Writing bank 203 address 0x0000 24 bytes failed: "
            "The servo refused the write at byte 0 (bank 203); the bytes: " + block851.substr(0, 24 * 3 - 1));
    }
    {
        Rig rig(850);
        // Default's single exchange loses its answer, so the only note records the reading
        // failure.
        rig.adapter().InjectFault(Fault::ReadFails, 1);
        rig.Run(DefaultCommand);
        EXPECT_EQ(rig.notes.lines, Lines{"Reading bank 90 address 0x0000 1 byte failed: "
            "Reading the answer failed: Simulated read failure"});
    }
}

// A failed exchange anywhere in a command ends it with that command's error line and nothing else.
TEST(ServoCommands, AFailedExchangeAnywhereGivesTheCommandsErrorLine)
{
    struct Case {
        const char* description;
        int family;
        Command command;
        bool shift;
        // The number of exchanges the command makes when all goes well; each of them is failed in
        // turn.
        int exchanges;
        // The expected lines when exchange n fails. For an 850 Write, exchanges 1 and 2 are the
        // read (Error 04) and 3 and 4 the write (Error 06).
        std::function<Lines(int exchange)> lines;
    };
    const Lines e02{"Error 02:Please check connect of module!"};
    const Lines e03{"Error 03:Can't read parameter!"};
    const Lines e04{"Error 04:Can't read parameter!"};
    const Lines e06{"Error 06:Can't write parameter!"};
    const Case cases[] = {
        {"Read of an 850", 850, ReadCommand, false, 3, [&](int n) { return n == 1 ? e02 : e03; }},
        {"Read of an 851", 851, ReadCommand, false, 2, [&](int n) { return n == 1 ? e02 : e03; }},
        {"Read of a 438", 438, ReadCommand, false, 1, [&](int) { return e03; }},
        {"Write of an 850", 850, WriteCommand, false, 4, [&](int n) { return n <= 2 ? e04 : e06; }},
        {"Write of an 851", 851, WriteCommand, false, 2, [&](int n) { return n == 1 ? e04 : e06; }},
        {"Write of a 438", 438, WriteCommand, false, 2, [&](int n) { return n == 1 ? e04 : e06; }},
        {"Shift + Write of a dump", 850, WriteCommand, true, 2,
            [](int) { return Lines{kHighLevel, "Error 507:Can't write parameter!"}; }},
        {"Default", 850, DefaultCommand, false, 1, [](int) { return Lines{"Error! Can't set default!"}; }},
    };
    const struct {
        Fault fault;
        const char* name;
    } faults[] = {
        {Fault::WriteFails, "request not written"},
        {Fault::ReadFails, "answer lost"},
        {Fault::ReadTimesOut, "answer too late"},
        {Fault::Unplug, "adapter pulled out"},
    };
    // Every command is tried with every kind of failure at every exchange position, each time in a
    // fresh Rig.
    for (const Case& c : cases) {
        for (const auto& fault : faults) {
            for (int n = 1; n <= c.exchanges; ++n) {
                const std::string what = std::string(c.description) + ", " + fault.name + " at exchange " + std::to_string(n);
                Rig rig(c.family);
                if (c.shift)
                    rig.ChooseDump(Encipher(DumpText("DS850", CountingBytes(95))));
                rig.adapter().InjectFault(fault.fault, n);
                EXPECT_FALSE(Succeeded(rig.Run(c.command, c.shift))) << what;
                EXPECT_EQ(rig.logged, c.lines(n)) << what;
                // The exchange count equals n, which shows the command stops at the failed
                // exchange and sends nothing after it.
                EXPECT_EQ(rig.adapter().Exchanges().size(), static_cast<std::size_t>(n)) << what;
                ASSERT_FALSE(rig.notes.lines.empty()) << what;
                // The last note must carry the transport's own failure text.
                EXPECT_NE(rig.notes.lines.back().find(rig.session->Transport().LastFailure().text), std::string::npos)
                    << what;
            }
        }
    }
}

// The servo pulled out between two exchanges: what it no longer answers ends the command.
TEST(ServoCommands, AServoPulledOutInTheMiddle)
{
    struct Case {
        const char* description;
        int family;
        Command command;
        bool shift;
        // Pauses are counted from 1 within the command.
        int pause;  // pulled out at the start of this pause of the command
        Lines lines;
    };
    const Case cases[] = {
        {"Read, before the identification", 850, ReadCommand, false, 1, {"Error 02:Please check connect of module!"}},
        {"Write, before the read", 850, WriteCommand, false, 1, {"Error 06:Can't write parameter!"}},
        {"Write, between read and write", 851, WriteCommand, false, 2, {"Error 06:Can't write parameter!"}},
        {"Write of a 438, before the write", 438, WriteCommand, false, 2, {"Error 06:Can't write parameter!"}},
        {"Shift + Write, between the chunks", 850, WriteCommand, true, 2, {kHighLevel, "Error 507:Can't write parameter!"}},
        {"Default", 850, DefaultCommand, false, 1, {"Error! Can't set default!"}},
    };
    for (const Case& c : cases) {
        Rig rig(c.family);
        if (c.shift)
            rig.ChooseDump(Encipher(DumpText("DS850", CountingBytes(95))));
        // Arms the unplug for the chosen pause, so the servo disappears while the command is
        // waiting between exchanges.
        rig.clock.AtPause(c.pause, [&rig] { rig.adapter().UnplugServo(); });
        EXPECT_FALSE(Succeeded(rig.Run(c.command, c.shift))) << c.description;
        EXPECT_EQ(rig.logged, c.lines) << c.description;
    }
}

// The raw-dump write over the loader: what is accepted reaches the servo as it is, what is refused
// never touches it and leaves the parameter block as it was.
TEST(ServoCommands, RawDumpsAcceptedAndRefused)
{
    struct Case {
        const char* description;
        std::optional<Bytes> file;  // none: no such file
        Lines lines;                // after "High Level Write Mode!"
        const char* head;           // for an accepted dump: the first bytes sent, the rest 5C
        bool errorBox = false;
        std::optional<files::RawDumpKey> keySetting = std::nullopt;
    };
    // A dump that can be opened but not used logs 701 or 702 followed by 506; a file that is too
    // long logs 506 alone.
    const Lines written{"Success write parameter!"};
    const Lines e506{"Error 506:Can't write parameter!"};
    const Lines e701{"Error 701:Can't Open config file!", "Error 506:Can't write parameter!"};
    const Lines e702{"Error 702:Incorrect config file!", "Error 506:Can't write parameter!"};
    const Bytes full = Encipher(DumpText("DS850", CountingBytes(95)));
    Bytes longer = full;
    // Padding after the 512 enciphered bytes is ignored.
    longer.resize(600, 0xEE);
    Bytes tooLong = full;
    // 1025 bytes is refused before any deciphering, with 506 alone.
    tooLong.resize(1025, 0xEE);
    Bytes damaged = full;
    // Flipping one bit in the first 16-byte cipher block makes the dump unreadable, so it is
    // refused with 701.
    damaged[3] ^= 0x01;
    // Bytes 00 to 5E: the 95 counting data lines of the full dump.
    const std::string counting =
        "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F "
        "20 21 22 23 24 25 26 27 28 29 2A 2B 2C 2D 2E 2F 30 31 32 33 34 35 36 37 38 39 3A 3B 3C 3D 3E 3F "
        "40 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 51 52 53 54 55 56 57 58 59 5A 5B 5C 5D 5E";
    // Faults inside a readable dump (a missing line, a non-numeric line or count, or a missing
    // file) show an error box instead of a log line. "1FF" in a dump ends up as FF.
    const Case cases[] = {
        {"a dump of the whole block", full, written, counting.c_str()},
        {"the name in another letter case", Encipher(DumpText("ds850", {"A0", "B1"})), written, "A0 B1"},
        {"hex digits in either case, longer numbers cut to their low byte",
            Encipher(DumpText("DS850", {"0a", "0A", "1FF", "00"})), written, "0A 0A FF 00"},
        {"no data bytes: the block goes as it stood", Encipher(DumpText("DS850", {})), written, ""},
        {"lines ended by LF alone", Encipher("SUCESS\n19\nDS850\n1\n7E\n"), written, "7E"},
        {"a 600-byte file: its first 512 bytes", longer, written, counting.c_str()},
        {"made with the key of the rawDumpKey setting", Encipher(DumpText("DS850", {"42"}), kOtherKey), written,
            "42", false, kOtherKey},
        {"a 1025-byte file", tooLong, e506, nullptr},
        {"made with another key", Encipher(DumpText("DS850", {"42"}), kOtherKey), e701, nullptr},
        {"the default key while the setting names another", full, e701, nullptr, false, kOtherKey},
        {"not a dump at all", Bytes{'h', 'e', 'l', 'l', 'o'}, e701, nullptr},
        {"damaged in its first block", damaged, e701, nullptr},
        {"format number 18", Encipher("SUCESS\r\n18\r\nDS850\r\n1\r\n42\r\n"), e702, nullptr},
        {"for another servo", Encipher(DumpText("DS851", {"42"})), e702, nullptr},
        {"more bytes than the parameter block holds", Encipher(DumpText("DS850", CountingBytes(96))), e702, nullptr},
        {"a data line missing", Encipher(DumpText("DS850", {"42", "43"}, "3")), {}, nullptr, true},
        {"a data line that is no number", Encipher(DumpText("DS850", {"42", "4G"})), {}, nullptr, true},
        {"a count that is no number", Encipher(DumpText("DS850", {"42"}, "one")), {}, nullptr, true},
        {"no such file", std::nullopt, {}, nullptr, true},
    };
    for (const Case& c : cases) {
        SessionSettings settings;
        // The key setting reaches the session only through the settings given to the Rig.
        if (c.keySetting)
            settings.rawDumpKey = *c.keySetting;
        Rig rig(850, settings);
        const std::vector<std::uint8_t> before = rig.servo().Block();
        // An accepted dump overlays this marker block, so bytes the dump does not give go out as
        // 0x5C rather than as the servo's own values.
        rig.paramBlock().bytes.fill(0x5C);
        if (c.file)
            rig.ChooseDump(*c.file);
        else
            rig.person.openAnswers.push_back(FileChoice{rig.dir.Path("missing.svc"), 3});
        const CommandResult result = rig.Run(WriteCommand, true);

        Lines lines{kHighLevel};
        lines.insert(lines.end(), c.lines.begin(), c.lines.end());
        EXPECT_EQ(rig.logged, lines) << c.description;
        // Exactly one open dialog is shown, with kOpenFilter and 3, whatever the outcome.
        EXPECT_EQ(rig.person.openDialogs, (std::vector<std::pair<std::string, int>>{{std::string(kOpenFilter), 3}}))
            << c.description;
        EXPECT_EQ(rig.person.errors.size(), c.errorBox ? 1u : 0u) << c.description;
        if (c.head != nullptr) {
            EXPECT_EQ(result, CommandResult::Done) << c.description;
            Bytes expected = Hex(c.head);
            // The expected block is the dump's bytes padded with the marker to the full parameter
            // block size.
            expected.resize(params::kParamBlockSize, 0x5C);
            EXPECT_EQ(rig.Sent(203), expected) << c.description;
            EXPECT_EQ(rig.servo().Block(), expected) << c.description;
        } else {
            EXPECT_EQ(result, CommandResult::NoDump) << c.description;
            EXPECT_TRUE(rig.Sent(203).empty()) << c.description;
            // A refused dump sends nothing to bank 203 and leaves both the servo and the parameter
            // block as they were.
            EXPECT_EQ(rig.servo().Block(), before) << c.description;
            EXPECT_EQ(rig.paramBlock().bytes, Filled(0x5C)) << c.description;
        }
    }
}

TEST(ServoCommands, ARawDumpForA438GoesOutAsItsWriteFrame)
{
    Rig rig(438);
    Bytes data;
    // The dump carries the 21 bytes 1 to 21.
    for (int i = 1; i <= 21; ++i)
        data.push_back(static_cast<std::uint8_t>(i));
    std::vector<std::string> lines;
    for (const std::uint8_t byte : data)
        lines.push_back(HexText(&byte, 1));
    rig.ChooseDump(Encipher(DumpText("DS438", lines)));
    EXPECT_EQ(rig.Run(WriteCommand, true), CommandResult::Done);
    // A 438 raw dump goes out in a single exchange.
    ASSERT_EQ(rig.adapter().Exchanges().size(), 1u);
    const link::Report& request = rig.adapter().Exchanges().front().request;
    // The first 28 request bytes are a leading byte and the header (bank CB, address 55A9, count
    // 0x17 = 23), followed by the 23-byte frame: one byte, the 21 dump bytes, and one final byte.
    EXPECT_EQ(Bytes(request.begin(), request.begin() + 28),
        Hex("04 CB 55 A9 17 A9 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 15 E7"));
    // The parameter block keeps the dump's 21 bytes, followed by a zero byte in position 22.
    EXPECT_EQ(Bytes(rig.paramBlock().bytes.begin(), rig.paramBlock().bytes.begin() + 22),
        Hex("01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 15 00"));
}

TEST(ServoCommands, RawDumpKeySetting)
{
    struct Case {
        const char* description;
        const char* value;  // null: not set
        files::RawDumpKey key;
        std::size_t problems;
    };
    // Exactly 32 hex digits in either case become the key. Anything else, such as 31 digits or a
    // 'g', adds one problem line and keeps the default key.
    const Case cases[] = {
        {"not set", nullptr, files::kDefaultRawDumpKey, 0},
        {"32 hex digits in either case", "00112233445566778899AABBccddeeff", kOtherKey, 0},
        {"31 digits", "00112233445566778899aabbccddeef", files::kDefaultRawDumpKey, 1},
        {"not hex", "00112233445566778899aabbccddeefg", files::kDefaultRawDumpKey, 1},
    };
    for (const Case& c : cases) {
        Settings settings;
        if (c.value)
            settings.Set("rawDumpKey", c.value);
        std::vector<std::string> problems;
        EXPECT_EQ(ReadSessionSettings(settings, problems).rawDumpKey, c.key) << c.description;
        // ASSERT stops the case before problems[0] is read from an empty list.
        ASSERT_EQ(problems.size(), c.problems) << c.description;
        if (c.problems) {
            EXPECT_EQ(problems[0], "Setting rawDumpKey must be 32 hex digits; the default is used") << c.description;
        }
    }
}

}  // namespace
}  // namespace servoprog::commands
