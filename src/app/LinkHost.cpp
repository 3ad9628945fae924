/*
 * Runs the session's adapter link inside the Qt event loop and builds the --simulate command-line
 * option. LinkHost delivers the controller's notifications when the session's event descriptor
 * turns readable or, when it has none, every 100 ms on a timer. Each delivery, whichever source
 * triggers it, passes through the runner given at construction. QtPollTimer adapts a QTimer to the
 * link's poll timer interface.
 */
#include "app/LinkHost.h"

#include <QSocketNotifier>

#include "link/sim/SimulateOption.h"

namespace servoprog::app {
namespace {

// How often a controller without an event descriptor is asked for its notifications.
constexpr int kEventPollMs = 100;

}  // namespace

QtPollTimer::QtPollTimer(std::function<void()> tick)
{
    timer_.setInterval(kIntervalMs);
    QObject::connect(&timer_, &QTimer::timeout, std::move(tick));
}

QCommandLineOption SimulateOption()
{
    return QCommandLineOption(QStringLiteral("simulate"),
        QStringLiteral("Work with a simulated adapter holding a servo of FAMILY (%1), or none for an adapter "
                       "without a servo.")
            .arg(QString::fromStdString(link::FamilyListText())),
        QStringLiteral("FAMILY"));
}

std::optional<int> ParseSimulateValue(const QString& value, QString& error)
{
    std::string text;
    // On failure the parser fills text with the problem; error is written only then and is left as
    // it was on success.
    const auto family = link::ParseSimulateFamily(value.toStdString(), text);
    if (!family)
        error = QString::fromStdString(text);
    return family;
}

LinkHost::LinkHost(commands::Session& session, Runner runner, QObject* parent)
    : QObject(parent), session_(session), runner_(std::move(runner))
{
    eventTimer_.setInterval(kEventPollMs);
    connect(&eventTimer_, &QTimer::timeout, this, &LinkHost::ProcessEvents);
}

LinkHost::~LinkHost() = default;

void LinkHost::Start()
{
    // A second Start returns here, so the session is never started twice and no second notifier or
    // timer is set up.
    if (started_)
        return;
    started_ = true;
    session_.Start();
    const int fd = session_.EventFd();
    if (fd >= 0) {
        notifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, &LinkHost::ProcessEvents);
    } else {
        eventTimer_.start();
    }
    // The zero-delay shot delivers what the session already holds, such as devices present at
    // start, as soon as the event loop runs, without waiting for the descriptor or the first timer
    // tick.
    QTimer::singleShot(0, this, &LinkHost::ProcessEvents);
}

void LinkHost::ProcessEvents()
{
    runner_([this] { session_.ProcessEvents(); });
}

}  // namespace servoprog::app
