#pragma once

#include <QCommandLineOption>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

#include "core/Clock.h"
#include "core/ShellState.h"
#include "core/StatusLog.h"
#include "link/Detection.h"
#include "link/HidDevice.h"
#include "link/LinkState.h"
#include "link/PollTimer.h"
#include "link/sim/SimulatedAdapter.h"
#include "link/Transport.h"

class QSocketNotifier;

namespace servoprog::app {

// The poll timer tmr1 on a QTimer; every timeout runs the tick.
class QtPollTimer : public link::PollTimer {
public:
    explicit QtPollTimer(std::function<void()> tick);
    void Start() override { timer_.start(); }
    void Stop() override { timer_.stop(); }
    bool IsRunning() const override { return timer_.isActive(); }
    QTimer& Timer() { return timer_; }

private:
    QTimer timer_;
};

// The option --simulate FAMILY for the program's command-line parser.
QCommandLineOption SimulateOption();
// Its value: a family (438, 760, 850, 851, 855), or 0 for "none" (an adapter without a servo);
// nothing and an error text for anything else.
std::optional<int> ParseSimulateValue(const QString& value, QString& error);

// Runs the adapter link inside the Qt event loop: owns the HID controller (the real adapters
// through hidapi, or the simulated adapter), delivers its notifications as they come, ticks the
// 300 ms poll and holds the detection that does the work.
class LinkHost : public QObject {
    Q_OBJECT
public:
    LinkHost(std::unique_ptr<link::HidController> controller, link::LinkState& state, link::Transport& transport,
        Clock& clock, StatusLog& log, ShellState& shell, QObject* parent = nullptr);
    ~LinkHost() override;

    // Hands identified blocks to the family's decoder (ShowParams850 etc.).
    void SetDecoder(link::Detection::Decoder decoder) { detection_.SetDecoder(std::move(decoder)); }
    // Every notification and poll tick runs through this (e.g. a handler that shows escaping errors
    // in an error box); by default they run directly.
    void SetHandlerRunner(std::function<void(const std::function<void()>&)> runner) { runner_ = std::move(runner); }

    // Starts listening. Devices already present arrive once the event loop runs.
    void Start();
    // Stops the poll and releases the held adapter; for the main window's destruction.
    void FormDestroy();
    // Delivers the controller's pending notifications now.
    void ProcessEvents();

    link::Detection& Detection() { return detection_; }
    link::PollTimer& tmr1() { return tmr1_; }
    link::HidController& Controller() { return *controller_; }
    // The simulated adapter when simulating, else none.
    link::SimulatedAdapter* Simulator() { return dynamic_cast<link::SimulatedAdapter*>(controller_.get()); }

private:
    void Run(const std::function<void()>& handler);

    std::unique_ptr<link::HidController> controller_;
    QtPollTimer tmr1_;
    link::Detection detection_;
    std::function<void(const std::function<void()>&)> runner_;
    QSocketNotifier* notifier_ = nullptr;
    QTimer eventTimer_;
    bool started_ = false;
};

}  // namespace servoprog::app
