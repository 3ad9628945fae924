/*
 * Keeps the editor widgets and the controls of a params::EditorModel in step. A single model
 * listener, added in the constructor and removed in the destructor, sends every changed control id
 * to Sync. Bind stores the widget under its id, names it, and connects the widget's change signal
 * to the matching model setter. Sync then copies the model's state into the widget, with the
 * widget's signals blocked and a syncing_ flag set, so that showing a value is never taken as an
 * edit by the person.
 */
#include "app/EditorBinding.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>
#include <cmath>

namespace servoprog::app {

using params::ControlId;
using params::ControlKind;

namespace {

QString Text(const std::string& text) { return QString::fromStdString(text); }

// Integer bounds for a slider showing a real-valued control.
int WholeOf(double value) { return static_cast<int>(std::lround(std::clamp(value, -1e9, 1e9))); }

}  // namespace

EditorBinding::EditorBinding(params::EditorModel& model, QObject* parent) : QObject(parent), model_(model)
{
    // The lambda captures this, so the listener id is kept for the destructor to remove it.
    // Otherwise the model would call into a destroyed binding.
    listener_ = model_.AddListener([this](ControlId id) { Sync(id); });
}

EditorBinding::~EditorBinding() { model_.RemoveListener(listener_); }

// Gives null for a control that was never bound. Because the array holds QPointer, it also gives
// null once the widget has been deleted, so Sync skips that widget.
QWidget* EditorBinding::Widget(ControlId id) const { return widgets_[static_cast<std::size_t>(id)]; }

void EditorBinding::Bind(ControlId id, QWidget* widget)
{
    widgets_[static_cast<std::size_t>(id)] = widget;
    widget->setObjectName(QString::fromUtf8(params::ControlName(id).data(),
                                            static_cast<qsizetype>(params::ControlName(id).size())));
    switch (params::KindOf(id)) {
    case ControlKind::TrackBar:
        // The cast is not checked. The widget must be of the kind the header lists for the
        // control's kind.
        connect(static_cast<QSlider*>(widget), &QSlider::valueChanged, this, [this, id](int value) {
            // Signals raised while any Sync runs are ignored, including those from widgets other
            // than the one being shown.
            if (!syncing_)
                model_.SetPosition(id, value);
        });
        break;
    case ControlKind::TuningBar:
        connect(static_cast<QSlider*>(widget), &QSlider::valueChanged, this, [this, id](int value) {
            if (!syncing_)
                model_.SetValue(id, value);
        });
        break;
    case ControlKind::CheckBox:
        // clicked() fires only for the person's clicks, not for setChecked, so a sync never
        // reaches the model through this path.
        connect(static_cast<QCheckBox*>(widget), &QCheckBox::clicked, this, [this, id](bool checked) {
            if (syncing_)
                return;
            if (model_.Enabled(id) && !model_.ReadOnly(id))
                model_.SetChecked(id, checked);
            Sync(id);  // a rule or a read-only box may have kept another state
        });
        break;
    case ControlKind::List:
        // activated() is emitted only for a choice made by the person, not for setCurrentIndex.
        connect(static_cast<QComboBox*>(widget), &QComboBox::activated, this, [this, id](int index) {
            if (syncing_)
                return;
            model_.SetItemIndex(id, index);
            // Showing the control again puts back the index the model kept, if that differs from
            // the one chosen.
            Sync(id);
        });
        break;
    case ControlKind::SpinEdit:
        // valueChanged also fires on setValue, which is why the syncing_ guard is needed here as
        // well. After the edit, Sync shows the value the model actually accepted.
        connect(static_cast<QDoubleSpinBox*>(widget), &QDoubleSpinBox::valueChanged, this, [this, id](double value) {
            if (syncing_)
                return;
            model_.EnterValue(id, value);
            Sync(id);
        });
        break;
    case ControlKind::Caption:
    case ControlKind::Heading:
        break;
    }
    // Binding shows the model's current state at once, before the person can touch the widget.
    Sync(id);
}

void EditorBinding::Sync(ControlId id)
{
    QWidget* widget = Widget(id);
    if (!widget)
        return;
    // The previous flag is saved, so a nested Sync, started by a listener during a sync, restores
    // the outer state rather than clearing it early.
    const bool wasSyncing = syncing_;
    syncing_ = true;
    const QSignalBlocker blocker(widget);
    switch (params::KindOf(id)) {
    case ControlKind::TrackBar: {
        auto* slider = static_cast<QSlider*>(widget);
        // The range is set before the value, so a position outside the old range is not clamped to
        // it.
        slider->setRange(model_.Minimum(id), model_.Maximum(id));
        slider->setValue(model_.Position(id));
        slider->setVisible(model_.Visible(id));
        break;
    }
    case ControlKind::TuningBar: {
        auto* slider = static_cast<QSlider*>(widget);
        // Tuning values are rounded to whole numbers for the slider, so a model value of 28.627451
        // is shown at 29.
        slider->setRange(WholeOf(model_.MinValue(id)), WholeOf(model_.MaxValue(id)));
        slider->setValue(WholeOf(model_.Value(id)));
        break;
    }
    case ControlKind::CheckBox: {
        auto* box = static_cast<QCheckBox*>(widget);
        box->setText(Text(model_.Text(id)));
        box->setChecked(model_.Checked(id));
        box->setEnabled(model_.Enabled(id));
        // A read-only box looks active but ignores the person.
        box->setAttribute(Qt::WA_TransparentForMouseEvents, model_.ReadOnly(id));
        box->setFocusPolicy(model_.ReadOnly(id) ? Qt::NoFocus : Qt::StrongFocus);
        break;
    }
    case ControlKind::List: {
        auto* list = static_cast<QComboBox*>(widget);
        QStringList items;
        for (const auto& item : model_.Items(id))
            items.push_back(Text(item));
        QStringList shown;
        for (int i = 0; i < list->count(); ++i)
            shown.push_back(list->itemText(i));
        // The list is rebuilt only when its items differ from the model's. Clearing it would drop
        // the current item and the list's contents on every sync.
        if (shown != items) {
            list->clear();
            list->addItems(items);
        }
        list->setCurrentIndex(model_.ItemIndex(id));
        list->setEnabled(model_.Enabled(id));
        break;
    }
    case ControlKind::SpinEdit: {
        auto* edit = static_cast<QDoubleSpinBox*>(widget);
        const double value = model_.Value(id);
        // The box's own range must not clamp what a decoder stored; the model limits the person.
        edit->setRange(std::min(model_.MinValue(id), value), std::max(model_.MaxValue(id), value));
        edit->setSingleStep(model_.Increment(id));
        edit->setValue(value);
        edit->setEnabled(model_.Enabled(id));
        break;
    }
    case ControlKind::Caption:
    case ControlKind::Heading:
        static_cast<QLabel*>(widget)->setText(Text(model_.Text(id)));
        break;
    }
    // The flag goes back to what it was when this Sync began.
    syncing_ = wasSyncing;
}

}  // namespace servoprog::app
