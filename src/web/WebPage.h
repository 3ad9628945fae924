#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/Person.h"
#include "core/StatusLog.h"
#include "link/PollTimer.h"

namespace servoprog::web {

// The page's pieces that the core talks to. Each forwards to the page's script (web/app.js),
// which owns the elements; the modal ones suspend the running command until the person answers.

// The session log kept in the browser's storage (localStorage), every line with its time; the
// page offers it as a download. It keeps the newest lines within a fixed size.
class BrowserSessionNotes : public SessionNotes {
public:
    void Note(std::string_view line) override;
};

// The status log box: a text box the person can type into. Appended lines are copied into the
// session notes.
class WebStatusLog : public StatusLog {
public:
    explicit WebStatusLog(SessionNotes& notes) : notes_(notes) {}
    void AppendLog(std::string_view line) override;
    void ClearLog() override;
    void DropLastLogLine() override;
    std::string LogText() const override;

private:
    SessionNotes& notes_;
};

// The person at the page: files are chosen in the page's own file dialog (the browser's file
// input) and land in the module's memory file system; a save is handed to the browser as a
// download once the command ends; questions and errors are modal dialogs of the page.
class WebPerson : public Person {
public:
    // Shift at the click that started the command being run.
    void SetShift(bool held) { shift_ = held; }
    bool ShiftHeld() const override { return shift_; }
    std::optional<FileChoice> ChooseOpenFile(std::string_view filter, int filterEntry) override;
    std::optional<std::string> ChooseSaveFile(std::string_view filter, int filterEntry) override;
    bool Confirm(std::string_view text) override;
    void ShowError(std::string_view text) override;
    void RepaintLog() override;

private:
    bool shift_ = false;
};

// The 300 ms poll timer: the page ticks the session while it runs, never during another call.
class WebPollTimer : public link::PollTimer {
public:
    void Start() override;
    void Stop() override;
    bool IsRunning() const override { return running_; }

private:
    bool running_ = false;
};

}  // namespace servoprog::web
