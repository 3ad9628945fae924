#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/Json.h"
#include "cli/Servoctl.h"
#include "core/Person.h"
#include "core/StatusLog.h"

namespace servoprog::cli {

// The command line as servoctl understood it.
struct Options {
    std::string command;
    std::vector<std::string> operands;
    std::optional<int> simulate;
    std::string simMemory;
    std::optional<std::string> logFile;
    std::string output;
    std::vector<std::pair<std::string, std::string>> sets;
    bool json = false, quiet = false, verbose = false, dryRun = false, yes = false, help = false, version = false;
};

// The person at the command line: Shift is never held (hidden variants have subcommands of their
// own), files come from the arguments, a question is asked on the terminal or answered by --yes,
// and an error box becomes a line on stderr.
class CliPerson : public Person {
public:
    CliPerson(const Options& options, Environment& environment) : options_(options), environment_(environment) {}

    // The file the next open or save dialog "chooses".
    void SetFile(std::string path) { file_ = std::move(path); }
    const std::vector<std::string>& Errors() const { return errors_; }

    bool ShiftHeld() const override { return false; }
    std::optional<FileChoice> ChooseOpenFile(std::string_view filter, int filterEntry) override;
    std::optional<std::string> ChooseSaveFile(std::string_view filter, int filterEntry) override;
    bool Confirm(std::string_view text) override;
    void ShowError(std::string_view text) override;
    void RepaintLog() override {}

private:
    const Options& options_;
    Environment& environment_;
    std::optional<std::string> file_;
    std::vector<std::string> errors_;
};

// The status log of the command line: lines go to stderr (unless --quiet or --json) and into the
// session log file; a percentage line replacing the one before is drawn as a progress bar on a
// terminal and printed once per value otherwise.
class CliLog : public MemoryStatusLog {
public:
    CliLog(const Options& options, Environment& environment, SessionLogFile* file)
        : options_(options), environment_(environment), file_(file) {}

    void AppendLog(std::string_view line) override;
    void ClearLog() override {}
    // Ends a progress bar that is still on the terminal line.
    void Finish();
    // Every line appended, in order, progress lines included once per value.
    const std::vector<std::string>& History() const { return history_; }

private:
    bool Echo() const { return !options_.quiet && !options_.json; }

    const Options& options_;
    Environment& environment_;
    SessionLogFile* file_;
    std::vector<std::string> history_;
    bool barOpen_ = false;
};

// The session's notes (the audit trail and quiet failures): the session log file, and stderr too
// with --verbose.
class CliNotes : public SessionNotes {
public:
    CliNotes(const Options& options, Environment& environment, SessionLogFile* file)
        : options_(options), environment_(environment), file_(file) {}
    void Note(std::string_view line) override;

private:
    const Options& options_;
    Environment& environment_;
    SessionLogFile* file_;
};

// Everything of the command-line front end that the session talks to.
class FrontEnd {
public:
    FrontEnd(const Options& options, Environment& environment, const std::string& logPath);

    StatusLog& Log() { return log_; }
    CliLog& Lines() { return log_; }
    CliPerson& person() { return person_; }
    SessionNotes& Notes() { return notes_; }
    void Finish() { log_.Finish(); }

    // The first error box's text, else the last log line that reads as an error.
    std::string FirstError() const;
    Json LogJson() const;

private:
    std::unique_ptr<SessionLogFile> file_;
    CliLog log_;
    CliPerson person_;
    CliNotes notes_;
};

}  // namespace servoprog::cli
