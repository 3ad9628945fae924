/*
 * Tests LinkHost driving a command session over a simulated adapter, the parsing of the --simulate
 * value, and the SimulatorWindow controls that change the simulated hardware. MakeHost builds the
 * session from a virtual clock, a simulated controller for the given family and a Qt poll timer.
 * It attaches a memory log and a scripted person, and swaps the detection decoder for one that
 * records each decoded family. The LinkHost gets a dispatcher that counts each handler and runs it
 * at once. The tests then drive events through Start, ProcessEvents, direct timer ticks or window
 * clicks.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "ScriptedPerson.h"
#include "app/LinkHost.h"
#include "app/SimulatorWindow.h"
#include "core/Clock.h"
#include "core/ShellState.h"
#include "core/StatusLog.h"
#include "link/sim/SimulateOption.h"

namespace servoprog::app {
namespace {

using Lines = std::vector<std::string>;

// Looks for an exact match anywhere in the log, not only the last line.
bool LogHas(const MemoryStatusLog& log, const std::string& line)
{
    return std::find(log.Lines().begin(), log.Lines().end(), line) != log.Lines().end();
}

class LinkHostTest : public ::testing::Test {
protected:
    void MakeHost(int family)
    {
        commands::SessionOptions options;
        options.clock = &clock;
        auto controller = link::MakeSimulatedController(clock, family);
        // The raw pointer is taken before the controller is moved into the options, because the
        // unique_ptr is empty after the move.
        simulator = controller.get();
        options.controller = std::move(controller);
        options.makePollTimer = [](std::function<void()> tick) { return std::make_unique<QtPollTimer>(std::move(tick)); };
        session = std::make_unique<commands::Session>(std::move(options));
        session->Attach(log, person);
        session->Detection().SetDecoder(
            [this](int decodedFamily, std::span<const std::uint8_t>) { decoded.push_back(decodedFamily); });
        // The dispatcher runs each handler at once on the calling thread and counts it, so tests
        // can check that handlers went through it.
        host = std::make_unique<LinkHost>(*session, [this](const std::function<void()>& handler) {
            ++handlers;
            handler();
        });
    }

    VirtualClock clock;
    MemoryStatusLog log;
    servoprog::testing::ScriptedPerson person;
    link::SimulatedAdapter* simulator = nullptr;
    std::unique_ptr<commands::Session> session;
    std::unique_ptr<LinkHost> host;
    std::vector<int> decoded;
    int handlers = 0;
};

// Start alone does not open the adapter: the device stays null until Qt's event loop delivers the
// arrival. QTest::qWaitFor spins that loop until the adapter is ready.
TEST_F(LinkHostTest, AdapterPresentAtStartArrivesOnceTheEventLoopRuns)
{
    MakeHost(850);
    host->Start();
    EXPECT_EQ(session->Link().HidDevice, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([this] { return session->Link().AdapterReady; }));
    EXPECT_EQ(log.Lines(), (Lines{"Info:" + link::SimulatedAdapter::kDefaultProduct, "Adapter plug-in!"}));
    EXPECT_TRUE(session->tmr1().IsRunning());
    EXPECT_GT(handlers, 0);

    // The 300 ms timer runs the poll, which finds the servo.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !decoded.empty(); }, 5000));
    EXPECT_EQ(decoded, std::vector<int>{850});
    EXPECT_TRUE(LogHas(log, "Servo plug-in!"));
}

TEST_F(LinkHostTest, SessionReleasesTheAdapter)
{
    MakeHost(0);
    host->Start();
    host->ProcessEvents();
    ASSERT_NE(session->Link().HidDevice, nullptr);
    // FormDestroy must drop the device and stop tmr1. Claiming the adapter again then succeeds,
    // which shows the session let it go.
    session->FormDestroy();
    EXPECT_EQ(session->Link().HidDevice, nullptr);
    EXPECT_FALSE(session->tmr1().IsRunning());
    EXPECT_NE(simulator->Claim(link::kAdapterVendorId, link::kAdapterProductId).device, nullptr);
}

TEST(SimulateValueTest, AcceptsTheFamiliesAndNone)
{
    struct Case {
        const char* value;
        std::optional<int> family;
    };
    // Only the five listed families and lowercase "none" (mapped to 0) are accepted. Whitespace,
    // trailing characters, a letter O in place of a zero, uppercase NONE, "0" and the empty string
    // are all rejected. The error text is empty exactly when a family is returned.
    const Case cases[] = {{"438", 438}, {"760", 760}, {"850", 850}, {"851", 851}, {"855", 855}, {"none", 0},
        {"", std::nullopt}, {"852", std::nullopt}, {"85O", std::nullopt}, {" 850", std::nullopt},
        {"850x", std::nullopt}, {"NONE", std::nullopt}, {"0", std::nullopt}};
    for (const Case& c : cases) {
        QString error;
        EXPECT_EQ(ParseSimulateValue(QString::fromLatin1(c.value), error), c.family) << c.value;
        EXPECT_EQ(error.isEmpty(), c.family.has_value()) << c.value;
    }
    QString error;
    ParseSimulateValue(QStringLiteral("9000"), error);
    EXPECT_EQ(error, QStringLiteral("--simulate takes a servo family (438, 760, 850, 851, 855) or none, not \"9000\""));
}

TEST_F(LinkHostTest, SimulatorWindowPlugsAndUnplugs)
{
    // Family 0 starts the simulator with no servo, as the first label text shows.
    MakeHost(0);
    host->Start();
    host->ProcessEvents();
    int changes = 0;
    // The window's change callback pumps the host's events so each click reaches the session at
    // once. The count is expected to be four, one per button click below.
    SimulatorWindow window(*simulator, [this, &changes] {
        ++changes;
        host->ProcessEvents();
    });
    auto* label = window.findChild<QLabel*>(QStringLiteral("state"));
    auto click = [&window](const char* name) { window.findChild<QPushButton*>(QString::fromLatin1(name))->click(); };
    EXPECT_EQ(label->text(), QStringLiteral("Adapter: plugged in, servo: none"));

    window.findChild<QComboBox*>(QStringLiteral("family"))->setCurrentText(QStringLiteral("851"));
    click("plugServo");
    EXPECT_EQ(label->text(), QStringLiteral("Adapter: plugged in, servo: 851"));
    // The poll is run by calling tmr1Timer directly instead of waiting on the 300 ms timer.
    session->Detection().tmr1Timer();
    EXPECT_EQ(session->Link().ServoFamily, 851);

    click("unplugAdapter");
    EXPECT_EQ(session->Link().HidDevice, nullptr);
    EXPECT_EQ(log.Lines().back(), "Adapter remove!");

    // The adapter is plugged back in unconfigured. Byte 0 of its configuration must be 19
    // afterwards, which shows the session's attach wrote the configuration.
    window.findChild<QCheckBox*>(QStringLiteral("configured"))->setChecked(false);
    click("plugAdapter");
    EXPECT_TRUE(session->Link().AdapterReady);
    EXPECT_EQ(simulator->Configuration()[0], 19) << "configured by the attach";

    click("unplugServo");
    EXPECT_EQ(simulator->Servo(), nullptr);
    EXPECT_EQ(changes, 4);
}

TEST_F(LinkHostTest, SimulatorWindowDeniesAccessAndInjectsFaults)
{
    MakeHost(850);
    host->Start();
    SimulatorWindow window(*simulator, [this] { host->ProcessEvents(); });
    auto click = [&window](const char* name) { window.findChild<QPushButton*>(QString::fromLatin1(name))->click(); };

    // Checking denyAccess and pumping events must leave the link without a device and log only the
    // permission-denied line.
    window.findChild<QCheckBox*>(QStringLiteral("denyAccess"))->setChecked(true);
    host->ProcessEvents();
    EXPECT_EQ(session->Link().HidDevice, nullptr);
    EXPECT_EQ(log.Lines(), Lines{std::string(link::kPermissionDeniedLine)});

    window.findChild<QCheckBox*>(QStringLiteral("denyAccess"))->setChecked(false);
    click("unplugAdapter");
    click("plugAdapter");
    ASSERT_TRUE(session->Link().AdapterReady);
    // A read timeout is injected before a direct poll tick. The poll stays marked busy and no
    // servo family is recorded.
    window.findChild<QComboBox*>(QStringLiteral("fault"))->setCurrentText(QStringLiteral("Read times out"));
    click("injectFault");
    session->Detection().tmr1Timer();
    EXPECT_TRUE(session->Link().PollBusy);
    EXPECT_EQ(session->Link().ServoFamily, 0);
}

}  // namespace
}  // namespace servoprog::app
