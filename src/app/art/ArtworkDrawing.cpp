/*
 * Paints the program's artwork with QPainter: the header band, the two editor page backgrounds,
 * the connection indicator and the rounded command buttons, and gives the fonts and rectangles
 * that windows use to lay text over them. Each fixed text passes through FixedTexts::Draw inside a
 * lambda, under a key that also names what lies beneath it, and its pen and font are set before
 * the call. The picture key functions name whole drawings the same way. DrawServo restores the
 * painter; the others leave their pens, brushes, fonts and hints set.
 */
#include "app/art/ArtworkDrawing.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace servoprog::app {

namespace editor_style {

QFont Arial(int pixelSize, bool bold)
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setStyleHint(QFont::SansSerif);  // Liberation Sans or another sans-serif where Arial is missing
    return font;
}

}  // namespace editor_style

namespace {

using editor_style::Arial;

// A small servo seen from above: case, mounting ears, output spline and a horn.
void DrawServo(QPainter& p, QRectF box)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // For the 130 x 80 box in the header, the case spans 98.8 x 44.8 from (590.6, 31.6).
    const QRectF body(box.left() + box.width() * 0.12, box.top() + box.height() * 0.22, box.width() * 0.76,
        box.height() * 0.56);
    QLinearGradient caseFill(body.topLeft(), body.bottomLeft());
    caseFill.setColorAt(0, QColor(0x3a, 0x44, 0x52));
    caseFill.setColorAt(1, QColor(0x1c, 0x22, 0x2b));
    p.setPen(QPen(QColor(0x7f, 0xb7, 0xe6), 1.5));
    p.setBrush(caseFill);
    // The ears: a band of the box's full width and half the case's height, centred on the case and
    // drawn first so the case covers its middle.
    p.drawRoundedRect(QRectF(box.left(), body.top() + body.height() * 0.25, box.width(), body.height() * 0.5), 4, 4);
    p.drawRoundedRect(body, 6, 6);
    const QPointF spline(body.left() + body.width() * 0.3, body.center().y());
    p.setBrush(QColor(0xd9, 0xdf, 0xe6));
    p.setPen(QPen(QColor(0x9a, 0xa6, 0xb2), 1));
    QPainterPath horn;
    // The horn is 1.24 case heights tall around the spline, so it stands 0.12 case heights past
    // the case's top and bottom; a radius of half its width rounds its ends.
    horn.addRoundedRect(QRectF(spline.x() - 7, spline.y() - body.height() * 0.62, 14, body.height() * 1.24), 7, 7);
    p.drawPath(horn);
    p.setBrush(QColor(0x24, 0x6b, 0xb3));
    p.drawEllipse(spline, 6, 6);
    p.setPen(QPen(QColor(0x01, 0x9f, 0xe9), 2));
    p.drawLine(QPointF(body.right() - 24, body.bottom() - 10), QPointF(body.right() - 8, body.bottom() - 10));
    p.restore();
}

}  // namespace

void DrawHeader(QPainter& p, QSize size, const FixedTexts& texts)
{
    const int width = size.width();
    const int height = size.height();
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient ground(0, 0, 0, height);
    ground.setColorAt(0, QColor(0x12, 0x2a, 0x47));
    ground.setColorAt(0.55, QColor(0x0a, 0x17, 0x2a));
    ground.setColorAt(1, QColor(0x05, 0x0b, 0x16));
    p.fillRect(QRect(QPoint(0, 0), size), ground);

    // Fine circuit lines across the band.
    p.setPen(QPen(QColor(0x1d, 0x4f, 0x80, 90), 1));
    // Eight lines, at y = 14 to 98, each falling 30 pixels between x = 330 and 760.
    for (int y = 14; y < 100; y += 12)
        p.drawLine(QPointF(330, y), QPointF(760, y + 30));
    QRadialGradient glow(QPointF(640, 52), 160);
    glow.setColorAt(0, QColor(0x01, 0x9f, 0xe9, 70));
    glow.setColorAt(1, QColor(0x01, 0x9f, 0xe9, 0));
    // The glow fades to nothing 160 pixels from (640, 52) and is filled only inside this
    // rectangle.
    p.fillRect(QRectF(460, 0, 300, 105), glow);
    DrawServo(p, QRectF(575, 14, 130, 80));

    // The size goes into the keys so a text recorded over one band size is never matched for
    // another, e.g. "header title 760x245".
    const QString sizeKey = QStringLiteral(" %1x%2").arg(width).arg(height);
    p.setPen(Qt::white);
    p.setFont(Arial(30, true));
    texts.Draw(p, QStringLiteral("header title") + sizeKey,
        [&] { p.drawText(QPointF(38, 52), QStringLiteral("SERVO PROGRAMMER")); });
    p.setPen(kInfoCaptionColour);
    p.setFont(Arial(13, false));
    texts.Draw(p, QStringLiteral("header subtitle") + sizeKey, [&] {
        p.drawText(QPointF(40, 78), QStringLiteral("Digital servo set-up  \u00b7  parameters  \u00b7  firmware"));
    });

    // Frame around the status log box, which lies at (38, 109).
    p.setPen(QPen(QColor(0x1f, 0x6f, 0xb2), 1.5));
    p.setBrush(QColor(0, 0, 0x24));
    p.drawRoundedRect(QRectF(33.5, 104.5, 699, 133), 7, 7);
    p.setPen(QPen(QColor(0x01, 0x9f, 0xe9), 2));
    // The rule lies along the last pixel row, whatever the height.
    p.drawLine(QPointF(0, height - 1), QPointF(width, height - 1));
}

QString HeaderPictureKey(QSize size) { return QStringLiteral("header %1x%2").arg(size.width()).arg(size.height()); }

namespace {

const QColor kPageEdge(0x5a, 0x44, 0x3b);

// An information box's frame, shaded a little darker than the page, and its caption in the box's
// blue.
void DrawInfoFrame(QPainter& p, QRect box, const QString& caption, const QString& key, const FixedTexts& texts)
{
    const QFont font = InfoBoxFont();
    // The frame starts kInfoFrameTop below the box, so the caption, laid from the box's top down,
    // straddles the frame's top edge.
    const QRect frame(box.x(), box.y() + kInfoFrameTop, box.width(), box.height() - kInfoFrameTop);
    const QRect label = InfoCaptionRect(caption, font).translated(box.topLeft());
    p.save();
    // Clipping out one pixel row of the frame's top under the caption breaks the top line there;
    // restoring before the caption drops the clip, so the text itself is not cut.
    p.setClipRegion(QRegion(box) - QRegion(label.x(), frame.y(), label.width(), 1));
    p.setPen(QPen(kPageEdge, 1));
    p.setBrush(QColor(0, 0, 0, 60));
    p.drawRoundedRect(QRectF(frame).adjusted(0.5, 0.5, -0.5, -0.5), 5.5, 5.5);
    p.restore();
    p.setPen(kInfoCaptionColour);
    p.setFont(font);
    texts.Draw(p, key, [&] {
        // With InfoCaptionRect's x of 8 and width of text plus 8, the text starts 12 in and ends 4
        // short of the rectangle's right edge; TextShowMnemonic here and in the measurement keeps
        // the widths equal.
        p.drawText(label.adjusted(4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, caption);
    });
}

}  // namespace

QFont InfoBoxFont() { return Arial(12, true); }

QRect InfoCaptionRect(const QString& caption, const QFont& font)
{
    // The caption's padding of 2 on both sides, and as much again between it and the frame.
    const QSize text = QFontMetrics(font).size(Qt::TextShowMnemonic, caption);
    // A caption 100 x 14 in this font gives (8, 0, 108, 14).
    return {8, 0, text.width() + 8, text.height()};
}

QRect InfoLabelRect(QSize box, int index)
{
    // 8 pixels in from the frame's left, 6 from its right, the first 12 below its top; the middle
    // one a pixel shorter than the others.
    constexpr int kHeights[] = {18, 17, 18};
    // index must be 0, 1 or 2. Tops come out at 21, 40 and 58; in the 201-wide standard box each
    // label is 185 wide.
    int top = kInfoFrameTop + 1 + 12;
    for (int i = 0; i < index; ++i)
        top += kHeights[i] + 1;
    return {1 + 8, top, box.width() - 2 - 8 - 6, kHeights[index]};
}

void DrawPage(QPainter& p, bool standard, QSize size, const FixedTexts& texts)
{
    p.setRenderHint(QPainter::Antialiasing);
    // The gradient ends at 412; below that, down to the page's 440, the default pad spread repeats
    // its last colour.
    QLinearGradient ground(0, 0, 0, 412);
    ground.setColorAt(0, QColor(46, 33, 29));
    ground.setColorAt(1, kPanelColour);
    p.fillRect(QRect(QPoint(0, 0), size), ground);
    // A lighter well behind the controls, leaving the command column free.
    p.setPen(QPen(kPageEdge, 1));
    p.setBrush(QColor(255, 255, 255, 10));
    // The well's right edge at 630.5 stops short of the command strip at 640.
    p.drawRoundedRect(QRectF(6.5, 6.5, 624, 398), 10, 10);
    if (standard) {
        // The web link drawn under its click area `img8` at (536, 352).
        p.setPen(QColor(0x01, 0x9f, 0xe9));
        p.setFont(Arial(13, true));
        texts.Draw(p, QStringLiteral("page link"), [&] {
            p.drawText(QRectF(536, 352, 92, 49), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Home page \u203a"));
        });
        DrawInfoFrame(p, kStandardInfoBox, QString::fromLatin1(kStandardInfoCaption),
            QStringLiteral("info caption standard"), texts);
    } else {
        p.setPen(QColor(0x9a, 0x86, 0x7c));
        p.setFont(Arial(12, false));
        texts.Draw(p, QStringLiteral("page reduced"), [&] {
            p.drawText(QRectF(64, 260, 400, 20), Qt::AlignLeft, QStringLiteral("Reduced parameter set"));
        });
        DrawInfoFrame(p, kReducedInfoBox, QString::fromLatin1(kReducedInfoCaption),
            QStringLiteral("info caption reduced"), texts);
    }

    // The strip behind the command buttons.
    QLinearGradient strip(kCommandStrip.left(), 0, kCommandStrip.left() + kCommandStrip.width(), 0);
    strip.setColorAt(0, QColor(24, 17, 15, 230));
    strip.setColorAt(1, QColor(40, 29, 25, 230));
    p.setPen(QPen(kPageEdge, 1));
    p.setBrush(strip);
    // The rectangle runs from 640.5 to 737.5 across and 7.5 to 375.5 down, inside kCommandStrip.
    p.drawRoundedRect(QRectF(kCommandStrip.left() + 0.5, kCommandStrip.top() + 0.5, 97, kCommandStrip.height() - 1), 9, 9);
}

QString PagePictureKey(bool standard, QSize size)
{
    return QStringLiteral("page %1 %2x%3").arg(standard ? QStringLiteral("standard") : QStringLiteral("reduced")).arg(size.width()).arg(size.height());
}

void DrawIndicator(QPainter& p, bool connected)
{
    p.setRenderHint(QPainter::Antialiasing);
    // The gradient is centred up and left of the circle's centre at (12, 12).
    QRadialGradient fill(QPointF(9, 8), 14);
    fill.setColorAt(0, connected ? QColor(0x8a, 0xf0, 0x8a) : QColor(0xf0, 0x8a, 0x80));
    fill.setColorAt(1, connected ? QColor(0x1b, 0x8a, 0x2e) : QColor(0x9a, 0x22, 0x1a));
    p.setPen(QPen(QColor(0, 0, 0, 140), 1));
    p.setBrush(fill);
    // 21 across with a 1.5-pixel margin in the 24 x 24 picture.
    p.drawEllipse(QRectF(1.5, 1.5, 21, 21));
    p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (connected) {
        p.drawLine(QPointF(7, 12.5), QPointF(10.5, 16));
        p.drawLine(QPointF(10.5, 16), QPointF(17, 8.5));
    } else {
        p.drawLine(QPointF(8, 8), QPointF(16, 16));
        p.drawLine(QPointF(16, 8), QPointF(8, 16));
    }
}

QString IndicatorPictureKey(bool connected)
{
    return connected ? QStringLiteral("indicator connected") : QStringLiteral("indicator not connected");
}

QFont CornerButtonFont() { return Arial(14, true); }

void DrawCornerButton(QPainter& p, const ButtonLook& look, const FixedTexts& texts)
{
    const auto draw = [&] {
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(look.rect).adjusted(0.5, 0.5, -0.5, -0.5);
        // A disabled button never shows hover; the cases below take disabled first, then pressed,
        // then hover or rest.
        const bool hover = look.hover && look.enabled;
        QLinearGradient fill(r.topLeft(), r.bottomLeft());
        if (!look.enabled) {
            fill.setColorAt(0, QColor(0x55, 0x55, 0x58));
            fill.setColorAt(1, QColor(0x3a, 0x3a, 0x3d));
        } else if (look.down) {
            fill.setColorAt(0, QColor(0x12, 0x3f, 0x70));
            fill.setColorAt(1, QColor(0x1d, 0x5c, 0x9e));
        } else {
            fill.setColorAt(0, hover ? QColor(0x3d, 0x95, 0xe8) : QColor(0x2b, 0x7b, 0xd1));
            fill.setColorAt(1, hover ? QColor(0x1f, 0x5f, 0xa6) : QColor(0x18, 0x4b, 0x86));
        }
        p.setPen(QPen(look.enabled ? QColor(0x8c, 0xc8, 0xff) : QColor(0x70, 0x70, 0x74), 1));
        p.setBrush(fill);
        // The corner radius follows the height: 30 / 2.6, about 11.5, for the 31-high button inset
        // half a pixel on each side.
        p.drawRoundedRect(r, r.height() / 2.6, r.height() / 2.6);
        if (look.focus) {
            p.setPen(QPen(QColor(255, 255, 255, 120), 1, Qt::DotLine));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(r.adjusted(3, 3, -3, -3), 8, 8);
        }
        p.setPen(look.enabled ? Qt::white : QColor(0xa0, 0xa0, 0xa4));
        p.setFont(look.font);
        p.drawText(look.rect, Qt::AlignCenter, look.text);
    };
    // Only the resting looks, in the usual font, are drawn ahead, whole, over the command strip.
    if (look.hover || look.down || look.focus || look.rect.topLeft() != QPoint(0, 0) || look.font != CornerButtonFont()) {
        draw();
        return;
    }
    // The key names caption, size, enabled state and window position, e.g. "button Read 87x31
    // enabled at 645,272", since the look depends on where the button lies.
    texts.Draw(p,
        QStringLiteral("button %1 %2x%3 %4 at %5,%6")
            .arg(look.text, QString::number(look.rect.width()), QString::number(look.rect.height()),
                look.enabled ? QStringLiteral("enabled") : QStringLiteral("disabled"),
                QString::number(look.inWindow.x()), QString::number(look.inWindow.y())),
        draw);
}

}  // namespace servoprog::app
