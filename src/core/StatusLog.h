#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace servoprog {

// The status log: the one channel through which the program reports to the person.
// Texts are UTF-8. Every command reports its outcome here with its exact wording.
class StatusLog {
public:
    virtual ~StatusLog() = default;
    virtual void AppendLog(std::string_view line) = 0;
    virtual void ClearLog() = 0;
    virtual void DropLastLogLine() = 0;
    // The whole text of the log, typed text included; lines joined by '\n'.
    virtual std::string LogText() const = 0;
};

// A log kept in memory: the log of a front end without a window, and of tests.
class MemoryStatusLog : public StatusLog {
public:
    void AppendLog(std::string_view line) override;
    void ClearLog() override;
    void DropLastLogLine() override;
    std::string LogText() const override;

    const std::vector<std::string>& Lines() const { return lines_; }
    // Stands for text the person typed into the log box.
    void Type(std::string_view text);

private:
    std::vector<std::string> lines_;
};

// Lines for the session log file alone, never shown on screen: the reasons of failures that the
// screen keeps quiet about by design, and the record of what was read from and written to a servo.
class SessionNotes {
public:
    virtual ~SessionNotes() = default;
    virtual void Note(std::string_view line) = 0;
};

// Notes that go nowhere, for a session without a log file.
class NoSessionNotes : public SessionNotes {
public:
    void Note(std::string_view) override {}
};

// Appends every line the log receives, with a timestamp, to a session log file, flushed line by
// line, so that what was done to a servo can be looked up later. Clearing the on-screen log leaves
// the file alone. A file that cannot be opened only disables the file half.
class SessionLogFile : public SessionNotes {
public:
    explicit SessionLogFile(const std::string& path);
    ~SessionLogFile();
    SessionLogFile(const SessionLogFile&) = delete;
    SessionLogFile& operator=(const SessionLogFile&) = delete;

    bool IsOpen() const { return file_ != nullptr; }
    const std::string& Path() const { return path_; }
    void Write(std::string_view line);
    void Note(std::string_view line) override { Write(line); }

    // $XDG_STATE_HOME/servoprog/servoprog.log, or ~/.local/state/servoprog/servoprog.log.
    static std::string DefaultPath();

private:
    std::string path_;
    std::FILE* file_ = nullptr;
};

// Forwards to the on-screen log and copies appended lines into the session log file.
class TeeStatusLog : public StatusLog {
public:
    TeeStatusLog(StatusLog& screen, SessionLogFile& file) : screen_(screen), file_(file) {}
    void AppendLog(std::string_view line) override;
    void ClearLog() override { screen_.ClearLog(); }
    void DropLastLogLine() override { screen_.DropLastLogLine(); }
    std::string LogText() const override { return screen_.LogText(); }

private:
    StatusLog& screen_;
    SessionLogFile& file_;
};

}  // namespace servoprog
