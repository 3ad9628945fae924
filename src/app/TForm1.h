#pragma once

#include <QPointF>
#include <QUrl>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "core/Person.h"
#include "core/ShellState.h"
#include "core/StatusLog.h"

class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QStackedWidget;

namespace servoprog::app {

class CornerButton;
class HeaderPicture;
class PagePicture;
class QtPerson;
class QtStatusLog;

// The seven buttons of the command column, top to bottom.
enum class Command { Read, Write, Open, Save, Upf, Default, Exit };

struct TForm1Options {
    SessionLogFile* sessionLog = nullptr;  // receives a copy of every log line
    Person* person = nullptr;              // null: the window's own dialogs
    QUrl homePage;                         // opened by the web-link area
    std::string settingsPath;              // where the window's dialogs keep the folder last used
    std::function<void(const QUrl&)> openUrl;  // null: the desktop's default browser
};

// The main window: header with the status log, the two editor pages, the connection indicator and
// the command column. It holds no servo logic: commands run through hooks set by the program.
class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(ShellState& shell, TForm1Options options = {});
    ~TForm1() override;

    StatusLog& Log();
    Person& person() { return *person_; }
    // The window's own dialogs (used unless a person was given in the options).
    QtPerson& QtPersonOfWindow() { return *qtPerson_; }
    QWidget* StandardPage() const;
    QWidget* ReducedPage() const;
    CornerButton* Button(Command command) const { return buttons_[static_cast<std::size_t>(command)]; }

    // What a command button runs; Exit closes the window unless replaced.
    void SetCommand(Command command, std::function<void()> run);
    // Runs when the window is destroyed, e.g. to release the held adapter.
    void SetOnDestroy(std::function<void()> run) { onDestroy_ = std::move(run); }
    // Runs when the window is closed (Exit or the window manager).
    void SetOnClose(std::function<void()> run) { onClose_ = std::move(run); }

    // Places the six buttons under "Read" from its geometry.
    void LayoutCommandColumn();
    void ShowConnected(bool connected) { shell_.ShowConnected(connected); }

    // Runs an event handler; an error escaping it is shown in an error box and the program goes on.
    void RunHandler(const std::function<void()>& handler);

public Q_SLOTS:
    void imgReadClick() { RunCommand(Command::Read); }
    void img5Click() { RunCommand(Command::Write); }
    void imgOpenClick() { RunCommand(Command::Open); }
    void imgSaveClick() { RunCommand(Command::Save); }
    void imgUPFClick() { RunCommand(Command::Upf); }
    void vgcrnrbtnCornerButton9Click() { RunCommand(Command::Default); }
    void imgExitClick() { RunCommand(Command::Exit); }
    void img8Click();

private:
    void FormCreate();
    void FormDestroy();
    void RunCommand(Command command);
    void SyncShell();
    void img1MouseDown(QMouseEvent* event);
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

    ShellState& shell_;
    TForm1Options options_;

    HeaderPicture* img1_ = nullptr;
    QPlainTextEdit* Memo1_ = nullptr;
    QWidget* rzpnl1_ = nullptr;
    QStackedWidget* cxpgcntrl1_ = nullptr;
    PagePicture* cxtbsht1_ = nullptr;
    PagePicture* cxtbsht4_ = nullptr;
    QGroupBox* standardInfo_ = nullptr;
    QGroupBox* reducedInfo_ = nullptr;
    QLabel* cxlblServoName_ = nullptr;
    QLabel* cxlblManuf_ = nullptr;
    QLabel* cxlblFirm_ = nullptr;
    QLabel* cxlbl5_ = nullptr;
    QLabel* cxlbl6_ = nullptr;
    QLabel* cxlbl7_ = nullptr;
    QLabel* imgConn_ = nullptr;
    QLabel* imgNoConn_ = nullptr;
    QWidget* img8_ = nullptr;
    QWidget* column_ = nullptr;
    std::array<CornerButton*, 7> buttons_{};
    std::array<std::function<void()>, 7> commands_{};

    std::unique_ptr<QtStatusLog> memoLog_;
    std::unique_ptr<TeeStatusLog> teeLog_;
    std::unique_ptr<QtPerson> qtPerson_;
    Person* person_ = nullptr;
    std::function<void()> onDestroy_;
    std::function<void()> onClose_;
    int shellListener_ = 0;

    bool dragging_ = false;
    QPointF dragOffset_;
};

}  // namespace servoprog::app
