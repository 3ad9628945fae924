#pragma once

#include <QObject>
#include <QWidget>

#include "app/EditorBinding.h"
#include "params/EditorModel.h"

namespace servoprog::app {

// The parameter controls of the two editor pages, drawn from the editor model. The controls are
// created as children of the pages the main window provides, each named after its control
// (rztrAngle, ckNB, lbl2, ...). The caller owns the view, which must not outlive the model; it may
// outlive the pages.
class EditorView : public QObject {
    Q_OBJECT
public:
    EditorView(params::EditorModel& model, QWidget* standardPage, QWidget* reducedPage);

    QWidget* Widget(params::ControlId id) const { return binding_->Widget(id); }

private:
    void BuildStandardPage(QWidget* page);
    void BuildReducedPage(QWidget* page);

    params::EditorModel& model_;
    EditorBinding* binding_ = nullptr;
};

}  // namespace servoprog::app
