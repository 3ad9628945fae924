#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <array>

#include "params/EditorModel.h"

namespace servoprog::app {

// Keeps widgets and editor controls in step both ways: a person's change goes into the model,
// and every model change (from rules and decoders too) is shown, without echoing back. A spin
// edit's value is never rounded by being shown: the model keeps 28.627451 while the box shows
// 28.6, until the person edits it.
class EditorBinding : public QObject {
    Q_OBJECT
public:
    EditorBinding(params::EditorModel& model, QObject* parent);
    ~EditorBinding() override;

    // Binds a widget of the control's kind: QSlider for track bars and tuning values, QCheckBox,
    // QComboBox, QDoubleSpinBox, QLabel for captions and headings. Shows the control's state at once.
    void Bind(params::ControlId id, QWidget* widget);
    QWidget* Widget(params::ControlId id) const;

private:
    void Sync(params::ControlId id);

    params::EditorModel& model_;
    int listener_ = 0;
    std::array<QPointer<QWidget>, params::kControlCount> widgets_{};
    bool syncing_ = false;
};

}  // namespace servoprog::app
