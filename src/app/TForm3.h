#pragma once

#include <QWidget>

#include "app/EditorBinding.h"
#include "params/EditorModel.h"

class QPushButton;

namespace servoprog::app {

// The hidden tuning dialog: MinPower (tb_min) and SysAmp (tb_samp) of the editor model, with their
// labels updated while dragging. A borderless window, hidden at start; "OK" hides it and the
// values stay for the next Write or Save. Dragging its ground moves it.
class TForm3 : public QWidget {
    Q_OBJECT
public:
    explicit TForm3(params::EditorModel& model, QWidget* parent = nullptr);

    QPushButton* OkButton() const { return vgcrnrbtnCornerButton1_; }

public Q_SLOTS:
    void vgcrnrbtnCornerButton1Click();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    EditorBinding* binding_ = nullptr;
    QPushButton* vgcrnrbtnCornerButton1_ = nullptr;
};

}  // namespace servoprog::app
