/*
 * Builds the frameless main window in code: a draggable header holding the status log, a stack of
 * two editor pages each with a three-label info box, a connection indicator, a web-link area and a
 * column of seven command buttons. Each column click goes through RunCommand, which looks up the
 * hook stored by SetCommand and runs it inside RunHandler, so an escaping exception becomes an
 * error shown by the person. The window keeps no servo state itself: SyncShell copies the shell's
 * connection flag, pages, labels and button enablement into the widgets whenever the shell
 * notifies. The constructor registers that listener and then runs FormCreate; the destructor
 * removes it before running the destroy hook.
 */
#include "app/TForm1.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QWindow>

#include <exception>

#include "app/Artwork.h"
#include "app/EditorStyle.h"
#include "app/QtPerson.h"
#include "app/QtStatusLog.h"
#include "core/Version.h"

namespace servoprog::app {

namespace {

// Vertical space between neighbouring command buttons; LayoutCommandColumn adds it to the Read
// button's height to get the step from one row to the next.
constexpr int kColumnGap = 17;
// Captions and object names are indexed in Command order, so entry i belongs to
// Button(Command(i)); both hold seven entries to match buttons_.
constexpr const char* kCaptions[] = {"Read", "Write", "Open", "Save", "UPF", "Default", "Exit"};
constexpr const char* kButtonNames[] = {"vgcrnrbtnRead", "vgcrnrbtnWrite", "vgcrnrbtnOpen", "vgcrnrbtnSave",
    "vgcrnrbtnCornerButton5", "vgcrnrbtnCornerButton9", "vgcrnrbtnExit"};

// Creates the label on the page; InfoBox then reparents it into its group box.
QLabel* InfoLabel(const char* name, QWidget* parent)
{
    auto* label = new PreparedLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    editor_style::StyleInfoLabel(label);
    return label;
}

// The labels are moved into the box and placed by their index 0 to 2 through InfoLabelRect, so
// their order in the array decides which row each one fills.
QGroupBox* InfoBox(const QString& caption, QRect geometry, QWidget* page, std::array<QLabel*, 3> labels)
{
    auto* box = new QGroupBox(caption, page);
    box->setGeometry(geometry);
    editor_style::StyleInfoBox(box);
    for (std::size_t i = 0; i < labels.size(); ++i) {
        labels[i]->setParent(box);
        labels[i]->setGeometry(InfoLabelRect(geometry.size(), static_cast<int>(i)));
    }
    return box;
}

}  // namespace

TForm1::TForm1(ShellState& shell, TForm1Options options) : QWidget(nullptr), shell_(shell), options_(std::move(options))
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Program Software"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);

    img1_ = new HeaderPicture(this);
    img1_->move(0, 0);
    // Pressing the header starts a move; the move handler below acts only while dragging_ is set,
    // that is when no system move was started.
    img1_->onPress = [this](QMouseEvent* event) { img1MouseDown(event); };
    img1_->onMove = [this](QMouseEvent* event) {
        if (dragging_)
            move((event->globalPosition() - dragOffset_).toPoint());
    };
    img1_->onRelease = [this](QMouseEvent*) { dragging_ = false; };

    // The log is a child of the header picture, so it is drawn over the picture at a fixed place.
    Memo1_ = new QPlainTextEdit(img1_);
    Memo1_->setObjectName(QStringLiteral("Memo1"));
    Memo1_->setGeometry(38, 109, 690, 124);
    Memo1_->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1_->setFrameShape(QFrame::NoFrame);
    Memo1_->setFont(editor_style::Arial(13, false));
    editor_style::StyleLogBox(Memo1_);

    rzpnl1_ = new QWidget(this);
    rzpnl1_->setObjectName(QStringLiteral("rzpnl1"));
    // The page panel starts at kPageTop, below the header.
    rzpnl1_->setGeometry(QRect(QPoint(0, kPageTop), kPageSize));
    rzpnl1_->setAutoFillBackground(true);

    cxpgcntrl1_ = new QStackedWidget(rzpnl1_);
    cxpgcntrl1_->setObjectName(QStringLiteral("cxpgcntrl1"));
    cxpgcntrl1_->setGeometry(0, 0, 760, 440);
    // Both pages live in one stack; SyncShell chooses which one is current.
    cxtbsht1_ = new PagePicture(PagePicture::Kind::Standard, cxpgcntrl1_);
    cxtbsht4_ = new PagePicture(PagePicture::Kind::Reduced, cxpgcntrl1_);
    cxpgcntrl1_->addWidget(cxtbsht1_);
    cxpgcntrl1_->addWidget(cxtbsht4_);

    cxlblServoName_ = InfoLabel("cxlblServoName", cxtbsht1_);
    cxlblManuf_ = InfoLabel("cxlblManuf", cxtbsht1_);
    cxlblFirm_ = InfoLabel("cxlblFirm", cxtbsht1_);
    standardInfo_ = InfoBox(QString::fromLatin1(kStandardInfoCaption), kStandardInfoBox, cxtbsht1_,
        {cxlblServoName_, cxlblManuf_, cxlblFirm_});
    cxlbl5_ = InfoLabel("cxlbl5", cxtbsht4_);
    cxlbl6_ = InfoLabel("cxlbl6", cxtbsht4_);
    cxlbl7_ = InfoLabel("cxlbl7", cxtbsht4_);
    reducedInfo_ = InfoBox(QString::fromLatin1(kReducedInfoCaption), kReducedInfoBox, cxtbsht4_,
        {cxlbl5_, cxlbl6_, cxlbl7_});

    imgConn_ = new QLabel(cxtbsht1_);
    imgConn_->setObjectName(QStringLiteral("imgConn"));
    imgConn_->setPixmap(IndicatorPixmap(true));
    imgConn_->setToolTip(QStringLiteral("Adapter connected"));
    imgNoConn_ = new QLabel(cxtbsht1_);
    imgNoConn_->setObjectName(QStringLiteral("imgNoConn"));
    imgNoConn_->setPixmap(IndicatorPixmap(false));
    imgNoConn_->setToolTip(QStringLiteral("No adapter"));
    // Both indicators share one spot and SyncShell shows only one of them; being transparent to
    // the mouse, they let clicks through to the page beneath.
    for (QLabel* picture : {imgConn_, imgNoConn_}) {
        picture->setGeometry(16, 378, 24, 24);
        picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    // An area with nothing drawn on it; a mouse release on it is caught by eventFilter, which
    // calls img8Click.
    img8_ = new QWidget(cxtbsht1_);
    img8_->setObjectName(QStringLiteral("img8"));
    img8_->setGeometry(536, 352, 209, 49);
    img8_->setCursor(Qt::PointingHandCursor);
    img8_->setToolTip(QStringLiteral("Open the home page"));
    img8_->installEventFilter(this);

    column_ = new CommandStrip(rzpnl1_);
    column_->setObjectName(QStringLiteral("commandColumn"));
    column_->setGeometry(kCommandStrip);
    // Keeps the column above the page stack, which shares its parent.
    column_->raise();
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        buttons_[i] = new CornerButton(QString::fromLatin1(kCaptions[i]), column_);
        buttons_[i]->setObjectName(QString::fromLatin1(kButtonNames[i]));
    }
    // Only Read gets a geometry here; LayoutCommandColumn, run from FormCreate, places the other
    // six from it.
    Button(Command::Read)->setGeometry(5, 20, 87, 31);
    connect(Button(Command::Read), &QAbstractButton::clicked, this, &TForm1::imgReadClick);
    connect(Button(Command::Write), &QAbstractButton::clicked, this, &TForm1::img5Click);
    connect(Button(Command::Open), &QAbstractButton::clicked, this, &TForm1::imgOpenClick);
    connect(Button(Command::Save), &QAbstractButton::clicked, this, &TForm1::imgSaveClick);
    connect(Button(Command::Upf), &QAbstractButton::clicked, this, &TForm1::imgUPFClick);
    connect(Button(Command::Default), &QAbstractButton::clicked, this, &TForm1::vgcrnrbtnCornerButton9Click);
    connect(Button(Command::Exit), &QAbstractButton::clicked, this, &TForm1::imgExitClick);
    // Exit closes the window until SetCommand replaces it; closing then runs the close hook
    // through closeEvent.
    commands_[static_cast<std::size_t>(Command::Exit)] = [this] { close(); };
    // Hidden picture buttons that carry the Read, Write and UPF handlers too.
    const std::pair<const char*, void (TForm1::*)()> hidden[] = {
        {"imgRead", &TForm1::imgReadClick}, {"img5", &TForm1::img5Click}, {"imgUPF", &TForm1::imgUPFClick}};
    // These buttons stay hidden; a click on any of them runs the same command as its column
    // counterpart.
    for (const auto& [name, handler] : hidden) {
        auto* picture = new QPushButton(this);
        picture->setObjectName(QString::fromLatin1(name));
        picture->hide();
        connect(picture, &QAbstractButton::clicked, this, handler);
    }

    // With a session log, Log returns a tee over the memo and the file; otherwise only the memo.
    // The window's QtPerson is always made, even when options give another person, because
    // RunCommand passes click modifiers to it.
    memoLog_ = std::make_unique<QtStatusLog>(*Memo1_);
    if (options_.sessionLog)
        teeLog_ = std::make_unique<TeeStatusLog>(*memoLog_, *options_.sessionLog);
    qtPerson_ = std::make_unique<QtPerson>(*this, *Memo1_, options_.settingsPath);
    person_ = options_.person ? options_.person : qtPerson_.get();

    // The id is kept so the destructor can remove this listener.
    shellListener_ = shell_.AddListener([this] { SyncShell(); });
    FormCreate();
}

TForm1::~TForm1()
{
    // Removed first, so shell changes made by the destroy hook no longer reach SyncShell on a
    // window being torn down.
    shell_.RemoveListener(shellListener_);
    FormDestroy();
}

StatusLog& TForm1::Log()
{
    if (teeLog_)
        return *teeLog_;
    return *memoLog_;
}

QWidget* TForm1::StandardPage() const { return cxtbsht1_; }

QWidget* TForm1::ReducedPage() const { return cxtbsht4_; }

void TForm1::FormCreate()
{
    QPalette panel = rzpnl1_->palette();
    panel.setColor(QPalette::Window, kPanelColour);
    rzpnl1_->setPalette(panel);

    // The size is fixed at 752 by 657, so the window cannot be resized.
    setGeometry(200, 200, 752, 657);
    setFixedSize(752, 657);

    // Starts the shell disconnected with reset labels, then copies that state into the widgets
    // before the version line is logged.
    shell_.ShowConnected(false);
    shell_.ResetLabels();
    SyncShell();
    Log().AppendLog(kVersionText);
    LayoutCommandColumn();
}

void TForm1::FormDestroy()
{
    // Moving the hook out and clearing it lets it run at most once; any exception is swallowed.
    if (auto destroy = std::move(onDestroy_)) {
        onDestroy_ = nullptr;
        try {
            destroy();
        } catch (...) {
            // The window is going away; nothing is left to show an error on.
        }
    }
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // The base handler runs first; the close hook then goes through RunHandler so its errors are
    // shown.
    QWidget::closeEvent(event);
    if (onClose_)
        RunHandler(onClose_);
}

// Each button below Read keeps Read's x, width and height. Example: Read at y 20 with height 31
// gives a step of 31 + 17 = 48, so Exit (k = 6) lands at y 20 + 6 × 48 = 308.
void TForm1::LayoutCommandColumn()
{
    const QRect read = Button(Command::Read)->geometry();
    for (int k = 1; k < static_cast<int>(buttons_.size()); ++k)
        buttons_[static_cast<std::size_t>(k)]->setGeometry(
            read.x(), read.y() + k * (read.height() + kColumnGap), read.width(), read.height());
}

void TForm1::SetCommand(Command command, std::function<void()> run)
{
    commands_[static_cast<std::size_t>(command)] = std::move(run);
}

void TForm1::RunHandler(const std::function<void()>& handler)
{
    // Standard exceptions show their what() text; anything else shows a fixed message, and the
    // program continues.
    try {
        handler();
    } catch (const std::exception& error) {
        person_->ShowError(error.what());
    } catch (...) {
        person_->ShowError("Unknown error");
    }
}

void TForm1::RunCommand(Command command)
{
    CornerButton* button = Button(command);
    // The modifiers held during the click are handed to the window's QtPerson before the hook
    // runs; a command with no hook does nothing.
    qtPerson_->SetCommandModifiers(button->ClickModifiers());
    const auto& run = commands_[static_cast<std::size_t>(command)];
    if (run)
        RunHandler(run);
}

void TForm1::img8Click()
{
    RunHandler([this] {
        // An invalid home page does nothing; the openUrl option, when set, replaces the desktop
        // browser.
        if (!options_.homePage.isValid())
            return;
        if (options_.openUrl)
            options_.openUrl(options_.homePage);
        else
            QDesktopServices::openUrl(options_.homePage);
    });
}

void TForm1::img1MouseDown(QMouseEvent* event)
{
    // Let the window manager move the window as if its caption were pressed; without one, follow
    // the mouse ourselves until the button is released.
    QWindow* window = windowHandle();
    if (window && window->startSystemMove())
        return;
    dragging_ = true;
    // The offset is the grab point relative to the window. Example: window at (200,200), press at
    // (260,215) gives (60,15); the cursor at (300,240) then moves the window to (240,225).
    dragOffset_ = event->globalPosition() - QPointF(pos());
}

void TForm1::SyncShell()
{
    const bool connected = shell_.Connected();
    imgConn_->setVisible(connected);
    imgNoConn_->setVisible(!connected);
    (connected ? imgConn_ : imgNoConn_)->move(16, 378);

    // The indicator and web-link pictures follow PicturesPage, which may differ from the page
    // shown. setParent hides a widget, so each keeps its old position and its visibility within
    // the old parent.
    QWidget* picturesPage = shell_.PicturesPage() == EditorPage::Standard ? cxtbsht1_ : cxtbsht4_;
    for (QWidget* picture : {static_cast<QWidget*>(imgConn_), static_cast<QWidget*>(imgNoConn_), img8_}) {
        if (picture->parentWidget() != picturesPage) {
            const bool visible = picture->isVisibleTo(picture->parentWidget());
            const QPoint at = picture->pos();
            picture->setParent(picturesPage);
            picture->move(at);
            picture->setVisible(visible);
        }
    }

    // The stack shows the standard page for Standard and the reduced page otherwise.
    cxpgcntrl1_->setCurrentWidget(shell_.Page() == EditorPage::Standard ? cxtbsht1_ : static_cast<QWidget*>(cxtbsht4_));

    const auto& standard = shell_.Labels(EditorPage::Standard);
    const auto& reduced = shell_.Labels(EditorPage::Reduced);
    cxlblServoName_->setText(QString::fromStdString(standard.name));
    cxlblManuf_->setText(QString::fromStdString(standard.manufacture));
    cxlblFirm_->setText(QString::fromStdString(standard.firmware));
    cxlbl5_->setText(QString::fromStdString(reduced.name));
    cxlbl6_->setText(QString::fromStdString(reduced.manufacture));
    cxlbl7_->setText(QString::fromStdString(reduced.firmware));

    // Default and UPF are enabled only while the shell allows them.
    Button(Command::Default)->setEnabled(shell_.DefaultEnabled());
    Button(Command::Upf)->setEnabled(shell_.UpfEnabled());
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    // Only a release on the web-link area is consumed; every other event goes on to the base
    // filter.
    if (watched == img8_ && event->type() == QEvent::MouseButtonRelease) {
        img8Click();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace servoprog::app
