/*
 * Drives the TForm1 main window through its accessors and synthetic Qt input. It checks the
 * window's fixed layout, how it mirrors a ShellState, how commands run and fail, and how the log,
 * the web link, the window drag and the destroy hook behave. Each TEST_F gets a fresh fixture
 * whose SetUp builds the window over a scripted person and records each URL the window asks to
 * open, so no browser starts. Two free-standing tests cover the session log file and the
 * conversion of a filter list into Qt name filters. Because widgets are shown and the event loop
 * is entered, a QApplication must exist while these tests run.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

#include "ScriptedPerson.h"
#include "app/Artwork.h"
#include "app/QtPerson.h"
#include "app/TForm1.h"

namespace servoprog::app {
namespace {

class TForm1Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Error boxes go to the fixture's scripted person, so a test can read person.errors after
        // a failing command.
        options.person = &person;
        options.homePage = QUrl(QStringLiteral("https://servoprog.example.org/"));
        // The window never opens an address itself; each URL it asks for lands in opened, which
        // the web link test reads.
        options.openUrl = [this](const QUrl& url) { opened.push_back(url); };
        form = std::make_unique<TForm1>(shell, options);
        // The window is shown because QWidget::isVisible reports false for every child of a hidden
        // window, which would make the indicator checks meaningless.
        form->show();
    }

    template <typename T = QWidget>
    T* Find(const char* name) const
    {
        // findChild searches all descendants by object name and returns nullptr when none matches;
        // T defaults to QWidget for checks that need only geometry or visibility.
        return form->findChild<T*>(QString::fromLatin1(name));
    }

    ShellState shell;
    testing::ScriptedPerson person;
    std::vector<QUrl> opened;
    TForm1Options options;
    // Members are destroyed in reverse order, so the window goes before the options, person and
    // shell it was built with.
    std::unique_ptr<TForm1> form;
};

TEST_F(TForm1Test, StartsWithVersionLineNoAdapterIndicatorAndFixedBorderlessWindow)
{
    // A new window's log holds only the version line, with no trailing newline.
    EXPECT_EQ(form->Log().LogText(), "V24.05");
    EXPECT_TRUE(Find("imgNoConn")->isVisible());
    EXPECT_FALSE(Find("imgConn")->isVisible());
    EXPECT_EQ(Find("imgNoConn")->geometry(), QRect(16, 378, 24, 24));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Program Software"));
    EXPECT_TRUE(form->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(form->size(), QSize(752, 657));
    // Equal minimum and maximum sizes mean the window cannot be resized.
    EXPECT_EQ(form->minimumSize(), form->maximumSize());
    EXPECT_EQ(Find("Memo1")->geometry(), QRect(38, 109, 690, 124));
    // Memo1 is a child of the header picture img1, so its geometry above is relative to img1, not
    // to the window.
    EXPECT_EQ(Find("Memo1")->parentWidget()->objectName(), QStringLiteral("img1"));
    EXPECT_EQ(Find<QLabel>("cxlblServoName")->text(), QStringLiteral("Servo Name: "));
    EXPECT_EQ(Find<QLabel>("cxlbl6")->text(), QStringLiteral("Manufacture: "));
    EXPECT_EQ(Find<QLabel>("cxlblFirm")->text(), QStringLiteral("Firmware: "));
    // The window starts on the standard page cxtbsht1.
    EXPECT_EQ(Find<QStackedWidget>("cxpgcntrl1")->currentWidget()->objectName(), QStringLiteral("cxtbsht1"));
}

TEST_F(TForm1Test, CommandColumnStandsUnderRead)
{
    // The tops step by 48 from Read at 20, so Exit, the seventh button, sits at 20 + 6 * 48 = 308.
    const int expectedTops[] = {20, 68, 116, 164, 212, 260, 308};
    const char* captions[] = {"Read", "Write", "Open", "Save", "UPF", "Default", "Exit"};
    for (int k = 0; k < 7; ++k) {
        // The cast relies on Command numbering Read to Exit as 0 to 6, in the same order as
        // captions.
        auto* button = form->Button(static_cast<Command>(k));
        EXPECT_EQ(button->geometry(), QRect(5, expectedTops[k], 87, 31)) << captions[k];
        EXPECT_EQ(button->text(), QString::fromLatin1(captions[k]));
    }
}

TEST_F(TForm1Test, CommandColumnFollowsAnotherReadGeometry)
{
    // Read gets a new place and size; the other six must follow it once LayoutCommandColumn runs.
    form->Button(Command::Read)->setGeometry(9, 30, 70, 40);
    form->LayoutCommandColumn();
    for (int k = 1; k < 7; ++k)
        EXPECT_EQ(form->Button(static_cast<Command>(k))->geometry(), QRect(9, 30 + k * 57, 70, 40)) << k;
}

TEST_F(TForm1Test, IndicatorFollowsConnectionAndLivesOnTheStandardPage)
{
    // ShowConnected(true) swaps the two indicators, and the connected picture takes the same x of
    // 16.
    form->ShowConnected(true);
    EXPECT_TRUE(Find("imgConn")->isVisible());
    EXPECT_FALSE(Find("imgNoConn")->isVisible());
    EXPECT_EQ(Find("imgConn")->x(), 16);

    // Both indicators belong to the standard page, so showing the reduced page hides them, as long
    // as the pictures have not been moved.
    shell.ShowPage(EditorPage::Reduced);
    EXPECT_EQ(Find<QStackedWidget>("cxpgcntrl1")->currentWidget()->objectName(), QStringLiteral("cxtbsht4"));
    EXPECT_FALSE(Find("imgConn")->isVisible());
    EXPECT_FALSE(Find("imgNoConn")->isVisible());

    shell.ShowPage(EditorPage::Standard);
    EXPECT_TRUE(Find("imgConn")->isVisible());
}

TEST_F(TForm1Test, PicturesMoveToThePageOfTheFamilyKeepingTheirPlace)
{
    // MovePictures reparents the pictures to the reduced page without changing their geometry, as
    // img8's unchanged rectangle shows.
    shell.MovePictures(EditorPage::Reduced);
    shell.ShowPage(EditorPage::Reduced);
    EXPECT_EQ(Find("imgNoConn")->parentWidget()->objectName(), QStringLiteral("cxtbsht4"));
    EXPECT_EQ(Find("img8")->parentWidget()->objectName(), QStringLiteral("cxtbsht4"));
    EXPECT_EQ(Find("img8")->geometry(), QRect(536, 352, 209, 49));
    // ShowConnected was never called, so the moved indicator still shows no connection.
    EXPECT_TRUE(Find("imgNoConn")->isVisible());
    EXPECT_FALSE(Find("imgConn")->isVisible());
}

TEST_F(TForm1Test, LabelsAndButtonsMirrorTheShell)
{
    // Each shell setter reaches the labels and buttons at once, with no refresh call between the
    // setter and the checks.
    shell.SetServoName(EditorPage::Standard, "DS 850");
    shell.SetFirmware(EditorPage::Reduced, "V011305");
    shell.SetUpfEnabled(false);
    shell.SetDefaultEnabled(false);
    EXPECT_EQ(Find<QLabel>("cxlblServoName")->text(), QStringLiteral("Servo Name: DS 850"));
    // Firmware set for the reduced page shows in cxlbl7, while the standard page's firmware label
    // is cxlblFirm.
    EXPECT_EQ(Find<QLabel>("cxlbl7")->text(), QStringLiteral("Firmware: V011305"));
    EXPECT_FALSE(form->Button(Command::Upf)->isEnabled());
    EXPECT_FALSE(form->Button(Command::Default)->isEnabled());
    // ResetLabels brings every label back to its caption with an empty value.
    shell.ResetLabels();
    EXPECT_EQ(Find<QLabel>("cxlblServoName")->text(), QStringLiteral("Servo Name: "));
}

TEST_F(TForm1Test, ExitEndsTheProgram)
{
    // Exit closes the main window, which ends the event loop; the guard ends a hung loop with 99.
    QTimer::singleShot(0, form.get(), [this] { QTest::mouseClick(form->Button(Command::Exit), Qt::LeftButton); });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(99); });
    guard.start(5000);
    // The singleShot click runs inside the loop that exec starts. A result of 0 means closing the
    // window ended the loop, not the guard. The guard is a local timer, so it cannot fire after
    // this test.
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(form->isVisible());
}

TEST_F(TForm1Test, ErrorInAHandlerReachesTheErrorBoxAndTheProgramGoesOn)
{
    int reads = 0;
    // The Write handler throws. The window must catch the exception and pass its message to the
    // person's error box instead of letting it leave the Qt event handler.
    form->SetCommand(Command::Write, [] { throw std::runtime_error("'12x' is not a valid floating point value"); });
    form->SetCommand(Command::Read, [&] { ++reads; });
    QTest::mouseClick(form->Button(Command::Write), Qt::LeftButton);
    // ASSERT stops the test here, so errors[0] is never read from an empty vector.
    ASSERT_EQ(person.errors.size(), 1u);
    EXPECT_EQ(person.errors[0], "'12x' is not a valid floating point value");
    // A later command still runs, which shows that a failing handler leaves command dispatch
    // working.
    QTest::mouseClick(form->Button(Command::Read), Qt::LeftButton);
    EXPECT_EQ(reads, 1);
    EXPECT_TRUE(form->isVisible());
}

TEST_F(TForm1Test, ShiftStateComesFromTheClickThatStartedTheCommand)
{
    // The window's own person knows the click's modifiers, also for synthetic input.
    TForm1Options own;
    // This second window is built over the same shell with default options, so it has no scripted
    // person and uses its own.
    TForm1 window(shell, own);
    window.show();
    std::vector<bool> shifts;
    // The handler asks for ShiftHeld while it runs, so each entry records the modifiers of the
    // click that triggered that run.
    window.SetCommand(Command::Read, [&] { shifts.push_back(window.person().ShiftHeld()); });
    QTest::mouseClick(window.Button(Command::Read), Qt::LeftButton, Qt::ShiftModifier);
    QTest::mouseClick(window.Button(Command::Read), Qt::LeftButton);
    QTest::mouseClick(window.Button(Command::Read), Qt::LeftButton, Qt::ShiftModifier);
    window.Button(Command::Read)->click();  // from code: no Shift left over from the last click
    // The fourth entry is false even though the click before it held Shift, because a click from
    // code carries no modifiers.
    EXPECT_EQ(shifts, (std::vector<bool>{true, false, true, false}));
}

TEST_F(TForm1Test, LogTextIncludesWhatThePersonTyped)
{
    auto* memo = Find<QPlainTextEdit>("Memo1");
    form->Log().AppendLog("Adapter plug-in!");
    memo->moveCursor(QTextCursor::End);
    // LogText reads what the memo shows, so text typed after the last line joins that line; lines
    // are joined with "\n" and there is no trailing newline.
    QTest::keyClicks(memo, QStringLiteral(" tidal"));
    EXPECT_EQ(form->Log().LogText(), "V24.05\nAdapter plug-in! tidal");
    form->Log().AppendLog("Progress 10%");
    // DropLastLogLine removes only the newest line, so "Progress 10%" is replaced by "Progress
    // 20%" and the typed text stays.
    form->Log().DropLastLogLine();
    form->Log().AppendLog("Progress 20%");
    EXPECT_EQ(form->Log().LogText(), "V24.05\nAdapter plug-in! tidal\nProgress 20%");
    // ClearLog empties the log completely, the version line included.
    form->Log().ClearLog();
    EXPECT_EQ(form->Log().LogText(), "");
}

TEST_F(TForm1Test, WebLinkOpensTheConfiguredAddress)
{
    // img8 works as a link: a click opens options.homePage through openUrl, exactly once.
    QTest::mouseClick(Find("img8"), Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl(QStringLiteral("https://servoprog.example.org/")));
}

TEST_F(TForm1Test, PressingTheHeaderMovesTheWindowWithoutAWindowManager)
{
    QWidget* header = Find("img1");
    const QPoint start = form->pos();
    // The press is at (100, 40) inside the header. The move is 30 right and 20 down in global
    // coordinates, so the window must end 30 right and 20 down of where it started.
    const QPointF local(100, 40);
    QMouseEvent press(QEvent::MouseButtonPress, local, header->mapToGlobal(local), Qt::LeftButton, Qt::LeftButton,
        Qt::NoModifier);
    // sendEvent delivers each event directly to the header, so no real pointer or window manager
    // takes part.
    QApplication::sendEvent(header, &press);
    const QPointF target = header->mapToGlobal(local) + QPointF(30, 20);
    QMouseEvent drag(QEvent::MouseMove, local + QPointF(30, 20), target, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(header, &drag);
    QMouseEvent release(
        QEvent::MouseButtonRelease, local, target, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(header, &release);
    // The release changes nothing more: the position comes from the press and the move alone.
    EXPECT_EQ(form->pos(), start + QPoint(30, 20));
}

TEST_F(TForm1Test, DestroyingTheWindowRunsTheReleaseHook)
{
    int released = 0;
    // The hook captures released by reference, which stays valid because the window is destroyed
    // inside this test.
    form->SetOnDestroy([&] { ++released; });
    form.reset();
    // Resetting the unique_ptr destroys the window, and the hook runs exactly once; the fixture
    // then has no window left to destroy.
    EXPECT_EQ(released, 1);
}

TEST(SessionLog, WindowCopiesLogLinesToTheFile)
{
    char dir[] = "/tmp/servoprog-form-XXXXXX";
    // mkdtemp replaces the XXXXXX in dir with the name of the directory it creates, and returns
    // nullptr when it fails.
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/session.log";
    {
        // The inner scope destroys form, options, shell and then file, in that order, before the
        // file is read back.
        SessionLogFile file(path);
        ShellState shell;
        TForm1Options options;
        options.sessionLog = &file;
        TForm1 form(shell, options);
        form.Log().AppendLog("Adapter plug-in!");
        form.Log().ClearLog();
    }
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    // Each log line appears in the file followed by "\n" and preceded by two spaces, whatever
    // comes before them.
    EXPECT_NE(text.str().find("  V24.05\n"), std::string::npos);
    // The line is still in the file after ClearLog, so clearing the window's log does not remove
    // what was already copied.
    EXPECT_NE(text.str().find("  Adapter plug-in!\n"), std::string::npos);
    std::filesystem::remove_all(dir);
}

TEST(QtNameFilters, TurnsTheFilterListIntoQtFilters)
{
    // Each description and pattern pair in the '|'-separated list becomes one Qt filter. A
    // description that already ends in its pattern in parentheses stays as it is, while
    // "Images|*.png" gains " (*.png)".
    EXPECT_EQ(QtNameFilters(kOpenFilter),
        (QStringList{QStringLiteral("Servo config file(*.svo)"), QStringLiteral("Servo firewire file(*.sfw)"),
            QStringLiteral("Servo config file(*.svc)")}));
    EXPECT_EQ(QtNameFilters("Images|*.png"), QStringList{QStringLiteral("Images (*.png)")});
}

}  // namespace
}  // namespace servoprog::app
