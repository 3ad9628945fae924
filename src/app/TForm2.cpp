/*
 * Builds a frameless Yes/No dialog for confirming a firmware update, drawing its own background
 * and laying the text label and both buttons over it. Yes sets Confirmed to 1 and accepts; No sets
 * it to 0 and rejects. AskFirmwareConfirmation fills the text, places the dialog at a fixed offset
 * from the main window, clears Confirmed, runs the dialog modally and returns whether Confirmed is
 * nonzero. Dragging the picture moves the window through the event filter installed on it.
 */
#include "app/TForm2.h"

#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadialGradient>
#include <QWindow>

#include "app/EditorStyle.h"

namespace servoprog::app {
namespace {

// Offset from the main window's top-left. Example: main window at (200,200) puts the dialog at
// (370,400).
constexpr int kLeftOfMain = 170;
constexpr int kBelowMainTop = 200;

// The picture behind the dialog: a dark blue ground, an amber warning sign and a rule above the
// buttons, all drawn here.
class WarningPicture : public QWidget {
public:
    explicit WarningPicture(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient ground(0, 0, 0, height());
        ground.setColorAt(0, QColor(0x16, 0x30, 0x52));
        ground.setColorAt(0.6, QColor(0x0a, 0x17, 0x2a));
        ground.setColorAt(1, QColor(0x05, 0x0b, 0x16));
        p.fillRect(rect(), ground);

        // The glow is centred on the warning sign drawn just after it, fading to transparent at
        // radius 70.
        QRadialGradient glow(QPointF(34, 24), 70);
        glow.setColorAt(0, QColor(0xf5, 0xa6, 0x23, 80));
        glow.setColorAt(1, QColor(0xf5, 0xa6, 0x23, 0));
        p.fillRect(QRectF(0, 0, 140, 90), glow);

        QPainterPath sign;
        sign.moveTo(34, 9);
        sign.lineTo(49, 37);
        sign.lineTo(19, 37);
        sign.closeSubpath();
        p.setPen(QPen(QColor(0xff, 0xd0, 0x60), 1.5));
        p.setBrush(QColor(0xf5, 0xa6, 0x23));
        p.drawPath(sign);
        p.setPen(QPen(QColor(0x1a, 0x10, 0x05), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(34, 18), QPointF(34, 28));
        p.drawPoint(QPointF(34, 33));

        p.setPen(Qt::white);
        p.setFont(editor_style::Arial(15, true));
        p.drawText(QPointF(60, 29), QStringLiteral("Firmware update"));

        p.setPen(QPen(QColor(0x01, 0x9f, 0xe9), 1));
        // The rule lies at y 124.5 so a one-pixel pen covers exactly one pixel row, just above the
        // buttons at y 138.
        p.drawLine(QPointF(16, 124.5), QPointF(width() - 16, 124.5));
        p.setPen(QPen(QColor(0x1f, 0x6f, 0xb2), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(0.5, 0.5, width() - 1, height() - 1));
    }
};

QFont ButtonFont()
{
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(13);
    font.setBold(true);
    return font;
}

// Every button sits at y 138 with size 113 by 33; only its left edge varies, 56 for Yes and 264
// for No.
QPushButton* Button(const QString& caption, const char* name, int left, QWidget* parent)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(left, 138, 113, 33);
    button->setFont(ButtonFont());
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral(
        "QPushButton { color: white; border: 1px solid #1f6fb2; border-radius: 5px;"
        "  background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #2a5d8f, stop:1 #143252); }"
        "QPushButton:hover { border-color: #019fe9; }"
        "QPushButton:pressed { background: #0d2440; }"
        "QPushButton:focus { border-color: #8fd3ff; }"));
    return button;
}

}  // namespace

TForm2::TForm2(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(kWidth, kHeight);

    img1_ = new WarningPicture(this);
    img1_->setObjectName(QStringLiteral("img1"));
    img1_->setGeometry(0, 0, kWidth, kHeight);
    // Mouse events on the picture reach eventFilter, which turns them into window drags.
    img1_->installEventFilter(this);

    ilbl1_ = new QLabel(img1_);
    ilbl1_->setObjectName(QStringLiteral("ilbl1"));
    ilbl1_->setGeometry(16, 48, 417, 64);
    ilbl1_->setWordWrap(true);
    ilbl1_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ilbl1_->setFont(editor_style::Arial(13, false));
    ilbl1_->setAutoFillBackground(false);
    QPalette text = ilbl1_->palette();
    text.setColor(QPalette::WindowText, Qt::white);
    ilbl1_->setPalette(text);
    // Clicks on the text drag the window like those on the picture.
    ilbl1_->setAttribute(Qt::WA_TransparentForMouseEvents);

    btn1_ = Button(QStringLiteral("Yes"), "btn1", 56, img1_);
    btn2_ = Button(QStringLiteral("No"), "btn2", 264, img1_);
    connect(btn1_, &QPushButton::clicked, this, &TForm2::btn1Click);
    connect(btn2_, &QPushButton::clicked, this, &TForm2::btn2Click);
}

void TForm2::btn1Click()
{
    Confirmed = 1;
    accept();
}

void TForm2::btn2Click()
{
    Confirmed = 0;
    reject();
}

void TForm2::img1MouseDown(QMouseEvent* event)
{
    // Only the left button drags; a system move is tried first, otherwise the window follows the
    // mouse until release.
    if (event->button() != Qt::LeftButton)
        return;
    QWindow* window = windowHandle();
    if (window && window->startSystemMove())
        return;
    dragging_ = true;
    dragOffset_ = event->globalPosition() - QPointF(pos());
}

bool TForm2::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != img1_)
        return QDialog::eventFilter(watched, event);
    // A press is always consumed, a move only while dragging, and a release ends dragging without
    // being consumed.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        img1MouseDown(static_cast<QMouseEvent*>(event));
        return true;
    case QEvent::MouseMove:
        if (dragging_)
            move((static_cast<QMouseEvent*>(event)->globalPosition() - dragOffset_).toPoint());
        return dragging_;
    case QEvent::MouseButtonRelease:
        dragging_ = false;
        return false;
    default:
        return QDialog::eventFilter(watched, event);
    }
}

bool AskFirmwareConfirmation(QWidget* mainWindow, TForm2& form, const QString& text)
{
    form.ilbl1()->setText(text);
    if (mainWindow)
        form.move(mainWindow->pos() + QPoint(kLeftOfMain, kBelowMainTop));
    // Cleared first, so a dialog closed other than through Yes, such as by Escape, counts as No.
    form.Confirmed = 0;
    form.exec();
    return form.Confirmed != 0;
}

}  // namespace servoprog::app
