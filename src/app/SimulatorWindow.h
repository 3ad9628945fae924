#pragma once

#include <QWidget>

#include <functional>

#include "link/sim/SimulatedAdapter.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace servoprog::app {

// A small window beside the main window while simulating: plugs and unplugs the simulated adapter
// and its servo and chooses the servo's family, so that every detection path can be tried by hand.
class SimulatorWindow : public QWidget {
    Q_OBJECT
public:
    // changed runs after every action, e.g. to deliver the notifications at once.
    explicit SimulatorWindow(link::SimulatedAdapter& adapter, std::function<void()> changed = {}, QWidget* parent = nullptr);

    // Puts the window to the right of the given one, tops aligned.
    void PlaceBeside(const QWidget& window);

    void PlugAdapter();
    void UnplugAdapter();
    void PlugServo();
    void UnplugServo();
    // The fault chosen in the window happens at the next exchange.
    void InjectFault();
    int ChosenFamily() const;
    // A line saying what is plugged in.
    QString StateText() const;

private:
    void Changed();

    link::SimulatedAdapter& adapter_;
    std::function<void()> changed_;
    QComboBox* family_ = nullptr;
    QCheckBox* configured_ = nullptr;
    QCheckBox* denyAccess_ = nullptr;
    QComboBox* fault_ = nullptr;
    QLabel* state_ = nullptr;
};

}  // namespace servoprog::app
