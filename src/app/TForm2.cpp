#include "app/TForm2.h"

#include <QLabel>
#include <QVBoxLayout>

namespace servoprog::app {

TForm2::TForm2(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setStyleSheet(QStringLiteral("QDialog { background: rgb(35,24,21); border: 1px solid #5a443b; }"
                                 "QLabel { color: white; font: 13px 'Arial'; }"));
    message_ = new QLabel(this);
    message_->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(message_);
    resize(360, 160);
}

}  // namespace servoprog::app
