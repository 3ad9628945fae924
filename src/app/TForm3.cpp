/*
 * Builds the borderless tuning window: two caption-and-slider rows wired to the editor model
 * through an EditorBinding, an OK button that only hides it, a hand-painted rounded frame, and
 * moves started by a left press on its ground.
 */
#include "app/TForm3.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QWindow>

#include "app/EditorStyle.h"

namespace servoprog::app {

using params::ControlId;
namespace style = editor_style;

TForm3::TForm3(params::EditorModel& model, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), binding_(new EditorBinding(model, this))
{
    setObjectName(QStringLiteral("TForm3"));
    setWindowTitle(QStringLiteral("Tuning"));
    setFixedSize(320, 170);

    const struct {
        ControlId label, bar;
    } rows[] = {{ControlId::vglblLabel1, ControlId::tb_min}, {ControlId::vglblLabel2, ControlId::tb_samp}};
    // Each row takes 56 pixels: the first has its caption at 16 and its slider at 38, the second
    // its caption at 72 and its slider at 94, ending at 116 above the OK button at 130.
    int y = 16;
    for (const auto& row : rows) {
        auto* label = style::Caption(this);
        label->setGeometry(20, y, 280, 20);
        binding_->Bind(row.label, label);
        auto* slider = style::TrackBar(this);
        slider->setGeometry(20, y + 22, 280, 22);
        binding_->Bind(row.bar, slider);
        y += 56;
    }

    vgcrnrbtnCornerButton1_ = new QPushButton(QStringLiteral("OK"), this);
    vgcrnrbtnCornerButton1_->setObjectName(QStringLiteral("vgcrnrbtnCornerButton1"));
    style::StyleDialogButton(vgcrnrbtnCornerButton1_);
    vgcrnrbtnCornerButton1_->setCursor(Qt::PointingHandCursor);
    vgcrnrbtnCornerButton1_->setGeometry(220, 130, 80, 28);
    connect(vgcrnrbtnCornerButton1_, &QPushButton::clicked, this, &TForm3::vgcrnrbtnCornerButton1Click);
    hide();
}

// Nothing is reset, so the next show finds the sliders as they were left.
void TForm3::vgcrnrbtnCornerButton1Click() { hide(); }

void TForm3::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x5a, 0x44, 0x3b), 1));
    p.setBrush(QColor(35, 24, 21));
    p.drawRoundedRect(QRectF(0.5, 0.5, width() - 1, height() - 1), 10, 10);
}

void TForm3::mousePressEvent(QMouseEvent* event)
{
    // Without a native window handle no move starts; the press still reaches QWidget either way.
    if (event->button() == Qt::LeftButton && windowHandle())
        windowHandle()->startSystemMove();
    QWidget::mousePressEvent(event);
}

}  // namespace servoprog::app
