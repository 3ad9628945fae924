/*
 * Runs the whole program over simulated adapters of several servo families. Adapter events and
 * poll ticks are delivered by hand, and pauses pass in virtual time. The tests check that a found
 * servo fills the editor and the labels from its block, and that family 855 switches to the
 * reduced page. They also check that family 438 needs a second, long probe, that closing the main
 * window also hides the simulator window, and that unplugging the adapter clears the window while
 * the session log file keeps every line.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QSlider>
#include <QStackedWidget>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "ScriptedPerson.h"
#include "app/Artwork.h"
#include "app/LinkHost.h"
#include "app/Program.h"
#include "app/SimulatorWindow.h"
#include "app/TForm1.h"
#include "core/TextLines.h"
#include "link/sim/SimulatedAdapter.h"
#include "commands/Session.h"

namespace servoprog::app {
namespace {

// The whole program over the simulated adapter, driven by hand: notifications and poll cycles are
// delivered directly, and the 25 ms pauses pass in virtual time.
class ProgramTest : public ::testing::Test {
protected:
    // Make starts the program and delivers the adapter's arrival but does not poll, so each test
    // decides when the servo is probed. An empty sessionLog passes an empty path.
    std::unique_ptr<Program> Make(std::optional<int> family, std::string sessionLog = {})
    {
        ProgramOptions options;
        options.simulateFamily = family;
        options.person = &person;
        options.clock = &clock;
        options.sessionLogPath = std::move(sessionLog);
        auto program = std::make_unique<Program>(std::move(options));
        program->Start();
        program->Host().ProcessEvents();
        return program;
    }

    template <typename T = QWidget>
    static T* Find(Program& program, const char* name)
    {
        return program.Form1().findChild<T*>(QString::fromLatin1(name));
    }

    // The log box split into lines, so tests can compare whole lines.
    static std::vector<std::string> Lines(Program& program) { return SplitLines(program.Form1().Log().LogText()); }

    VirtualClock clock;
    testing::ScriptedPerson person;
};

TEST_F(ProgramTest, PluggedServoFillsTheEditor)
{
    auto program = Make(850);
    EXPECT_TRUE(Find(*program, "imgConn")->isVisible());
    program->Session().PollTick();

    // For an 850, one tick is enough: the adapter's info line, then the adapter and servo plug-in
    // lines.
    EXPECT_EQ(Lines(*program),
        (std::vector<std::string>{"Info:Servo Programmer V1.2 (simulated)", "Adapter plug-in!", "Servo plug-in!"}));
    EXPECT_EQ(program->Session().Link().ServoFamily, 850);
    const std::vector<std::uint8_t>& block = program->Session().Simulator()->Servo()->Block();
    EXPECT_EQ(Find<QLabel>(*program, "cxlblServoName")->text(), QStringLiteral("Servo Name: DS850"));
    EXPECT_EQ(Find<QSlider>(*program, "rztrAngle")->value(), block[4]);
    EXPECT_EQ(Find<QLabel>(*program, "lbl2")->text(), QStringLiteral("Servo Angle: %1").arg(block[4]));
    // The check box mirrors bit 0x80 of byte 37.
    EXPECT_EQ(Find<QCheckBox>(*program, "ckOLpro")->isChecked(), (block[37] & 0x80) != 0);
    EXPECT_FALSE(program->Form1().Button(Command::Default)->isEnabled());
}

TEST_F(ProgramTest, ClosingTheMainWindowClosesTheSimulatorWindowToo)
{
    auto program = Make(850);
    ASSERT_NE(program->Simulator(), nullptr);
    ASSERT_TRUE(program->Simulator()->isVisible());
    program->Form1().Button(Command::Exit)->click();
    EXPECT_FALSE(program->Form1().isVisible());
    EXPECT_FALSE(program->Simulator()->isVisible()) << "no window is left to keep the program running";
}

TEST_F(ProgramTest, Family855ShowsTheReducedPage)
{
    auto program = Make(855);
    program->Session().PollTick();
    EXPECT_EQ(Find<QStackedWidget>(*program, "cxpgcntrl1")->currentWidget()->objectName(), QStringLiteral("cxtbsht4"));
    EXPECT_EQ(Find<QLabel>(*program, "cxlbl5")->text(), QStringLiteral("Servo Name: DS855"));
    const std::vector<std::uint8_t>& block = program->Session().Simulator()->Servo()->Block();
    EXPECT_EQ(Find<QSlider>(*program, "rztr3")->value(), block[18]);
}

TEST_F(ProgramTest, Family438IsFoundByTheLongProbe)
{
    auto program = Make(438);
    program->Session().PollTick();  // short probe: no answer from a 438
    // The second tick's long probe is the one that answers.
    program->Session().PollTick();
    EXPECT_EQ(program->Session().Link().ServoFamily, 438);
    EXPECT_EQ(Find<QLabel>(*program, "cxlblServoName")->text(), QStringLiteral("Servo Name: DS438"));
    EXPECT_FALSE(program->Form1().Button(Command::Upf)->isEnabled());
}

TEST_F(ProgramTest, UnpluggingTheAdapterResetsTheWindowAndTheSessionLogKeepsEverything)
{
    char dir[] = "/tmp/servoprog-program-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/session.log";
    {
        // The program lives only inside the braces, so the log file is read after the program is
        // destroyed.
        auto program = Make(851, path);
        program->Session().PollTick();
        program->Session().Simulator()->UnplugAdapter();
        program->Host().ProcessEvents();
        EXPECT_TRUE(Find(*program, "imgNoConn")->isVisible());
        EXPECT_EQ(Find<QLabel>(*program, "cxlblServoName")->text(), QStringLiteral("Servo Name: "));
        EXPECT_EQ(Lines(*program).back(), "Adapter remove!");
        // After the unplug the window is cleared, but the link still reports the last family.
        EXPECT_EQ(program->Session().Link().ServoFamily, 851);
    }
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    // Each line is searched with two leading spaces and a newline, so each must end a line of the
    // file.
    for (const char* line : {"  V24.05\n", "  Adapter plug-in!\n", "  Servo plug-in!\n", "  Adapter remove!\n"})
        EXPECT_NE(text.str().find(line), std::string::npos) << line;
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace servoprog::app
