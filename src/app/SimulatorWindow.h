#pragma once

#include <QWidget>

#include <functional>

#include "link/sim/SimulatedAdapter.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace servoprog::app {

// Where a window of frame size `size` goes beside a main window framed by `main`, within the
// available area of the screen: right of it if it fits there, else left of it, else below it;
// tops (or, below, left edges) aligned as far as the area allows. When it fits nowhere it lies
// inside the area against its left, right or bottom edge, wherever it covers the least of the main window.
QPoint PlaceBesideIn(const QRect& main, const QSize& size, const QRect& available);

// A small window beside the main window while simulating: plugs and unplugs the simulated adapter
// and its servo and chooses the servo's family, so that every detection path can be tried by hand.
// It shows the servo's memory in hex and refreshes it whenever the memory changes, so that a Write
// or a factory restore can be watched as it lands; it holds the adapter's memory listener meanwhile.
class SimulatorWindow : public QWidget {
    Q_OBJECT
public:
    // changed runs after every action, e.g. to deliver the notifications at once.
    explicit SimulatorWindow(link::SimulatedAdapter& adapter, std::function<void()> changed = {}, QWidget* parent = nullptr);
    ~SimulatorWindow() override;

    // Puts the window beside the given one where it fits on the screen showing that one
    // (PlaceBesideIn).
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
    // The servo's memory, 16 bytes a row after the row's address: "0010  3B D0 ...", each block
    // under a line naming it.
    static QString MemoryText(const link::SimulatedServo* servo);
    // Shows the memory of the servo as it is now.
    void RefreshMemory();
    // The bootloader version chosen and the flash's fill, for the servo plugged in now.
    void RefreshBootloader();

private:
    void Changed();

    link::SimulatedAdapter& adapter_;
    std::function<void()> changed_;
    QComboBox* family_ = nullptr;
    QCheckBox* configured_ = nullptr;
    QCheckBox* denyAccess_ = nullptr;
    QComboBox* fault_ = nullptr;
    QCheckBox* refuseRestore_ = nullptr;
    QLabel* state_ = nullptr;
    QComboBox* bootVersion_ = nullptr;
    QLabel* flash_ = nullptr;
    QPlainTextEdit* memory_ = nullptr;
};

}  // namespace servoprog::app
