#pragma once

#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

class QColor;
class QFont;
class QLabel;
class QPainter;
class QWidget;

namespace servoprog::app {

// The texts of the editor's controls as the window shows them at start (the captions, the check
// boxes' texts, the servo information labels), drawn and measured ahead at build time by
// make-fixed-texts over the standard page, so that their fonts need not be loaded and their texts
// not laid out while the program starts. The program installs them; without them, as in the tool
// that makes them, the controls draw and measure themselves. Every key names all that decides the
// pixels, so a control whose text, look or place differs from the one drawn ahead never matches.
class PreparedControlTexts {
public:
    virtual ~PreparedControlTexts() = default;
    // Copies the picture kept under key, its top left at the painter's origin; false when none is.
    virtual bool Copy(QPainter& p, const QString& key) const = 0;
    // The size kept under key.
    virtual std::optional<QSize> Size(const QString& key) const = 0;
};

void InstallPreparedControlTexts(const PreparedControlTexts* texts);
const PreparedControlTexts* InstalledPreparedControlTexts();

// A text label's whole rectangle as it shows now, at its place in its window.
QString LabelPictureKey(const QLabel& label);
// A check box's text area (its contents rectangle, in the box) as it shows now.
QString CheckTextPictureKey(const QWidget& box, const QRect& area, const QString& text, const QFont& font,
    const QColor& colour, bool enabled);
// The size a check box with this text and font asks for.
QString CheckBoxSizeKey(const QString& text, const QFont& font);

}  // namespace servoprog::app
