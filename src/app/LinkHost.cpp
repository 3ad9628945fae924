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
        QStringLiteral("Work with a simulated adapter holding a servo of FAMILY (438, 760, 850, 851, 855), "
                       "or none for an adapter without a servo."),
        QStringLiteral("FAMILY"));
}

std::optional<int> ParseSimulateValue(const QString& value, QString& error)
{
    std::string text;
    const auto family = link::ParseSimulateFamily(value.toStdString(), text);
    if (!family)
        error = QString::fromStdString(text);
    return family;
}

LinkHost::LinkHost(std::unique_ptr<link::HidController> controller, link::LinkState& state,
    link::Transport& transport, Clock& clock, StatusLog& log, ShellState& shell, QObject* parent)
    : QObject(parent),
      controller_(std::move(controller)),
      tmr1_([this] { Run([this] { detection_.tmr1Timer(); }); }),
      detection_(*controller_, state, transport, clock, log, shell, tmr1_)
{
    eventTimer_.setInterval(kEventPollMs);
    connect(&eventTimer_, &QTimer::timeout, this, &LinkHost::ProcessEvents);
}

LinkHost::~LinkHost()
{
    FormDestroy();
    controller_->SetListener(nullptr);
}

void LinkHost::Start()
{
    if (started_)
        return;
    started_ = true;
    controller_->SetListener(&detection_);
    const int fd = controller_->EventFd();
    if (fd >= 0) {
        notifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, &LinkHost::ProcessEvents);
    } else {
        eventTimer_.start();
    }
    QTimer::singleShot(0, this, &LinkHost::ProcessEvents);
}

void LinkHost::FormDestroy()
{
    detection_.FormDestroy();
}

void LinkHost::ProcessEvents()
{
    Run([this] { controller_->ProcessEvents(); });
}

void LinkHost::Run(const std::function<void()>& handler)
{
    if (runner_)
        runner_(handler);
    else
        handler();
}

}  // namespace servoprog::app
