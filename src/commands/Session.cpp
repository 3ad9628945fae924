#include "commands/Session.h"

#include <stdexcept>

#include "link/sim/SimulatedAdapter.h"
#include "params/ParamCodec.h"

namespace servoprog::commands {

// Stands in for the person until a front end attaches one: cancels every dialog, answers No.
class Session::NobodyPerson : public Person {
public:
    bool ShiftHeld() const override { return false; }
    std::optional<FileChoice> ChooseOpenFile(std::string_view, int) override { return std::nullopt; }
    std::optional<std::string> ChooseSaveFile(std::string_view, int) override { return std::nullopt; }
    bool Confirm(std::string_view) override { return false; }
    void ShowError(std::string_view) override {}
    void RepaintLog() override {}
};

void Session::RelayLog::AppendLog(std::string_view line)
{
    // The front end's log copies its lines into the session log file itself.
    if (session_.screen_)
        session_.screen_->AppendLog(line);
    else
        session_.notes_->Note(line);
}

// With no screen attached there is nothing to clear or drop, since earlier lines went only to the
// notes file.
void Session::RelayLog::ClearLog()
{
    if (session_.screen_)
        session_.screen_->ClearLog();
}

void Session::RelayLog::DropLastLogLine()
{
    if (session_.screen_)
        session_.screen_->DropLastLogLine();
}

std::string Session::RelayLog::LogText() const
{
    // With no screen the text is empty, so a search of the log for a word finds nothing.
    return session_.screen_ ? session_.screen_->LogText() : std::string();
}

// Members initialize in their declaration order, so clock_, link_ and the rest exist before
// transport_ and editor_ take them; editor_'s lambda reads link_.ServoFamily at each call.
Session::Session(SessionOptions options)
    : clock_(options.clock ? *options.clock : SystemClockInstance()),
      notes_(options.notes ? options.notes : &noNotes_),
      settings_(options.settings),
      controller_(std::move(options.controller)),
      nobody_(std::make_unique<NobodyPerson>()),
      person_(nobody_.get()),
      transport_(link_, clock_),
      editor_([this] { return link_.ServoFamily; })
{
    // A null controller throws here, before the timer or Detection are built.
    if (!controller_)
        throw std::invalid_argument("A session needs an adapter controller");
    transport_.SetReadTimeoutMs(settings_.readTimeoutMs);
    auto tick = [this] { PollTick(); };
    tmr1_ = options.makePollTimer ? options.makePollTimer(tick) : std::make_unique<link::ManualPollTimer>();
    // Built after tmr1_ because Detection takes the timer by reference.
    detection_ = std::make_unique<link::Detection>(*controller_, link_, transport_, clock_, log_, shell_, *tmr1_);
    detection_->SetNotes(*notes_);
    detection_->SetDecoder([this](int family, std::span<const std::uint8_t> block) { Decode(family, block); });
    // The editor's captions run once before anything shows them.
    editor_.RunStartCaptions();
}

Session::~Session()
{
    // FormDestroy stops the poll and releases the adapter first; clearing the listener then stops
    // the controller from calling Detection, which is destroyed before the controller.
    FormDestroy();
    controller_->SetListener(nullptr);
}

void Session::Attach(StatusLog& screenLog, Person& person)
{
    screen_ = &screenLog;
    person_ = &person;
}

void Session::Start()
{
    // A repeated call does nothing, so the listener is set only once.
    if (started_)
        return;
    started_ = true;
    controller_->SetListener(detection_.get());
}

void Session::ProcessEvents()
{
    controller_->ProcessEvents();
}

int Session::EventFd() const
{
    return controller_->EventFd();
}

void Session::PollTick()
{
    detection_->tmr1Timer();
}

void Session::FormDestroy()
{
    detection_->FormDestroy();
}

link::SimulatedAdapter* Session::Simulator()
{
    // Null for any other controller type.
    return dynamic_cast<link::SimulatedAdapter*>(controller_.get());
}

bool Session::Decode(int family, std::span<const std::uint8_t> block)
{
    return params::ShowParams(family, editor_, shell_, block);
}

}  // namespace servoprog::commands
