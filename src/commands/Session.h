#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "commands/SessionSettings.h"
#include "core/Clock.h"
#include "core/Person.h"
#include "core/ShellState.h"
#include "core/StatusLog.h"
#include "crypto/Xaes.h"
#include "link/Detection.h"
#include "link/HidDevice.h"
#include "link/LinkState.h"
#include "link/PollTimer.h"
#include "link/Transport.h"
#include "params/EditorModel.h"
#include "params/Families.h"

namespace servoprog::link {
class SimulatedAdapter;
}

namespace servoprog::commands {

struct SessionOptions {
    // The adapters: the USB ones through hidapi, or the simulated adapter. Required.
    std::unique_ptr<link::HidController> controller;
    Clock* clock = nullptr;          // null: real time
    SessionNotes* notes = nullptr;   // the session log file; null: no file
    SessionSettings settings;
    // Builds the front end's 300 ms poll timer around the tick it runs. Without it the session
    // keeps a timer that only remembers whether it runs, and the front end ticks PollTick itself.
    std::function<std::unique_ptr<link::PollTimer>(std::function<void()> tick)> makePollTimer;
};

// One working session with the servo adapter: the program's single link state, report transport,
// detection, parameter block, editor model, window state and cipher, built the same way by every
// front end. The front end attaches its status log and person, calls Start, delivers the
// controller's notifications (ProcessEvents, when EventFd is readable) and runs the poll timer.
class Session {
public:
    explicit Session(SessionOptions options);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The front end's on-screen log (which copies its lines into the session log file) and the
    // person at it. Until they are attached, log lines go only to the session log file and the
    // person is one who cancels and declines everything.
    void Attach(StatusLog& screenLog, Person& person);

    // Starts listening for adapters; devices present arrive at the next ProcessEvents.
    void Start();
    // Delivers the controller's pending arrival and unplug notifications.
    void ProcessEvents();
    // A descriptor that is readable when ProcessEvents has work; -1: call it on a timer.
    int EventFd() const;
    // One cycle of the 300 ms poll.
    void PollTick();
    // Stops the poll and releases the held adapter, as the program ends.
    void FormDestroy();

    StatusLog& Log() { return log_; }
    Person& person() { return *person_; }
    SessionNotes& Notes() { return *notes_; }
    Clock& GetClock() { return clock_; }
    const SessionSettings& Settings() const { return settings_; }
    link::LinkState& Link() { return link_; }
    link::Transport& Transport() { return transport_; }
    link::Detection& Detection() { return *detection_; }
    link::PollTimer& tmr1() { return *tmr1_; }
    link::HidController& Controller() { return *controller_; }
    // The simulated adapter when the session works with one, else none.
    link::SimulatedAdapter* Simulator();
    params::ParamBlock& ParamBlock() { return paramBlock_; }
    params::EditorModel& Editor() { return editor_; }
    ShellState& Shell() { return shell_; }
    TXAes& xs1() { return xs1_; }

    // The front end's tuning dialog, which Shift + Read shows when the log holds the access word.
    // A session without one (a front end without windows) takes that Read for an ordinary Read.
    void SetTuningDialog(std::function<void()> show) { tuningDialog_ = std::move(show); }
    const std::function<void()>& TuningDialog() const { return tuningDialog_; }

    // Shows a block in the editor with the family's decoder; false for 760, an unknown family or a
    // block shorter than the family's.
    bool Decode(int family, std::span<const std::uint8_t> block);

private:
    // Forwards to the front end's log; lines that come before one is attached go to the file.
    class RelayLog : public StatusLog {
    public:
        explicit RelayLog(Session& session) : session_(session) {}
        void AppendLog(std::string_view line) override;
        void ClearLog() override;
        void DropLastLogLine() override;
        std::string LogText() const override;

    private:
        Session& session_;
    };
    class NobodyPerson;

    Clock& clock_;
    NoSessionNotes noNotes_;
    SessionNotes* notes_;
    SessionSettings settings_;
    std::unique_ptr<link::HidController> controller_;
    std::unique_ptr<Person> nobody_;
    StatusLog* screen_ = nullptr;
    Person* person_ = nullptr;
    RelayLog log_{*this};
    ShellState shell_;
    link::LinkState link_;
    link::Transport transport_;
    params::EditorModel editor_;
    params::ParamBlock paramBlock_;
    TXAes xs1_;
    std::unique_ptr<link::PollTimer> tmr1_;
    std::unique_ptr<link::Detection> detection_;
    std::function<void()> tuningDialog_;
    bool started_ = false;
};

}  // namespace servoprog::commands
