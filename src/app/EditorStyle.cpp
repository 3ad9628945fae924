#include "app/EditorStyle.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QSlider>

namespace servoprog::app::editor_style {

QFont Arial(int pixelSize, bool bold)
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setStyleHint(QFont::SansSerif);  // Liberation Sans or another sans-serif where Arial is missing
    return font;
}

QSlider* TrackBar(QWidget* parent)
{
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setTracking(true);
    slider->setCursor(Qt::PointingHandCursor);
    slider->setStyleSheet(QStringLiteral(
        "QSlider { background: transparent; }"
        "QSlider::groove:horizontal { height: 6px; background: #1b1311; border: 1px solid #5a443b; border-radius: 3px; }"
        "QSlider::sub-page:horizontal { background: #019fe9; border: 1px solid #017fba; border-radius: 3px; }"
        "QSlider::add-page:horizontal { background: #1b1311; border: 1px solid #5a443b; border-radius: 3px; }"
        "QSlider::handle:horizontal { background: #f2efed; border: 2px solid #019fe9; width: 12px; margin: -6px 0; border-radius: 8px; }"
        "QSlider::handle:horizontal:hover { background: #ffffff; border-color: #4cc3ff; }"
        "QSlider::sub-page:horizontal:disabled { background: #5a504c; border-color: #5a504c; }"
        "QSlider::handle:horizontal:disabled { border-color: #5a504c; }"));
    return slider;
}

QLabel* Caption(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setFont(Arial(15, false));
    label->setStyleSheet(QStringLiteral("QLabel { color: white; background: transparent; }"));
    return label;
}

QCheckBox* CheckBox(QWidget* parent)
{
    auto* box = new QCheckBox(parent);
    box->setFont(Arial(15, false));
    box->setCursor(Qt::PointingHandCursor);
    box->setStyleSheet(QStringLiteral(
        "QCheckBox { color: white; background: transparent; spacing: 8px; }"
        "QCheckBox:disabled { color: #8a7f7a; }"
        "QCheckBox::indicator { width: 14px; height: 14px; border: 1px solid #8a7468; border-radius: 3px; background: #1b1311; }"
        "QCheckBox::indicator:hover { border-color: #4cc3ff; }"
        "QCheckBox::indicator:checked { background: #019fe9; border-color: #4cc3ff; }"
        "QCheckBox::indicator:disabled { background: #2a211e; border-color: #5a504c; }"
        "QCheckBox::indicator:checked:disabled { background: #4a6a7a; }"));
    return box;
}

QComboBox* List(QWidget* parent)
{
    auto* list = new QComboBox(parent);
    list->setEditable(false);
    list->setFont(Arial(13, false));
    list->setCursor(Qt::PointingHandCursor);
    list->setStyleSheet(QStringLiteral(
        "QComboBox { background: black; color: white; border: 1px solid #5a443b; border-radius: 3px; padding: 2px 8px; }"
        "QComboBox:hover { border-color: #019fe9; }"
        "QComboBox::drop-down { border: none; width: 18px; }"
        "QComboBox::down-arrow { width: 0; height: 0; border-left: 4px solid black; border-right: 4px solid black;"
        " border-top: 5px solid #019fe9; }"
        "QComboBox::down-arrow:on { border-top-color: white; }"
        "QComboBox QAbstractItemView { background: black; color: white; selection-background-color: #019fe9; border: 1px solid #5a443b; }"));
    return list;
}

QDoubleSpinBox* LevelEdit(QWidget* parent, const QString& suffix)
{
    auto* edit = new QDoubleSpinBox(parent);
    edit->setDecimals(1);
    edit->setSuffix(suffix);
    edit->setKeyboardTracking(false);
    edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edit->setFont(Arial(13, true));
    edit->setStyleSheet(QStringLiteral(
        "QDoubleSpinBox { background: #f4f1ef; color: #0000ff; border: 1px solid #5a443b; border-radius: 3px; padding: 1px 4px; }"
        "QDoubleSpinBox:focus { border-color: #019fe9; }"
        "QDoubleSpinBox::up-button, QDoubleSpinBox::down-button { width: 14px; background: #e2dcd8; border-left: 1px solid #c2b8b3; }"
        "QDoubleSpinBox::up-button { subcontrol-position: top right; border-top-right-radius: 3px; }"
        "QDoubleSpinBox::down-button { subcontrol-position: bottom right; border-bottom-right-radius: 3px; }"
        "QDoubleSpinBox::up-button:hover, QDoubleSpinBox::down-button:hover { background: #cfe9f7; }"
        "QDoubleSpinBox::up-arrow { width: 0; height: 0; border-left: 4px solid #e2dcd8; border-right: 4px solid #e2dcd8;"
        " border-bottom: 4px solid #0000ff; }"
        "QDoubleSpinBox::down-arrow { width: 0; height: 0; border-left: 4px solid #e2dcd8; border-right: 4px solid #e2dcd8;"
        " border-top: 4px solid #0000ff; }"
        "QDoubleSpinBox::up-arrow:disabled { border-bottom-color: #6a6a9a; }"
        "QDoubleSpinBox::down-arrow:disabled { border-top-color: #6a6a9a; }"
        "QDoubleSpinBox:disabled { background: #9b928e; color: #26267a; }"
        "QDoubleSpinBox::up-button:disabled, QDoubleSpinBox::down-button:disabled { background: #9b928e; }"));
    return edit;
}

}  // namespace servoprog::app::editor_style
