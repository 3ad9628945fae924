/*
 * Puts the prepared artwork on screen: the header band, the editor page backgrounds, the command
 * buttons and the connection indicator. At a device pixel ratio of 1, the header and page look up
 * a picture drawn ahead by its key and copy only the dirty rectangles of it. Otherwise they draw
 * themselves through the artwork drawing functions. The header keeps what it draws in an image of
 * its own, while a page draws itself again on every paint. A command button keeps the modifiers of
 * the click whose handlers are running.
 */
#include "app/Artwork.h"
#include "app/FixedTextPictures.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

namespace servoprog::app {

HeaderPicture::HeaderPicture(QWidget* parent) : QWidget(parent)
{
    // The fixed size matters: WholePicture only accepts a picture of exactly this size. With an
    // opaque paint event, Qt does not clear the ground first, because every paint covers the dirty
    // area completely.
    setObjectName(QStringLiteral("img1"));
    setFixedSize(kHeaderSize);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

namespace {

// A picture drawn ahead that covers a whole widget of the given size, or null.
const FixedTextPicture* WholePicture(const QString& key, QSize size)
{
    const FixedTextPicture* drawn = FindFixedTextPicture(key);
    // A picture that is missing, offset from the origin or of another size gives null, so a
    // partial picture is never copied as if it were the whole widget.
    if (!drawn || drawn->x != 0 || drawn->y != 0 || QSize(drawn->width, drawn->height) != size)
        return nullptr;
    return drawn;
}

// Paints the dirty part of a widget from its picture, rectangle by rectangle: under a clip of one
// rectangle a copy is a plain blit, where a clip of several would blend it pixel span by span.
void PaintDirty(QWidget& widget, const QRegion& dirty, const std::function<void(QPainter&, const QRect&)>& paint)
{
    QPainter p(&widget);
    for (const QRect& area : dirty) {
        // Each pass replaces the clip, so every rectangle is painted under a clip of that
        // rectangle alone.
        p.setClipRect(area);
        paint(p, area);
    }
}

}  // namespace

void HeaderPicture::paintEvent(QPaintEvent* event)
{
    const qreal ratio = devicePixelRatioF();
    // Lookup happens only at ratio 1 and only while no picture is held, so a failed lookup is
    // tried again on the next paint. A found picture is kept from then on.
    if (!drawn_ && ratio == 1)
        drawn_ = WholePicture(HeaderPictureKey(size()), size());
    if (drawn_ && ratio == 1) {
        PaintDirty(*this, event->region(), [this](QPainter& p, const QRect& area) { PaintPicture(p, *drawn_, area); });
        return;
    }
    // The picture is drawn again when there is none yet or when the ratio has changed, for example
    // after moving to a screen of ratio 2. At ratio 2 the image then holds twice the widget's
    // width and height in pixels.
    if (picture_.isNull() || picture_.devicePixelRatio() != ratio) {
        picture_ = QImage(size() * ratio, kHeaderFormat);
        picture_.setDevicePixelRatio(ratio);
        QPainter p(&picture_);
        DrawHeader(p, size(), PreparedTexts());
    }
    PaintDirty(*this, event->region(), [this, ratio](QPainter& p, const QRect& area) {
        // The source rectangle is in device pixels. At ratio 2, a dirty area at (10,5) of size 20
        // × 4 reads the image at (20,10) with size 40 × 8.
        p.drawImage(area, picture_, QRectF(QPointF(area.topLeft()) * ratio, QSizeF(area.size()) * ratio).toRect());
    });
}

void HeaderPicture::mousePressEvent(QMouseEvent* event)
{
    // A callback that is not set leaves the event ignored, as with any of the three mouse
    // handlers.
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
    // The object name follows the kind: "cxtbsht1" for the standard page and "cxtbsht4" for any
    // other.
    setObjectName(kind == Kind::Standard ? QStringLiteral("cxtbsht1") : QStringLiteral("cxtbsht4"));
    setFixedSize(kPageSize);
}

void PagePicture::paintEvent(QPaintEvent* event)
{
    const bool standard = kind_ == Kind::Standard;
    // At other ratios, or at ratio 1 without a matching picture, the whole page is drawn through
    // DrawPage on each paint, without a cache.
    if (devicePixelRatioF() == 1) {
        if (!drawn_)
            drawn_ = WholePicture(PagePictureKey(standard, size()), size());
        if (drawn_) {
            PaintDirty(*this, event->region(), [this](QPainter& p, const QRect& area) { PaintPicture(p, *drawn_, area); });
            return;
        }
    }
    QPainter p(this);
    DrawPage(p, standard, size(), PreparedTexts());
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
    // Key clicks get the same treatment, so whichever of the key press or release handlers emits
    // clicked() sees the modifiers of its own event.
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
    // Hover is read from underMouse(). The enter and leave handlers call update(), so the look
    // changes as the mouse crosses the button.
    look.hover = underMouse();
    look.down = isDown();
    look.focus = hasFocus();
    DrawCornerButton(p, look, PreparedTexts());
}

QPixmap IndicatorPixmap(bool connected)
{
    const FixedTextPicture* drawn = FindFixedTextPicture(IndicatorPictureKey(connected));
    // The drawn pixels are read as rows of premultiplied ARGB, width × 4 bytes each. For the
    // 24-pixel indicator that is 96 bytes per row.
    if (drawn && drawn->pixels) {
        return QPixmap::fromImage(QImage(reinterpret_cast<const uchar*>(drawn->pixels), drawn->width, drawn->height,
            drawn->width * 4, QImage::Format_ARGB32_Premultiplied));
    }
    // Without a drawn picture, the indicator is painted onto a transparent pixmap of
    // kIndicatorSize.
    QPixmap pixmap(kIndicatorSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    DrawIndicator(p, connected);
    return pixmap;
}

}  // namespace servoprog::app
