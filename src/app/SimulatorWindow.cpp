#include "app/SimulatorWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace servoprog::app {

SimulatorWindow::SimulatorWindow(link::SimulatedAdapter& adapter, std::function<void()> changed, QWidget* parent)
    : QWidget(parent, Qt::Window), adapter_(adapter), changed_(std::move(changed))
{
    setWindowTitle(QStringLiteral("Adapter simulator"));
    setObjectName(QStringLiteral("SimulatorWindow"));
    auto* layout = new QGridLayout(this);

    family_ = new QComboBox(this);
    family_->setObjectName(QStringLiteral("family"));
    for (int family : link::SimulatedServo::kFamilies)
        family_->addItem(QString::number(family), family);
    if (const link::SimulatedServo* servo = adapter_.Servo())
        family_->setCurrentIndex(family_->findData(servo->Family()));
    else
        family_->setCurrentIndex(family_->findData(850));

    configured_ = new QCheckBox(QStringLiteral("Adapter configured"), this);
    configured_->setObjectName(QStringLiteral("configured"));
    configured_->setChecked(adapter_.Configuration()[0] == link::SimulatedAdapter::kConfigured);
    configured_->setToolTip(QStringLiteral("The configuration the adapter holds when it is plugged in next"));

    auto button = [this](const char* name, const QString& text, void (SimulatorWindow::*action)()) {
        auto* pushButton = new QPushButton(text, this);
        pushButton->setObjectName(QString::fromLatin1(name));
        connect(pushButton, &QPushButton::clicked, this, action);
        return pushButton;
    };

    state_ = new QLabel(this);
    state_->setObjectName(QStringLiteral("state"));

    layout->addWidget(button("plugAdapter", QStringLiteral("Plug adapter"), &SimulatorWindow::PlugAdapter), 0, 0);
    layout->addWidget(button("unplugAdapter", QStringLiteral("Unplug adapter"), &SimulatorWindow::UnplugAdapter), 0, 1);
    layout->addWidget(configured_, 1, 0, 1, 2);
    layout->addWidget(new QLabel(QStringLiteral("Servo family:"), this), 2, 0);
    layout->addWidget(family_, 2, 1);
    layout->addWidget(button("plugServo", QStringLiteral("Plug servo"), &SimulatorWindow::PlugServo), 3, 0);
    layout->addWidget(button("unplugServo", QStringLiteral("Unplug servo"), &SimulatorWindow::UnplugServo), 3, 1);
    layout->addWidget(state_, 4, 0, 1, 2);
    state_->setText(StateText());
}

void SimulatorWindow::PlaceBeside(const QWidget& window)
{
    move(window.frameGeometry().right() + 12, window.frameGeometry().top());
}

void SimulatorWindow::PlugAdapter()
{
    if (!adapter_.AdapterPlugged())
        adapter_.SetConfigured(configured_->isChecked());
    adapter_.PlugAdapter();
    Changed();
}

void SimulatorWindow::UnplugAdapter()
{
    adapter_.UnplugAdapter();
    Changed();
}

void SimulatorWindow::PlugServo()
{
    adapter_.PlugServo(ChosenFamily());
    Changed();
}

void SimulatorWindow::UnplugServo()
{
    adapter_.UnplugServo();
    Changed();
}

int SimulatorWindow::ChosenFamily() const
{
    return family_->currentData().toInt();
}

QString SimulatorWindow::StateText() const
{
    const QString adapter = adapter_.AdapterPlugged() ? QStringLiteral("plugged in") : QStringLiteral("unplugged");
    const link::SimulatedServo* servo = adapter_.Servo();
    const QString servoText = servo != nullptr ? QString::number(servo->Family()) : QStringLiteral("none");
    return QStringLiteral("Adapter: %1, servo: %2").arg(adapter, servoText);
}

void SimulatorWindow::Changed()
{
    state_->setText(StateText());
    if (changed_)
        changed_();
}

}  // namespace servoprog::app
