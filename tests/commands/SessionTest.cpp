/*
 * Exercises a Session run over the simulated adapter and a virtual clock, with the poll ticked by
 * hand instead of by an event loop. The SimulatedSession fixture owns the clock, memory log and
 * scripted person that the session is given, and attaches them before starting it. Tests then tick
 * the poll and check log lines, link state, shell labels and editor values. A table checks how
 * settings values are read. The transport's handling of answers that arrive after the read limit
 * is driven by setting the adapter's latency or silencing it.
 */
#include <gtest/gtest.h>

#include <random>

#include "ScriptedPerson.h"
#include "commands/Session.h"
#include "core/Clock.h"
#include "core/StatusLog.h"
#include "link/sim/SimulateOption.h"
#include "link/sim/SimulatedAdapter.h"

namespace servoprog::commands {
namespace {

using Lines = std::vector<std::string>;

// A session over the simulator, built the way a command-line front end builds one: no Qt, a
// memory log, a scripted person, virtual time, and the poll ticked by hand.
struct SimulatedSession {
    // Members are built in declaration order before this body runs, so the clock, log and person
    // already exist when their addresses are handed out; the session, declared last, is destroyed
    // first.
    explicit SimulatedSession(int family)
    {
        SessionOptions options;
        options.clock = &clock;
        options.controller = link::MakeSimulatedController(clock, family);
        session = std::make_unique<Session>(std::move(options));
        // Log and person are attached before Start, so whatever Start and the first ProcessEvents
        // report has somewhere to go.
        session->Attach(log, person);
        session->Start();
        session->ProcessEvents();
    }

    VirtualClock clock;
    MemoryStatusLog log;
    testing::ScriptedPerson person;
    std::unique_ptr<Session> session;
};

TEST(SessionTest, ACommandLineFrontEndBuildsASessionInAFewLines)
{
    SimulatedSession s(850);
    ASSERT_TRUE(s.session->Link().AdapterReady);
    EXPECT_TRUE(s.session->tmr1().IsRunning());
    s.session->PollTick();
    // One poll tick is enough to log the adapter's product info and both plug-in lines in this
    // order.
    EXPECT_EQ(s.log.Lines(), (Lines{"Info:" + link::SimulatedAdapter::kDefaultProduct, "Adapter plug-in!", "Servo plug-in!"}));
    EXPECT_EQ(s.session->Link().ServoFamily, 850);
    EXPECT_EQ(s.session->Shell().Labels(EditorPage::Standard).name, "Servo Name: DS850");
    const auto& block = s.session->Simulator()->Servo()->Block();
    // The editor's angle value equals byte 4 of the simulated servo's block, which shows the block
    // read over the link reaches the editor.
    EXPECT_EQ(s.session->Editor().Position(params::ControlId::rztrAngle), block[4]);

    // Tearing down releases the HID device and stops tmr1.
    s.session->FormDestroy();
    EXPECT_EQ(s.session->Link().HidDevice, nullptr);
    EXPECT_FALSE(s.session->tmr1().IsRunning());
}

TEST(SessionTest, SettingsFileValuesReachTheSession)
{
    struct Case {
        const char* description;
        std::vector<std::pair<const char*, const char*>> values;
        int readTimeoutMs;
        std::uint8_t keyByte;
        // Number of entries ReadSessionSettings is expected to push into problems for this case.
        std::size_t problems;
    };
    // With no values set the defaults are 1000 ms and 0x6B. Each rejected value adds one problem
    // and keeps its default, so three bad values give three problems, and a timeout of "0" is
    // refused as out of range.
    const Case cases[] = {
        {"defaults", {}, 1000, 0x6B, 0},
        {"all set", {{"readTimeoutMs", "250"}, {"firmwareKeyByte", "a7"}}, 250, 0xA7, 0},
        {"malformed values keep their defaults",
            {{"readTimeoutMs", "soon"}, {"firmwareKeyByte", "123"}, {"bootExitPattern", "zz0000"}}, 1000, 0x6B, 3},
        {"out of range", {{"readTimeoutMs", "0"}}, 1000, 0x6B, 1},
    };
    for (const Case& c : cases) {
        Settings settings;
        for (const auto& [key, value] : c.values)
            settings.Set(key, value);
        std::vector<std::string> problems;
        const SessionSettings read = ReadSessionSettings(settings, problems);
        EXPECT_EQ(read.readTimeoutMs, c.readTimeoutMs) << c.description;
        EXPECT_EQ(read.boot.firmwareKeyByte, c.keyByte) << c.description;
        EXPECT_EQ(problems.size(), c.problems) << c.description;
    }
}

// Answers that come after the read time limit must never be taken for the answer to a later
// request: over many sessions with random latencies, every block shown is the servo's own.
TEST(SessionTest, LateAnswersNeverShowAWrongBlock)
{
    // A fixed seed makes the random latencies, and so any failing run, repeat each time the test
    // runs.
    std::mt19937 random(20261212);
    int identified = 0;
    for (int run = 0; run < 150; ++run) {
        // Runs cycle through four families by run % 4, so each family gets about 37 sessions.
        const int family = std::array{850, 851, 855, 438}[run % 4];
        SimulatedSession s(family);
        link::SimulatedAdapter& adapter = *s.session->Simulator();
        // The latency range runs from well under to well over the 1000 ms read limit, so a mix of
        // timely and late answers is produced.
        std::uniform_int_distribution<int> latency(0, 2600);
        for (int cycle = 0; cycle < 8 && s.session->Link().ServoFamily != family; ++cycle) {
            adapter.SetLatencyMs(latency(random));
            s.session->PollTick();
        }
        // Latency goes back to zero for a few more ticks so the session can settle on the servo it
        // has found.
        adapter.SetLatencyMs(0);
        for (int cycle = 0; cycle < 4 && !s.session->Link().ServoPresent; ++cycle)
            s.session->PollTick();
        const std::string& name = s.session->Link().ServoName;
        // A run may end without a name, and only names that do appear are checked, so the count
        // below keeps the test from passing with nothing checked.
        if (!name.empty()) {
            EXPECT_EQ(name, "DS" + std::to_string(family)) << "run " << run;
            ++identified;
        }
    }
    EXPECT_GT(identified, 0);
}

TEST(SessionTest, OneAnswerLateByMoreThanTheLimitIsDiscarded)
{
    SimulatedSession s(850);
    link::SimulatedAdapter& adapter = *s.session->Simulator();
    link::Transport& transport = s.session->Transport();
    std::array<std::uint8_t, 95> block{};
    // 1500 ms is over the 1000 ms default read limit, so the read gives up and leaves one answer
    // owed.
    adapter.SetLatencyMs(1500);
    EXPECT_FALSE(transport.ReadServoMemory(205, 0, block.data(), 8));
    EXPECT_EQ(transport.LastFailure().kind, link::FailureKind::NoAnswer);
    EXPECT_EQ(transport.OwedAnswers(), 1);
    // The owed answer, 500 ms from arriving, comes in before this 550 ms answer; it must be thrown
    // away, or offset 0 would be shown for offset 64.
    adapter.SetLatencyMs(550);
    ASSERT_TRUE(transport.ReadServoMemory(205, 64, block.data(), 8));
    EXPECT_EQ(std::string(block.begin(), block.begin() + 5), "DS850");
    EXPECT_EQ(transport.OwedAnswers(), 0);
}

TEST(SessionTest, AnAnswerThatNeverComesHoldsBackRequestsUntilItIsGivenUp)
{
    SimulatedSession s(850);
    link::SimulatedAdapter& adapter = *s.session->Simulator();
    link::Transport& transport = s.session->Transport();
    std::array<std::uint8_t, 8> bytes{};
    // A silent adapter never answers, so the owed answer can only be given up once the clock
    // passes kOwedAnswerHorizonMs.
    adapter.SetSilent(true);
    EXPECT_FALSE(transport.ReadServoMemory(205, 64, bytes.data(), 8));
    adapter.SetSilent(false);
    const int sentBefore = adapter.ExchangeCount();
    EXPECT_FALSE(transport.ReadServoMemory(205, 64, bytes.data(), 8));
    EXPECT_EQ(transport.LastFailure().kind, link::FailureKind::LateAnswers);
    EXPECT_EQ(adapter.ExchangeCount(), sentBefore) << "nothing sent while an answer is owed";
    // Advancing virtual time by the horizon makes the transport give up the owed answer and send
    // again.
    s.clock.Advance(link::kOwedAnswerHorizonMs);
    EXPECT_TRUE(transport.ReadServoMemory(205, 64, bytes.data(), 8));
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 5), "DS850");
}

}  // namespace
}  // namespace servoprog::commands
