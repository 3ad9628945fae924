/*
 * Drives the Qt program over a simulated family-851 servo with a scripted person who answers the
 * file dialogs. The first test checks that Save writes the servo's block to a file and Open loads
 * it back into the editor. It also checks that Shift, together with a word typed at the end of the
 * log box, changes the family without asking for a file, and that opening a missing file reports
 * the system's error. The second test checks that QtPerson opens its dialogs in the folder of the
 * file chosen last, and that this folder survives in the settings file alongside the other
 * settings.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QPlainTextEdit>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "ScriptedPerson.h"
#include "app/Artwork.h"
#include "app/LinkHost.h"
#include "app/Program.h"
#include "app/QtPerson.h"
#include "app/TForm1.h"
#include "core/Settings.h"

namespace servoprog::app {
namespace {

namespace fs = std::filesystem;

// mkdtemp replaces the XXXXXX in place to make a fresh folder. If it fails, path_ stays empty; the
// destructor removes the whole tree.
class TempFolder {
public:
    TempFolder()
    {
        char pattern[] = "/tmp/servoprog-buttons-XXXXXX";
        if (::mkdtemp(pattern))
            path_ = fs::canonical(pattern);
    }
    ~TempFolder() { fs::remove_all(path_); }
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

// Reads the whole file as bytes; a file that cannot be opened gives an empty vector.
std::vector<std::uint8_t> ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(FileButtonsTest, OpenAndSaveButtonsRunTheFileCommands)
{
    TempFolder folder;
    const std::string file = (folder.Path() / "servo.svo").string();
    VirtualClock clock;
    testing::ScriptedPerson person;
    ProgramOptions options;
    options.simulateFamily = 851;
    options.person = &person;
    options.clock = &clock;
    Program program(std::move(options));
    program.Start();
    // ProcessEvents delivers the adapter's arrival and one PollTick lets the session find the
    // servo, so the family is 851 before any button is clicked.
    program.Host().ProcessEvents();
    program.Session().PollTick();
    ASSERT_EQ(program.Session().Link().ServoFamily, 851);
    auto* angle = program.Form1().findChild<QSlider*>(QStringLiteral("rztrAngle"));
    const int servoAngle = angle->value();

    // The scripted person answers the next save dialog with this path; the saved file must be 95
    // bytes long, and its last two bytes are checked.
    person.saveAnswers = {file};
    QTest::mouseClick(program.Form1().Button(Command::Save), Qt::LeftButton);
    const std::vector<std::uint8_t> saved = ReadFile(file);
    ASSERT_EQ(saved.size(), 95u);
    EXPECT_EQ(saved[93], 0x56);
    EXPECT_EQ(saved[94], 0x33);

    // Moves the slider away from the servo's angle (to 100, or to 120 if it is already 100), so
    // Open has a visible change to undo.
    angle->setValue(servoAngle == 100 ? 120 : 100);
    person.openAnswers = {FileChoice{file, 1}};
    QTest::mouseClick(program.Form1().Button(Command::Open), Qt::LeftButton);
    EXPECT_EQ(angle->value(), servoAngle);

    // With Shift held and the word typed at the end of the log box, Save switches the family to
    // 850. saveDialogs still holds only the dialog from the first Save.
    person.shift = true;
    auto* memo = program.Form1().findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
    memo->moveCursor(QTextCursor::End);
    QTest::keyClicks(memo, QStringLiteral(" qk850"));
    QTest::mouseClick(program.Form1().Button(Command::Save), Qt::LeftButton);
    EXPECT_EQ(program.Session().Link().ServoFamily, 850);
    EXPECT_EQ(person.saveDialogs.size(), 1u) << "the display mode asks for no file";

    const std::string missing = (folder.Path() / "missing.svo").string();
    person.openAnswers = {FileChoice{missing, 1}};
    QTest::mouseClick(program.Form1().Button(Command::Open), Qt::LeftButton);
    // The error quotes the path and appends the system's reason.
    EXPECT_EQ(person.errors, std::vector<std::string>{"Cannot open file \"" + missing + "\". No such file or directory"});
}

// Answers the file dialog that is about to open: notes the folder it shows, then chooses the file
// or, without one, cancels.
void AnswerNextDialog(const QString& file, QString& shownFolder)
{
    // A zero-delay singleShot runs once the modal dialog's own event loop has started, so the
    // dialog is already visible. shownFolder is captured by reference, so the caller's variable
    // must outlive that dialog.
    QTimer::singleShot(0, [file, &shownFolder] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(window);
            if (!dialog || !dialog->isVisible())
                continue;
            shownFolder = dialog->directory().absolutePath();
            if (file.isEmpty()) {
                dialog->reject();
            } else {
                dialog->selectFile(file);
                static_cast<QDialog*>(dialog)->accept();  // the file dialog's own checks run
            }
            return;
        }
        ADD_FAILURE() << "no file dialog open";
    });
}

TEST(QtPersonTest, FileDialogsOpenInTheFolderOfTheFileLastChosen)
{
    // Non-native dialogs make the chooser a top-level QFileDialog that the timer above can find.
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    TempFolder root;
    fs::create_directories(root.Path() / "first");
    fs::create_directories(root.Path() / "second");
    std::ofstream(root.Path() / "first" / "one.svo") << "x";
    const std::string settingsPath = (root.Path() / "servoprog.conf").string();
    // The settings file starts with an unrelated key, so the test can check that storing the last
    // folder keeps it.
    std::ofstream(settingsPath) << "[General]\nhomePage=https://example.org/\n";
    const auto folder = [&](const char* name) { return QString::fromStdString((root.Path() / name).string()); };
    QWidget window;
    QWidget logBox;
    QString shown;

    {
        // This QtPerson lives only inside the braces, so the settings file is read only after it
        // is gone.
        QtPerson person(window, logBox, settingsPath);
        AnswerNextDialog(folder("first") + QStringLiteral("/one.svo"), shown);
        const auto opened = person.ChooseOpenFile(kOpenFilter, 1);
        ASSERT_TRUE(opened);
        EXPECT_EQ(opened->path, (root.Path() / "first" / "one.svo").string());

        AnswerNextDialog(folder("second") + QStringLiteral("/two"), shown);
        const auto saved = person.ChooseSaveFile(kSaveFilter, 1);
        // The save dialog opens in "first", the folder of the file opened before it, even though
        // the save itself lands in "second".
        EXPECT_EQ(shown, folder("first"));
        EXPECT_EQ(saved, (root.Path() / "second" / "two").string()) << "no extension is added";
    }

    const Settings settings(settingsPath);
    EXPECT_EQ(settings.Get(kLastFolderKey), (root.Path() / "second").string());
    EXPECT_EQ(settings.Get("homePage"), "https://example.org/") << "other settings are kept";

    // The next run starts where the last one left off, also when the dialog is cancelled.
    QtPerson next(window, logBox, settingsPath);
    AnswerNextDialog(QString(), shown);
    // The cancelled dialog gives nullopt, yet it still opened in "second", the folder stored by
    // the previous QtPerson.
    EXPECT_FALSE(next.ChooseOpenFile(kOpenFilter, 3));
    EXPECT_EQ(shown, folder("second"));
}

}  // namespace
}  // namespace servoprog::app
