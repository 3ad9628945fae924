#pragma once

#include <QFont>
#include <QLabel>
#include <QString>

#include "app/art/ArtworkDrawing.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QStyle;
class QWidget;

namespace servoprog::app {

// A text label that copies its picture drawn ahead while it shows what was drawn (see
// PreparedControlTexts).
class PreparedLabel : public QLabel {
public:
    explicit PreparedLabel(QWidget* parent) : QLabel(parent) {}

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace servoprog::app

namespace servoprog::app::editor_style {

// The look of the editor's controls on the dark page ground, shared by the pages, the main
// window's log and information boxes and the tuning dialog. The controls are drawn by one painted
// style and coloured by their palettes, so that building them parses nothing.
QSlider* TrackBar(QWidget* parent);
QLabel* Caption(QWidget* parent);
// A rounded box that shows its checked state as a white tick on blue, unmistakable for the
// hover or focus outline of an unchecked one.
QCheckBox* CheckBox(QWidget* parent);
// The width a check box takes: what it asks for, measured ahead where it was.
int CheckBoxWidth(QCheckBox* box);
// Where a check box of the given rectangle draws its text.
QRect CheckBoxTextArea(const QRect& box);
QComboBox* List(QWidget* parent);
// suffix is " S" or " %".
QDoubleSpinBox* LevelEdit(QWidget* parent, const QString& suffix);

// The servo information box and its labels; the page beneath draws the box's frame and caption.
void StyleInfoBox(QGroupBox* box);
void StyleInfoLabel(QLabel* label);
// The status log: light text on its very dark blue ground, which the box paints itself, and slim
// scroll bars.
void StyleLogBox(QPlainTextEdit* box);
// The rounded button of the tuning dialog.
void StyleDialogButton(QPushButton* button);

// The painted style the functions above set on their controls; it lives as long as the
// application.
QStyle* ControlStyle();

}  // namespace servoprog::app::editor_style
