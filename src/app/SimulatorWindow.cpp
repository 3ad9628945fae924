#include "app/SimulatorWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace servoprog::app {
namespace {

using Fault = link::SimulatedAdapter::Fault;

struct FaultChoice {
    const char* text;
    Fault fault;
};

constexpr FaultChoice kFaults[] = {
    {"Write fails", Fault::WriteFails},
    {"Read fails", Fault::ReadFails},
    {"Read times out", Fault::ReadTimesOut},
    {"Acknowledge 0", Fault::Refused},
    {"Probe refused", Fault::ProbeRefused},
    {"Unplug during the exchange", Fault::Unplug},
    {"Garbage answer", Fault::Garbage},
};

}  // namespace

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

    denyAccess_ = new QCheckBox(QStringLiteral("Deny access to the adapter"), this);
    denyAccess_->setObjectName(QStringLiteral("denyAccess"));
    connect(denyAccess_, &QCheckBox::toggled, this, [this](bool deny) {
        adapter_.SetClaimError(deny ? link::ClaimError::PermissionDenied : link::ClaimError::None);
    });

    fault_ = new QComboBox(this);
    fault_->setObjectName(QStringLiteral("fault"));
    for (std::size_t i = 0; i < std::size(kFaults); ++i)
        fault_->addItem(QString::fromLatin1(kFaults[i].text), static_cast<int>(i));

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
    layout->addWidget(denyAccess_, 4, 0, 1, 2);
    layout->addWidget(fault_, 5, 0);
    layout->addWidget(button("injectFault", QStringLiteral("At next exchange"), &SimulatorWindow::InjectFault), 5, 1);
    layout->addWidget(state_, 6, 0, 1, 2);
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

void SimulatorWindow::InjectFault()
{
    adapter_.InjectFault(kFaults[static_cast<std::size_t>(fault_->currentData().toInt())].fault);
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
