#include "app/Artwork.h"
#include "app/FixedTextPictures.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

namespace servoprog::app {

HeaderPicture::HeaderPicture(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("img1"));
    setFixedSize(kHeaderSize);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

namespace {

// A picture drawn ahead that covers a whole widget of the given size, opaque and so the same in the
// widget's own format, used where it is without a copy; or a null image.
QImage WholePicture(const QString& key, QSize size, QImage::Format format)
{
    const FixedTextPicture* drawn = FindFixedTextPicture(key);
    if (!drawn || drawn->x != 0 || drawn->y != 0 || QSize(drawn->width, drawn->height) != size)
        return {};
    return QImage(reinterpret_cast<const uchar*>(drawn->pixels), drawn->width, drawn->height, drawn->width * 4, format);
}

// Copies the dirty part of a widget's picture. Rectangle by rectangle: under a clip of one
// rectangle the copy is a plain blit, where a clip of several would blend it pixel span by span.
void CopyPicture(QWidget& widget, const QImage& picture, const QRegion& dirty)
{
    QPainter p(&widget);
    const qreal ratio = picture.devicePixelRatio();
    for (const QRect& area : dirty) {
        p.setClipRect(area);
        p.drawImage(area, picture, QRectF(QPointF(area.topLeft()) * ratio, QSizeF(area.size()) * ratio).toRect());
    }
}

}  // namespace

void HeaderPicture::paintEvent(QPaintEvent* event)
{
    const qreal ratio = devicePixelRatioF();
    if (picture_.isNull() || picture_.devicePixelRatio() != ratio) {
        if (ratio == 1)
            picture_ = WholePicture(HeaderPictureKey(size()), size(), kHeaderFormat);
        if (picture_.isNull()) {
            picture_ = QImage(size() * ratio, kHeaderFormat);
            picture_.setDevicePixelRatio(ratio);
            QPainter p(&picture_);
            DrawHeader(p, size(), PreparedTexts());
        }
    }
    CopyPicture(*this, picture_, event->region());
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
    setFixedSize(kPageSize);
}

void PagePicture::paintEvent(QPaintEvent* event)
{
    const bool standard = kind_ == Kind::Standard;
    if (picture_.isNull() && devicePixelRatioF() == 1)
        picture_ = WholePicture(PagePictureKey(standard, size()), size(), kBackingStoreFormat);
    if (!picture_.isNull()) {
        CopyPicture(*this, picture_, event->region());
        return;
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
    if (const FixedTextPicture* drawn = FindFixedTextPicture(IndicatorPictureKey(connected))) {
        return QPixmap::fromImage(QImage(reinterpret_cast<const uchar*>(drawn->pixels), drawn->width, drawn->height,
            drawn->width * 4, QImage::Format_ARGB32_Premultiplied));
    }
    QPixmap pixmap(kIndicatorSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    DrawIndicator(p, connected);
    return pixmap;
}

}  // namespace servoprog::app
