/*
 * Holds the one installed set of prepared control texts and builds the keys under which a label's
 * or a check box's text picture, and a check box's size, are looked up. A key joins the text, the
 * font description, the colour as hex ARGB, the enabled state and, for pictures, the place in the
 * window and the size. A change to any of these gives another key and so a miss.
 */
#include "app/PreparedControlTexts.h"

#include <QColor>
#include <QFont>
#include <QLabel>

namespace servoprog::app {

namespace {

// Not owned; null means the controls draw and measure themselves.
const PreparedControlTexts* installed = nullptr;

QString Place(const QWidget& widget, QPoint at)
{
    // The place is taken in the window's coordinates, so a label at (12, 40) in its window gives
    // "12,40" whatever its parent.
    const QPoint inWindow = widget.mapTo(widget.window(), at);
    return QStringLiteral("%1,%2").arg(inWindow.x()).arg(inWindow.y());
}

QString Size(QSize size) { return QStringLiteral("%1x%2").arg(size.width()).arg(size.height()); }

}  // namespace

void InstallPreparedControlTexts(const PreparedControlTexts* texts) { installed = texts; }

const PreparedControlTexts* InstalledPreparedControlTexts() { return installed; }

QString LabelPictureKey(const QLabel& label)
{
    // A label at 12,40 sized 80 by 16 ends its key with "at 12,40 80x16".
    return QStringLiteral("label \"%1\" %2 %3 %4 align %5 wrap %6 margin %7 indent %8 at %9 ")
               .arg(label.text(), label.font().toString(),
                   QString::number(label.palette().color(label.foregroundRole()).rgba(), 16),
                   label.isEnabled() ? QStringLiteral("enabled") : QStringLiteral("disabled"),
                   QString::number(int(label.alignment())), QString::number(int(label.wordWrap())),
                   QString::number(label.margin()), QString::number(label.indent()), Place(label, QPoint(0, 0))) +
        Size(label.size()) + (label.contentsRect() == label.rect() ? QString() : QStringLiteral(" framed"));
}

QString CheckTextPictureKey(const QWidget& box, const QRect& area, const QString& text, const QFont& font,
    const QColor& colour, bool enabled)
{
    return QStringLiteral("check text \"%1\" %2 %3 %4 at %5 ")
               .arg(text, font.toString(), QString::number(colour.rgba(), 16),
                   enabled ? QStringLiteral("enabled") : QStringLiteral("disabled"), Place(box, area.topLeft())) +
        Size(area.size());
}

QString CheckBoxSizeKey(const QString& text, const QFont& font)
{
    return QStringLiteral("check box size \"%1\" %2").arg(text, font.toString());
}

}  // namespace servoprog::app
