/*
 * Implements the command-line person, status log and notes that the session reports to, together
 * with the FrontEnd that builds them around one optional session log file. The person answers
 * dialogs from a file set in advance and questions from --yes or the terminal, keeping the text of
 * every error. The log keeps a history of every line, writes each line to the log file and echoes
 * it to stderr, drawing percentages as a progress bar on a terminal.
 */
#include "cli/CliFrontEnd.h"

#include <ostream>

namespace servoprog::cli {
namespace {

// "37%": a progress line of a firmware update.
bool IsPercentage(std::string_view line)
{
    // Accepts one to three digits followed by '%', so "7%" and "100%" match while "%" and "1000%"
    // do not.
    if (line.size() < 2 || line.size() > 4 || line.back() != '%')
        return false;
    for (std::size_t i = 0; i + 1 < line.size(); ++i)
        if (line[i] < '0' || line[i] > '9')
            return false;
    return true;
}

}  // namespace

std::optional<FileChoice> CliPerson::ChooseOpenFile(std::string_view, int filterEntry)
{
    if (!file_)
        return std::nullopt;
    // A chosen file is used once: exchange empties it, so a second dialog is cancelled unless
    // SetFile is called again.
    return FileChoice{*std::exchange(file_, std::nullopt), filterEntry};
}

std::optional<std::string> CliPerson::ChooseSaveFile(std::string_view, int)
{
    return std::exchange(file_, std::nullopt);
}

bool CliPerson::Confirm(std::string_view text)
{
    if (options_.yes)
        return true;
    // Without --yes or a terminal, the question is refused and recorded as an error. Outside
    // --json, it is also printed along with the question.
    if (!environment_.askYesNo) {
        errors_.emplace_back("A question needs an answer and there is no terminal to ask on: give --yes to answer Yes");
        if (!options_.json)
            *environment_.err << "servoctl: " << text << "\nservoctl: no terminal to answer on; give --yes to answer Yes\n";
        return false;
    }
    return environment_.askYesNo(text);
}

void CliPerson::ShowError(std::string_view text)
{
    errors_.emplace_back(text);
    if (!options_.json)
        *environment_.err << "servoctl: error: " << text << "\n";
}

void CliLog::AppendLog(std::string_view line)
{
    const bool progress = IsPercentage(line);
    // Drops a progress line that equals the one just before it, so each percentage appears once in
    // the history, the file and stderr.
    if (progress && !history_.empty() && history_.back() == line)
        return;  // the same percentage again
    MemoryStatusLog::AppendLog(line);
    history_.emplace_back(line);
    if (file_)
        file_->Write(line);
    if (!Echo())
        return;
    std::ostream& err = *environment_.err;
    if (progress && environment_.errIsTerminal) {
        // The bar is 40 columns wide: 37% fills 37*40/100 = 14 columns with '#' and 26 with
        // spaces. The carriage return redraws the same terminal line.
        const int percent = std::stoi(std::string(line.substr(0, line.size() - 1)));
        const int filled = percent * 40 / 100;
        err << "\r[" << std::string(static_cast<std::size_t>(filled), '#')
            << std::string(static_cast<std::size_t>(40 - filled), ' ') << "] " << line << std::flush;
        barOpen_ = true;
        return;
    }
    // A normal line after a bar first ends the bar's line.
    if (barOpen_) {
        err << "\n";
        barOpen_ = false;
    }
    err << line << "\n";
}

void CliLog::Finish()
{
    if (barOpen_)
        *environment_.err << "\n";
    barOpen_ = false;
}

void CliNotes::Note(std::string_view line)
{
    if (file_)
        file_->Write(line);
    if (options_.verbose && !options_.json)
        *environment_.err << "  " << line << "\n";
}

// The log and notes get the file only if it opened; otherwise they write to no file.
FrontEnd::FrontEnd(const Options& options, Environment& environment, const std::string& logPath)
    : file_(logPath.empty() ? nullptr : std::make_unique<SessionLogFile>(logPath)),
      log_(options, environment, file_ && file_->IsOpen() ? file_.get() : nullptr),
      person_(options, environment),
      notes_(options, environment, file_ && file_->IsOpen() ? file_.get() : nullptr)
{
}

std::string FrontEnd::FirstError() const
{
    // Error boxes come first; failing that, the search runs from the newest log line backwards.
    if (!person_.Errors().empty())
        return person_.Errors().front();
    // The core's failure lines all say "Error" or "ERROR" ("Error 04:...", "Boot Version:ERROR!").
    for (auto it = log_.History().rbegin(); it != log_.History().rend(); ++it)
        if (it->find("Error") != std::string::npos || it->find("ERROR") != std::string::npos)
            return *it;
    return {};
}

Json FrontEnd::LogJson() const
{
    Json lines = Json::Array();
    for (const std::string& line : log_.History())
        lines.Push(line);
    return lines;
}

}  // namespace servoprog::cli
