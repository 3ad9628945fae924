/*
 * Drives a Detection against a SimulatedAdapter as adapters and servos come and go. Adapter
 * arrivals and removals reach it only when a test calls ProcessEvents, and poll cycles happen only
 * when it calls Tick. Results are read back as request headers, log lines, shell pages and labels,
 * clock sleeps and the blocks handed to the decoder. Attach followed by Reset gives each test a
 * ready adapter whose requests and sleeps are counted from zero.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "LinkTestSupport.h"
#include "core/Clock.h"
#include "core/ShellState.h"
#include "core/StatusLog.h"
#include "link/Detection.h"
#include "link/sim/SimulatedAdapter.h"
#include "link/Transport.h"

namespace servoprog::link {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::Hex;
using testing::RequestHeaders;
using Fault = SimulatedAdapter::Fault;
using Lines = std::vector<std::string>;

// After a successful attach the tests expect the log to be exactly this line and "Adapter
// plug-in!", with the earlier "V24.05" line gone; LogSinceAttach skips those two.
const std::string kInfoLine = "Info:" + SimulatedAdapter::kDefaultProduct;

// One decoder call. servoFamilyAtCall records state.ServoFamily during the call, so a test can
// check the family is stored before decoding; block is a copy because the span only borrows the
// bytes.
struct Decoded {
    int family;
    int servoFamilyAtCall;
    std::vector<std::uint8_t> block;
};

class DetectionTest : public ::testing::Test {
protected:
    // The "V24.05" line is what the log holds before any adapter: a failed set-up leaves it in
    // place, while a successful attach leaves only its own two lines.
    DetectionTest()
    {
        log.AppendLog("V24.05");
        detection.SetDecoder([this](int family, std::span<const std::uint8_t> block) {
            decoded.push_back({family, state.ServoFamily, std::vector<std::uint8_t>(block.begin(), block.end())});
        });
        adapter.SetListener(&detection);
    }

    // The adapter arrives and is set up; the record and the clock start afresh.
    void Attach()
    {
        adapter.PlugAdapter();
        adapter.ProcessEvents();
        ASSERT_TRUE(state.AdapterReady);
        Reset();
    }
    void Reset()
    {
        adapter.ClearExchanges();
        clock.ResetSleeps();
    }
    void Tick(int cycles = 1)
    {
        // Calls the handler directly, even while tmr1 is stopped, so tests that expect no
        // exchanges after a failed set-up or an unplug depend on the handler sending nothing in
        // those states.
        for (int i = 0; i < cycles; ++i)
            detection.tmr1Timer();
    }
    // Log lines after the adapter's two lines.
    Lines LogSinceAttach() const { return {log.Lines().begin() + 2, log.Lines().end()}; }

    // Members are built in declaration order and the later ones take references to the earlier
    // ones, so clock, log, shell and state must stay above adapter, transport and detection.
    VirtualClock clock;
    MemoryStatusLog log;
    ShellState shell;
    LinkState state;
    SimulatedAdapter adapter{clock, false};
    Transport transport{state, clock};
    ManualPollTimer tmr1;
    Detection detection{adapter, state, transport, clock, log, shell, tmr1};
    std::vector<Decoded> decoded;
};

TEST_F(DetectionTest, AttachChecksTheConfigurationAndStartsThePoll)
{
    struct Case {
        const char* description;
        bool configured;
        Lines requests;
    };
    // Attach reads bank 0x91 with count 0x20. An unconfigured adapter also gets a bank 0x90 write
    // whose address high byte 0x13 carries the value, and then the read again. One clock sleep per
    // request gives 1 and 3 sleeps.
    const Case cases[] = {
        {"configured", true, {"04 91 00 00 20"}},
        {"unconfigured", false, {"04 91 00 00 20", "04 90 13 00 20", "04 91 00 00 20"}},
    };
    for (const Case& c : cases) {
        // Each case builds its own adapter and detection, so the first case's claim and
        // configuration do not carry into the second; only the clock is shared, hence ResetSleeps.
        SimulatedAdapter simulated(clock, false);
        LinkState linkState;
        Transport linkTransport(linkState, clock);
        MemoryStatusLog linkLog;
        ShellState linkShell;
        ManualPollTimer timer;
        Detection linkDetection(simulated, linkState, linkTransport, clock, linkLog, linkShell, timer);
        simulated.SetListener(&linkDetection);
        simulated.SetConfigured(c.configured);
        clock.ResetSleeps();
        linkLog.AppendLog("V24.05");

        simulated.PlugAdapter();
        simulated.ProcessEvents();
        EXPECT_EQ(RequestHeaders(simulated), c.requests) << c.description;
        EXPECT_EQ(clock.Sleeps(), static_cast<int>(c.requests.size())) << c.description;
        EXPECT_EQ(linkLog.Lines(), (Lines{kInfoLine, "Adapter plug-in!"})) << c.description;
        EXPECT_TRUE(linkState.AdapterReady && linkState.AdapterAnnounced) << c.description;
        EXPECT_NE(linkState.HidDevice, nullptr) << c.description;
        EXPECT_TRUE(linkShell.Connected()) << c.description;
        EXPECT_TRUE(timer.IsRunning()) << c.description;
        EXPECT_EQ(simulated.Configuration()[0], 19) << c.description;
    }
}

// Collects what goes to the session log file alone.
struct NoteBook : SessionNotes {
    void Note(std::string_view line) override { lines.emplace_back(line); }
    Lines lines;
};

TEST_F(DetectionTest, AdapterThatCannotBeConfiguredAsksForAReplugAndStaysIdle)
{
    NoteBook notes;
    detection.SetNotes(notes);
    adapter.SetConfigured(false);
    // Refuses the second exchange, the configuration write that follows the first read; the 144 in
    // the noted line is that write's bank, 0x90.
    adapter.InjectFault(Fault::Refused, 2);
    adapter.PlugAdapter();
    adapter.ProcessEvents();
    EXPECT_EQ(log.Lines(), (Lines{"V24.05", std::string(kSetUpFailedLine)}));
    EXPECT_EQ(notes.lines, (Lines{"Adapter set-up failed, configuration byte 0: The servo refused the write at byte 0 (bank 144)"}));
    // The device stays held though not ready, and with the timer stopped a later Tick sends
    // nothing.
    EXPECT_NE(state.HidDevice, nullptr);
    EXPECT_FALSE(state.AdapterReady || state.AdapterAnnounced);
    EXPECT_FALSE(tmr1.IsRunning());
    EXPECT_FALSE(shell.Connected());
    Reset();
    Tick();
    EXPECT_THAT(adapter.Exchanges(), IsEmpty());
}

TEST_F(DetectionTest, OtherDevicesAreIgnored)
{
    adapter.PlugOtherDevice(0x046D, 0xC52B);
    adapter.PlugOtherDevice(kAdapterVendorId, 0x13AB);
    adapter.ProcessEvents();
    EXPECT_EQ(log.Lines(), Lines{"V24.05"});
    EXPECT_EQ(adapter.ExchangeCount(), 0);
}

struct PlugCase {
    int family;
    int cycles;  // until the servo is recognised, from a fresh adapter
    Lines requests;
    EditorPage page;
    ServoInfoLabels labels;
    int pauses;
    friend void PrintTo(const PlugCase& c, std::ostream* os) { *os << c.family; }
};

class DetectionPlugTest : public DetectionTest, public ::testing::WithParamInterface<PlugCase> {};

TEST_P(DetectionPlugTest, NewServoIsIdentifiedAndItsBlockDecoded)
{
    const PlugCase& c = GetParam();
    Attach();
    SimulatedServo& servo = adapter.PlugServo(c.family);
    Tick(c.cycles);
    EXPECT_EQ(RequestHeaders(adapter), c.requests);
    EXPECT_EQ(LogSinceAttach(), Lines{"Servo plug-in!"});
    EXPECT_EQ(shell.Page(), c.page);
    EXPECT_EQ(shell.Labels(c.page), c.labels);
    const EditorPage other = c.page == EditorPage::Standard ? EditorPage::Reduced : EditorPage::Standard;
    EXPECT_EQ(shell.Labels(other), ServoInfoLabels{});
    EXPECT_EQ(clock.Sleeps(), c.pauses);
    EXPECT_EQ(state.ServoFamily, c.family);
    EXPECT_EQ(state.ServoName, "DS" + std::to_string(c.family));
    EXPECT_TRUE(state.ServoPresent && state.ServoWasPresent);
    EXPECT_FALSE(state.PollBusy);
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_EQ(decoded[0].family, c.family);
    EXPECT_EQ(decoded[0].servoFamilyAtCall, c.family);
    EXPECT_EQ(decoded[0].block, servo.Block());

    // Later cycles only probe.
    Reset();
    Tick(3);
    // requests[cycles - 1] is the probe of the recognising cycle: the short probe ending 04 for
    // 850, 851 and 855 (one cycle), the long one ending FE for 438 (two cycles). Once the servo is
    // recognised, each cycle sends only that probe, with no sleeps and no new decode.
    EXPECT_EQ(RequestHeaders(adapter), Lines(3, c.requests[c.cycles - 1]));
    EXPECT_EQ(clock.Sleeps(), 0);
    EXPECT_EQ(decoded.size(), 1u);
}

// 850 and 855 read their 95-byte block as 0x3B + 0x24 = 59 + 36 bytes, and 851 reads 0x2B = 43 at
// once. 438 needs the refused short probe and then the long one before reading 0x0D identity bytes
// at 0x55AA and 0x16 block bytes at 0x55A7.
INSTANTIATE_TEST_SUITE_P(Families, DetectionPlugTest,
    ::testing::Values(
        PlugCase{850, 1, {"04 8A 00 00 04", "04 CD 00 00 3B", "04 CD 00 3B 24"}, EditorPage::Standard,
            {"Servo Name: DS850", "Manufacture: 2021/3/7", "Firmware: V011305"}, 3},
        PlugCase{851, 1, {"04 8A 00 00 04", "04 CD 00 00 2B"}, EditorPage::Standard,
            {"Servo Name: DS851", "Manufacture: 2022/6/15", "Firmware: V021301"}, 2},
        PlugCase{855, 1, {"04 8A 00 00 04", "04 CD 00 00 3B", "04 CD 00 3B 24"}, EditorPage::Reduced,
            {"Servo Name: DS855", "Manufacture: 2021/3/7", "Firmware: V011307"}, 3},
        PlugCase{438, 2, {"04 8A 00 00 04", "04 8A 00 00 FE", "04 CD 55 AA 0D", "04 CD 55 A7 16"},
            EditorPage::Standard, {"Servo Name: DS438", "Manufacture: 2023/5/20", "Firmware: V0102"}, 3}));

// Short and long probes alternate from cycle to cycle whether or not a servo is there. Ticks 1 and
// 3 are short and refused by the 438, and tick 4, a long one, finds it.
TEST_F(DetectionTest, Family438WaitsForTheLongProbe)
{
    Attach();
    adapter.PlugServo(438);
    Tick();  // short probe, refused: nothing yet
    EXPECT_FALSE(state.ServoPresent);
    EXPECT_THAT(LogSinceAttach(), IsEmpty());
    adapter.UnplugServo();
    Tick();  // long probe, no servo
    adapter.PlugServo(438);
    Tick();  // short probe again
    EXPECT_FALSE(state.ServoPresent);
    Tick();
    EXPECT_EQ(state.ServoFamily, 438);
    EXPECT_EQ(LogSinceAttach(), Lines{"Servo plug-in!"});
}

// A refused probe logs "Servo remove!" and clears both presence flags, yet ServoFamily stays 850.
TEST_F(DetectionTest, RefusedAnswerCountsAsRemovalButKeepsTheFamily)
{
    Attach();
    adapter.PlugServo(850);
    Tick();
    Reset();
    adapter.InjectFault(Fault::ProbeRefused);
    Tick();
    EXPECT_EQ(LogSinceAttach(), (Lines{"Servo plug-in!", "Servo remove!"}));
    EXPECT_EQ(state.ServoFamily, 850);
    EXPECT_FALSE(state.ServoPresent || state.ServoWasPresent);

    adapter.UnplugServo();
    Tick(3);
    // The first header is the refused short probe sent after Reset; with no servo, the three later
    // ticks go long, short, long.
    EXPECT_EQ(RequestHeaders(adapter), (Lines{"04 8A 00 00 04", "04 8A 00 00 FE", "04 8A 00 00 04", "04 8A 00 00 FE"}));
    EXPECT_EQ(LogSinceAttach(), (Lines{"Servo plug-in!", "Servo remove!"}));
    EXPECT_EQ(state.ServoFamily, 850);
}

// 760 answers the probe, but its family byte is not taken. The family drops to 0, the page returns
// to Standard and a removal is logged.
TEST_F(DetectionTest, UnknownFamilyByteMeansNoServoOnTheStandardPage)
{
    Attach();
    adapter.PlugServo(855);
    Tick();
    ASSERT_EQ(shell.Page(), EditorPage::Reduced);
    adapter.PlugServo(760);
    Tick();
    EXPECT_EQ(state.ServoFamily, 0);
    EXPECT_FALSE(state.ServoPresent);
    EXPECT_EQ(shell.Page(), EditorPage::Standard);
    EXPECT_EQ(LogSinceAttach(), (Lines{"Servo plug-in!", "Servo remove!"}));
}

// A probe answer naming another known family switches the family and page without a new read. Only
// two probes go out after Reset, nothing is logged or decoded, and ServoName keeps "DS850".
TEST_F(DetectionTest, FamilySwitchWithoutRefusalIsNotAnnounced)
{
    Attach();
    adapter.PlugServo(850);
    Tick();
    Reset();
    adapter.PlugServo(855);
    Tick();
    EXPECT_EQ(state.ServoFamily, 855);
    EXPECT_EQ(shell.Page(), EditorPage::Reduced);
    adapter.PlugServo(851);
    Tick();
    EXPECT_EQ(state.ServoFamily, 851);
    EXPECT_EQ(shell.Page(), EditorPage::Standard);
    EXPECT_EQ(RequestHeaders(adapter), (Lines{"04 8A 00 00 04", "04 8A 00 00 04"}));
    EXPECT_EQ(LogSinceAttach(), Lines{"Servo plug-in!"});
    EXPECT_EQ(decoded.size(), 1u);
    EXPECT_EQ(state.ServoName, "DS850");
}

// With this version the 438 is announced after the long probe, but its identity and block are
// never read: one sleep, no labels, no decode.
TEST_F(DetectionTest, Family438WithTheVersionMarkIsOnlyAnnounced)
{
    Attach();
    adapter.PlugServo(438).SetVersion({0x00, 0x13, 0x00});
    Tick(2);
    EXPECT_EQ(state.ServoFamily, 438);
    EXPECT_EQ(LogSinceAttach(), Lines{"Servo plug-in!"});
    EXPECT_EQ(RequestHeaders(adapter), (Lines{"04 8A 00 00 04", "04 8A 00 00 FE"}));
    EXPECT_EQ(shell.Labels(EditorPage::Standard), ServoInfoLabels{});
    EXPECT_THAT(decoded, IsEmpty());
    EXPECT_EQ(clock.Sleeps(), 1);
}

struct FailedReadCase {
    int family;
    int cycles;
    int failingExchange;  // counted from the first probe
    ServoInfoLabels labels;
    friend void PrintTo(const FailedReadCase& c, std::ostream* os) { *os << c.family << " at " << c.failingExchange; }
};

class DetectionFailedReadTest : public DetectionTest, public ::testing::WithParamInterface<FailedReadCase> {};

// The plug-in is announced before the reads. A failed read frees the poll and is not retried over
// the next two cycles; only an unplug and a fresh plug-in bring one full read and one decode.
TEST_P(DetectionFailedReadTest, FailedIdentificationReadShowsWhatItHasAndIsRepeatedOnlyAfterRemoval)
{
    const FailedReadCase& c = GetParam();
    Attach();
    adapter.PlugServo(c.family);
    adapter.InjectFault(Fault::ReadFails, c.failingExchange);
    Tick(c.cycles);
    EXPECT_EQ(LogSinceAttach(), Lines{"Servo plug-in!"});
    EXPECT_EQ(shell.Labels(EditorPage::Standard), c.labels);
    EXPECT_THAT(decoded, IsEmpty());
    EXPECT_FALSE(state.PollBusy);
    Tick(2);
    EXPECT_THAT(decoded, IsEmpty());

    adapter.UnplugServo();
    Tick();
    adapter.PlugServo(c.family);
    Tick(2);
    EXPECT_EQ(LogSinceAttach(), (Lines{"Servo plug-in!", "Servo remove!", "Servo plug-in!"}));
    EXPECT_EQ(decoded.size(), 1u);
}

// For 850 the firmware label comes from the probe, which passed, while name and date stay empty
// whichever block chunk fails (exchange 2 or 3). For 438, exchanges 1 and 2 are the probes:
// failing exchange 3, the identity read, leaves every label empty, and failing exchange 4, the
// block read, keeps the labels the identity read filled.
INSTANTIATE_TEST_SUITE_P(Reads, DetectionFailedReadTest,
    ::testing::Values(FailedReadCase{850, 1, 2, {"Servo Name: ", "Manufacture: ", "Firmware: V011305"}},
        FailedReadCase{850, 1, 3, {"Servo Name: ", "Manufacture: ", "Firmware: V011305"}},
        FailedReadCase{438, 2, 3, {"Servo Name: ", "Manufacture: ", "Firmware: "}},
        FailedReadCase{438, 2, 4, {"Servo Name: DS438", "Manufacture: 2023/5/20", "Firmware: V0102"}}));

// A probe that times out leaves PollBusy set and ProbeAlternate at 1, with nothing logged.
TEST_F(DetectionTest, FailedProbeLeavesThePollBusyAndSaysNothing)
{
    Attach();
    adapter.PlugServo(850);
    adapter.InjectFault(Fault::ReadTimesOut);
    Tick();
    EXPECT_TRUE(state.PollBusy);
    EXPECT_EQ(state.ProbeAlternate, 1);
    EXPECT_FALSE(state.ServoPresent);
    EXPECT_THAT(LogSinceAttach(), IsEmpty());
    Tick(2);  // long probe (refused by an 850), then short: the late answer is not taken for it
    EXPECT_FALSE(state.PollBusy);
    EXPECT_EQ(LogSinceAttach(), Lines{"Servo plug-in!"});
    EXPECT_EQ(decoded.size(), 1u);
}

TEST_F(DetectionTest, SecondAdapterRerunsTheAttachOnTheHeldOne)
{
    Attach();
    HidDevice* held = state.HidDevice;
    adapter.PlugServo(850);
    Tick();
    // A second adapter's arrival makes the detection rerun the attach on the device it holds. The
    // device stays the same, the log returns to its two attach lines, and the servo is found and
    // decoded again.
    const int second = adapter.AddAdapter();
    adapter.PlugAdapter(second);
    adapter.ProcessEvents();
    EXPECT_EQ(state.HidDevice, held);
    EXPECT_EQ(log.Lines(), (Lines{kInfoLine, "Adapter plug-in!"}));
    Tick(2);  // the long probe first, as no servo counts as present
    EXPECT_EQ(LogSinceAttach(), Lines{"Servo plug-in!"});
    EXPECT_EQ(decoded.size(), 2u);

    // The second adapter is claimed only at its own next arrival.
    adapter.UnplugAdapter();
    adapter.ProcessEvents();
    EXPECT_EQ(state.HidDevice, nullptr);
    adapter.UnplugAdapter(second);
    adapter.PlugAdapter(second);
    adapter.ProcessEvents();
    ASSERT_NE(state.HidDevice, nullptr);
    EXPECT_EQ(state.HidDevice->Info().path, "sim:adapter1:2");
}

TEST_F(DetectionTest, UnplugResetsLabelsButKeepsFamilyAndName)
{
    Attach();
    adapter.PlugServo(855);
    Tick();
    adapter.UnplugAdapter();
    adapter.ProcessEvents();
    EXPECT_EQ(LogSinceAttach(), (Lines{"Servo plug-in!", "Adapter remove!"}));
    EXPECT_EQ(shell.Labels(EditorPage::Reduced), ServoInfoLabels{});
    EXPECT_EQ(shell.Page(), EditorPage::Reduced);
    EXPECT_EQ(state.ServoFamily, 855);
    EXPECT_EQ(state.ServoName, "DS855");
    EXPECT_FALSE(state.AdapterReady || state.ServoPresent || state.ServoWasPresent);
    EXPECT_TRUE(state.AdapterAnnounced);
    EXPECT_EQ(state.HidDevice, nullptr);
    EXPECT_FALSE(shell.Connected());
    EXPECT_FALSE(tmr1.IsRunning());
    Reset();
    Tick();
    EXPECT_FALSE(state.PollBusy);
    EXPECT_THAT(adapter.Exchanges(), IsEmpty());
}

TEST_F(DetectionTest, UnplugInTheMiddleOfATransferEndsInTheDetach)
{
    // Exchange 1 is the probe and exchanges 2 and 3 are the 850's two block chunks. Each round
    // needs a new Attach because the round before it ended in a detach.
    for (int exchange = 1; exchange <= 3; ++exchange) {
        Attach();
        adapter.UnplugServo();
        // Ticks until ProbeAlternate is 0, so the next tick sends the short probe that an 850
        // answers.
        while (state.ProbeAlternate != 0)
            Tick();
        adapter.PlugServo(850);
        adapter.InjectFault(Fault::Unplug, exchange);
        Tick();
        adapter.ProcessEvents();
        EXPECT_EQ(state.HidDevice, nullptr) << exchange;
        EXPECT_EQ(log.Lines().back(), "Adapter remove!") << exchange;
        EXPECT_THAT(decoded, IsEmpty()) << exchange;
        // Only an unplug at the probe leaves PollBusy set; an unplug during a block read does not.
        EXPECT_EQ(state.PollBusy, exchange == 1) << "a failed probe leaves the poll busy";
    }
}

// Every family gets garbage at each of its first four exchanges, with unplugs and replugs in
// between. At the end the poll is free, the adapter ready, and the name no longer than the eight
// bytes ServoNameText reads.
TEST_F(DetectionTest, GarbageAnswersNeverBreakThePoll)
{
    Attach();
    for (int family : {850, 851, 855, 438, 760}) {
        adapter.PlugServo(family);
        for (int exchange = 1; exchange <= 4; ++exchange) {
            adapter.InjectFault(Fault::Garbage, exchange);
            Tick(2);
            adapter.UnplugServo();
            Tick(2);
            adapter.PlugServo(family);
        }
    }
    Tick(2);
    EXPECT_FALSE(state.PollBusy);
    EXPECT_TRUE(state.AdapterReady);
    EXPECT_LE(state.ServoName.size(), 8u);
}

TEST_F(DetectionTest, AClaimThatFailsSaysWhyInOneLine)
{
    struct Case {
        ClaimError error;
        Lines log;
    };
    // A permission error logs its fixed line, and an open failure appends the adapter's reason.
    // Each round unplugs at the end, so the next one starts with no adapter.
    const Case cases[] = {
        {ClaimError::PermissionDenied, {"V24.05", std::string(kPermissionDeniedLine)}},
        {ClaimError::OpenFailed, {"V24.05", std::string(kOpenFailedLine) + "simulated claim failure"}},
    };
    for (const Case& c : cases) {
        log.ClearLog();
        log.AppendLog("V24.05");
        adapter.SetClaimError(c.error);
        adapter.PlugAdapter();
        adapter.ProcessEvents();
        EXPECT_EQ(log.Lines(), c.log);
        EXPECT_EQ(state.HidDevice, nullptr);
        EXPECT_FALSE(tmr1.IsRunning());
        adapter.UnplugAdapter();
    }
}

TEST_F(DetectionTest, AFailedIdentificationReadIsNotedWithItsReason)
{
    NoteBook notes;
    detection.SetNotes(notes);
    adapter.PlugServo(850);
    Attach();
    adapter.InjectFault(Fault::ReadFails, 2);  // the probe passes, the identification read fails
    Tick();
    EXPECT_EQ(LogSinceAttach(), Lines{"Servo plug-in!"});
    EXPECT_EQ(notes.lines, (Lines{"Reading the servo's identification failed: Reading the answer failed: Simulated read failure"}));
    EXPECT_TRUE(decoded.empty());
}

TEST_F(DetectionTest, FormDestroyReleasesTheAdapter)
{
    Attach();
    detection.FormDestroy();
    EXPECT_EQ(state.HidDevice, nullptr);
    EXPECT_FALSE(state.AdapterReady);
    EXPECT_FALSE(tmr1.IsRunning());
    // Claim hands each present adapter out only once, so getting a device here shows FormDestroy
    // gave the adapter back.
    EXPECT_NE(adapter.Claim(kAdapterVendorId, kAdapterProductId).device, nullptr);
}

}  // namespace
}  // namespace servoprog::link
