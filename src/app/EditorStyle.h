#pragma once

#include <QFont>
#include <QString>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QSlider;
class QWidget;

namespace servoprog::app::editor_style {

// The look of the editor's controls on the dark page ground, shared by the pages and the tuning
// dialog.
QFont Arial(int pixelSize, bool bold);
QSlider* TrackBar(QWidget* parent);
QLabel* Caption(QWidget* parent);
QCheckBox* CheckBox(QWidget* parent);
QComboBox* List(QWidget* parent);
// suffix is " S" or " %".
QDoubleSpinBox* LevelEdit(QWidget* parent, const QString& suffix);

}  // namespace servoprog::app::editor_style
