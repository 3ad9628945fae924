#pragma once

#include <QCommandLineOption>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

#include "commands/Session.h"
#include "link/PollTimer.h"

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

// Runs the session's adapter link inside the Qt event loop: delivers the controller's
// notifications as they come (when its descriptor is readable, or on a timer when it has none).
class LinkHost : public QObject {
    Q_OBJECT
public:
    using Runner = std::function<void(const std::function<void()>&)>;

    // Every notification runs through the runner (the window's handler runner).
    LinkHost(commands::Session& session, Runner runner, QObject* parent = nullptr);
    ~LinkHost() override;

    // Starts listening. Devices already present arrive once the event loop runs.
    void Start();
    // Delivers the controller's pending notifications now.
    void ProcessEvents();

private:
    commands::Session& session_;
    Runner runner_;
    QSocketNotifier* notifier_ = nullptr;
    QTimer eventTimer_;
    bool started_ = false;
};

}  // namespace servoprog::app
