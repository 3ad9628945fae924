#include "app/Artwork.h"
#include "app/FixedTextPictures.h"

#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRadialGradient>

namespace servoprog::app {

HeaderPicture::HeaderPicture(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("img1"));
    setFixedSize(kHeaderSize);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void HeaderPicture::paintEvent(QPaintEvent* event)
{
    const qreal ratio = devicePixelRatioF();
    if (picture_.isNull() || picture_.devicePixelRatio() != ratio) {
        // The band drawn ahead at build time is opaque, so its pixels read the same in the
        // header's own format; it is used where it is, without a copy.
        const FixedTextPicture* drawn = ratio == 1 ? FindFixedTextPicture(HeaderPictureKey(size())) : nullptr;
        if (drawn && drawn->x == 0 && drawn->y == 0 && QSize(drawn->width, drawn->height) == size()) {
            picture_ = QImage(reinterpret_cast<const uchar*>(drawn->pixels), drawn->width, drawn->height,
                drawn->width * 4, kHeaderFormat);
        } else {
            picture_ = QImage(size() * ratio, kHeaderFormat);
            picture_.setDevicePixelRatio(ratio);
            QPainter p(&picture_);
            DrawHeader(p, size(), PreparedTexts());
        }
    }
    QPainter p(this);
    const QRect area = event->rect();
    p.drawImage(area, picture_, QRectF(QPointF(area.topLeft()) * ratio, QSizeF(area.size()) * ratio).toRect());
}

void HeaderPicture::mousePressEvent(QMouseEvent* event)
{
    if (onPress)
        onPress(event);
}

void HeaderPicture::mouseMoveEvent(QMouseEvent* event)
{
    if (onMove)
        onMove(event);
}

void HeaderPicture::mouseReleaseEvent(QMouseEvent* event)
{
    if (onRelease)
        onRelease(event);
}

PagePicture::PagePicture(Kind kind, QWidget* parent) : QWidget(parent), kind_(kind)
{
    setObjectName(kind == Kind::Standard ? QStringLiteral("cxtbsht1") : QStringLiteral("cxtbsht4"));
    setFixedSize(760, 440);
}

void PagePicture::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    DrawPage(p, kind_ == Kind::Standard, size(), PreparedTexts());
}

void CommandStrip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, width(), 0);
    fill.setColorAt(0, QColor(24, 17, 15, 230));
    fill.setColorAt(1, QColor(40, 29, 25, 230));
    p.setPen(QPen(QColor(0x5a, 0x44, 0x3b), 1));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(0.5, 0.5, 97, height() - 1), 9, 9);
}

CornerButton::CornerButton(const QString& caption, QWidget* parent) : QAbstractButton(parent)
{
    setText(caption);
    setFont(CornerButtonFont());
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
}

// The click's modifiers hold only while its clicked() handlers run, so that a later click() from
// code never inherits an old Shift.
void CornerButton::mouseReleaseEvent(QMouseEvent* event)
{
    clickModifiers_ = event->modifiers();
    QAbstractButton::mouseReleaseEvent(event);
    clickModifiers_ = Qt::NoModifier;
}

void CornerButton::keyPressEvent(QKeyEvent* event)
{
    clickModifiers_ = event->modifiers();
    QAbstractButton::keyPressEvent(event);
    clickModifiers_ = Qt::NoModifier;
}

void CornerButton::keyReleaseEvent(QKeyEvent* event)
{
    clickModifiers_ = event->modifiers();
    QAbstractButton::keyReleaseEvent(event);
    clickModifiers_ = Qt::NoModifier;
}

void CornerButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    ButtonLook look;
    look.rect = rect();
    look.inWindow = mapTo(window(), QPoint(0, 0));
    look.text = text();
    look.font = font();
    look.enabled = isEnabled();
    look.hover = underMouse();
    look.down = isDown();
    look.focus = hasFocus();
    DrawCornerButton(p, look, PreparedTexts());
}

QPixmap IndicatorPixmap(bool connected)
{
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient fill(QPointF(9, 8), 14);
    fill.setColorAt(0, connected ? QColor(0x8a, 0xf0, 0x8a) : QColor(0xf0, 0x8a, 0x80));
    fill.setColorAt(1, connected ? QColor(0x1b, 0x8a, 0x2e) : QColor(0x9a, 0x22, 0x1a));
    p.setPen(QPen(QColor(0, 0, 0, 140), 1));
    p.setBrush(fill);
    p.drawEllipse(QRectF(1.5, 1.5, 21, 21));
    p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (connected) {
        p.drawLine(QPointF(7, 12.5), QPointF(10.5, 16));
        p.drawLine(QPointF(10.5, 16), QPointF(17, 8.5));
    } else {
        p.drawLine(QPointF(8, 8), QPointF(16, 16));
        p.drawLine(QPointF(16, 8), QPointF(8, 16));
    }
    return pixmap;
}

}  // namespace servoprog::app
