/*
 * Clicks the program's buttons with the mouse over simulated servos in virtual time. One test runs
 * Read, Write and Default in turn on a 438; another shows that hidden pictures still run Read and
 * Write. Further tests cover Shift-Write asking for a raw dump, and Shift-Read with the typed
 * access word showing the tuning dialog without any exchange. The last runs a firmware update,
 * after which the poll timer finds the servo again.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QPlainTextEdit>
#include <QTest>


#include "../firmware/FirmwareTestSupport.h"
#include "ScriptedPerson.h"
#include "app/Artwork.h"
#include "app/LinkHost.h"
#include "app/Program.h"
#include "app/TForm1.h"
#include "core/TextLines.h"
#include "app/TForm3.h"
#include "commands/Session.h"
#include "link/sim/SimulatedAdapter.h"

namespace servoprog::app {
namespace {

// The whole program over a simulated adapter in virtual time; the buttons are clicked with the
// mouse, so Shift comes from the click itself.
class ServoButtonsTest : public ::testing::Test {
protected:
    std::unique_ptr<Program> Make(int family, Person* person = nullptr)
    {
        ProgramOptions options;
        options.simulateFamily = family;
        options.person = person;
        options.clock = &clock;
        auto program = std::make_unique<Program>(std::move(options));
        program->Start();
        program->Host().ProcessEvents();
        // At most two ticks, the short probe and then the long one, stopping once the servo is
        // present; with family 0 both ticks run.
        for (int tick = 0; tick < 2 && !program->Session().Link().ServoPresent; ++tick)
            program->Session().PollTick();
        return program;
    }

    static std::vector<std::string> Lines(Program& program) { return SplitLines(program.Form1().Log().LogText()); }

    static void Click(Program& program, Command command, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The modifiers travel with the click itself.
        QTest::mouseClick(program.Form1().Button(command), Qt::LeftButton, modifiers);
    }

    VirtualClock clock;
};

TEST_F(ServoButtonsTest, TheButtonsRunTheServoCommands)
{
    auto program = Make(438);
    link::SimulatedServo& servo = *program->Session().Simulator()->Servo();
    const params::EditorModel& editor = program->Session().Editor();
    struct Step {
        const char* description;
        Command command;
        std::function<void()> before;
        std::string line;
        std::function<bool()> done;
    };
    // The steps depend on their order: Write zeroes the servo's byte first, then expects the 150
    // that Read put into the editor.
    const Step steps[] = {
        {"Read shows the servo's angle", Command::Read, [&] { servo.Block()[9] = 150; }, "Success read parameter!",
            [&] { return editor.Position(params::ControlId::rztrAngle) == 150; }},
        {"Write gives it back to the servo", Command::Write, [&] { servo.Block()[9] = 0; }, "Success write parameter!",
            [&] { return servo.Block()[9] == 150; }},
        {"Default restores the factory block", Command::Default, {}, "Success to default!",
            [&] { return servo.Block() == link::SimulatedServo::FactoryBlock(438); }},
    };
    for (const Step& step : steps) {
        if (step.before)
            step.before();
        Click(*program, step.command);
        EXPECT_EQ(Lines(*program).back(), step.line) << step.description;
        EXPECT_TRUE(step.done()) << step.description;
    }
}

TEST_F(ServoButtonsTest, HiddenPicturesCarryTheReadAndWriteHandlers)
{
    auto program = Make(850);
    link::SimulatedServo& servo = *program->Session().Simulator()->Servo();
    servo.Block()[4] = 77;
    auto* imgRead = program->Form1().findChild<QAbstractButton*>(QStringLiteral("imgRead"));
    ASSERT_NE(imgRead, nullptr);
    EXPECT_FALSE(imgRead->isVisible());
    // The picture is hidden, yet clicking it still runs Read.
    imgRead->click();
    EXPECT_EQ(Lines(*program).back(), "Success read parameter!");
    EXPECT_EQ(program->Session().Editor().Position(params::ControlId::rztrAngle), 77);
    program->Form1().findChild<QAbstractButton*>(QStringLiteral("img5"))->click();
    EXPECT_EQ(Lines(*program).back(), "Success write parameter!");
    EXPECT_NE(program->Form1().findChild<QAbstractButton*>(QStringLiteral("imgUPF")), nullptr);
}

TEST_F(ServoButtonsTest, ShiftWriteAsksForARawDump)
{
    testing::ScriptedPerson person;
    person.shift = true;
    // Here Shift comes from the scripted person rather than from the click.
    auto program = Make(850, &person);
    Click(*program, Command::Write);
    const std::vector<std::string> lines = Lines(*program);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
        (std::vector<std::string>{"High Level Write Mode!", "Error 506:Can't write parameter!"}));
    // Shift-Write asks for a file with filter entry 3. No open answer is scripted, and the log
    // ends with error 506.
    EXPECT_EQ(person.openDialogs, (std::vector<std::pair<std::string, int>>{{std::string(kOpenFilter), 3}}));
}

TEST_F(ServoButtonsTest, ShiftReadWithTheAccessWordShowsTheTuningDialogBesideTheWindow)
{
    auto program = Make(0);
    // Family 0 with the adapter unplugged leaves no adapter, so an ordinary Read is refused.
    program->Session().Simulator()->UnplugAdapter();
    program->Host().ProcessEvents();
    TForm1& form = program->Form1();
    form.move(321, 123);
    auto* memo = form.findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
    QTest::keyClicks(memo, QStringLiteral(" tidal"));

    Click(*program, Command::Read);  // without Shift: an ordinary Read, refused without an adapter
    EXPECT_FALSE(program->Form3().isVisible());
    EXPECT_EQ(Lines(*program).back(), "Error 01:Please check connect of module!");

    const std::string logBefore = form.Log().LogText();
    const int exchangesBefore = program->Session().Simulator()->ExchangeCount();
    Click(*program, Command::Read, Qt::ShiftModifier);
    EXPECT_TRUE(program->Form3().isVisible());
    EXPECT_FALSE(program->Form3().isModal());
    EXPECT_EQ(program->Form3().pos(), form.pos() + QPoint(50, 50));
    EXPECT_EQ(form.Log().LogText(), logBefore);
    // Shift-Read shows Form3 without modality, 50 pixels right of and below the main window;
    // neither the log nor the adapter's exchange count changes.
    EXPECT_EQ(program->Session().Simulator()->ExchangeCount(), exchangesBefore);
}

TEST_F(ServoButtonsTest, UpfUpdatesTheFirmwareAndTheServoIsFoundAgain)
{
    firmware::testing::TempFolder folder;
    const auto lines = firmware::testing::ImageOfLines(20, "DS850");
    // A 20-line image is enciphered with the boot settings' key byte and offered as the next open
    // answer, with filter entry 2.
    const std::string image = folder.Write("servo.sfw",
        firmware::testing::Enciphered(firmware::testing::Joined(lines), link::BootSettings{}.firmwareKeyByte));
    testing::ScriptedPerson person;
    person.openAnswers.push_back(FileChoice{image, 2});
    auto program = Make(850, &person);
    link::SimulatedBootloader& bootloader = *program->Session().Simulator()->Bootloader();

    Click(*program, Command::Upf);
    EXPECT_EQ(Lines(*program).back(), "Success Update!");
    EXPECT_EQ(bootloader.Flash(), firmware::testing::DataOf(lines));
    // After the update the family is reset to 0 and the poll timer runs, so the next two ticks
    // probe the servo afresh.
    EXPECT_EQ(program->Session().Link().ServoFamily, 0);
    EXPECT_TRUE(program->Session().tmr1().IsRunning());
    for (int tick = 0; tick < 2; ++tick)  // the short and the long probe in turn
        program->Session().PollTick();
    EXPECT_EQ(program->Session().Link().ServoFamily, 850);
}

}  // namespace
}  // namespace servoprog::app
