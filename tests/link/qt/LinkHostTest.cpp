#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "app/LinkHost.h"
#include "app/SimulatorWindow.h"
#include "core/Clock.h"
#include "core/ShellState.h"
#include "core/StatusLog.h"
#include "link/sim/SimulateOption.h"

namespace servoprog::app {
namespace {

using Lines = std::vector<std::string>;

bool LogHas(const MemoryStatusLog& log, const std::string& line)
{
    return std::find(log.Lines().begin(), log.Lines().end(), line) != log.Lines().end();
}

class LinkHostTest : public ::testing::Test {
protected:
    void MakeHost(int family)
    {
        auto controller = link::MakeSimulatedController(clock, family);
        simulator = controller.get();
        host = std::make_unique<LinkHost>(std::move(controller), state, transport, clock, log, shell);
        host->SetDecoder([this](int decodedFamily, const std::uint8_t*) { decoded.push_back(decodedFamily); });
    }

    VirtualClock clock;
    MemoryStatusLog log;
    ShellState shell;
    link::LinkState state;
    link::Transport transport{state, clock};
    link::SimulatedAdapter* simulator = nullptr;
    std::unique_ptr<LinkHost> host;
    std::vector<int> decoded;
};

TEST_F(LinkHostTest, AdapterPresentAtStartArrivesOnceTheEventLoopRuns)
{
    MakeHost(850);
    int handlers = 0;
    host->SetHandlerRunner([&handlers](const std::function<void()>& handler) {
        ++handlers;
        handler();
    });
    host->Start();
    EXPECT_EQ(state.HidDevice, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([this] { return state.AdapterReady; }));
    EXPECT_EQ(log.Lines(), (Lines{"Info:" + link::SimulatedAdapter::kDefaultProduct, "Adapter plug-in!"}));
    EXPECT_TRUE(host->tmr1().IsRunning());
    EXPECT_GT(handlers, 0);

    // The 300 ms timer runs the poll, which finds the servo.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !decoded.empty(); }, 5000));
    EXPECT_EQ(decoded, std::vector<int>{850});
    EXPECT_TRUE(LogHas(log, "Servo plug-in!"));
}

TEST_F(LinkHostTest, FormDestroyReleasesTheAdapter)
{
    MakeHost(0);
    host->Start();
    host->ProcessEvents();
    ASSERT_NE(state.HidDevice, nullptr);
    host->FormDestroy();
    EXPECT_EQ(state.HidDevice, nullptr);
    EXPECT_FALSE(host->tmr1().IsRunning());
    EXPECT_NE(simulator->Claim(link::kAdapterVendorId, link::kAdapterProductId).device, nullptr);
}

TEST(SimulateValueTest, AcceptsTheFamiliesAndNone)
{
    struct Case {
        const char* value;
        std::optional<int> family;
    };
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
    MakeHost(0);
    host->Start();
    host->ProcessEvents();
    int changes = 0;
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
    host->Detection().tmr1Timer();
    EXPECT_EQ(state.ServoFamily, 851);

    click("unplugAdapter");
    EXPECT_EQ(state.HidDevice, nullptr);
    EXPECT_EQ(log.Lines().back(), "Adapter remove!");

    window.findChild<QCheckBox*>(QStringLiteral("configured"))->setChecked(false);
    click("plugAdapter");
    EXPECT_TRUE(state.AdapterReady);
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

    window.findChild<QCheckBox*>(QStringLiteral("denyAccess"))->setChecked(true);
    host->ProcessEvents();
    EXPECT_EQ(state.HidDevice, nullptr);
    EXPECT_EQ(log.Lines(), Lines{std::string(link::kPermissionDeniedLine)});

    window.findChild<QCheckBox*>(QStringLiteral("denyAccess"))->setChecked(false);
    click("unplugAdapter");
    click("plugAdapter");
    ASSERT_TRUE(state.AdapterReady);
    window.findChild<QComboBox*>(QStringLiteral("fault"))->setCurrentText(QStringLiteral("Read times out"));
    click("injectFault");
    host->Detection().tmr1Timer();
    EXPECT_TRUE(state.PollBusy);
    EXPECT_EQ(state.ServoFamily, 0);
}

}  // namespace
}  // namespace servoprog::app
