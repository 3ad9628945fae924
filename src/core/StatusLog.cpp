/*
 * Holds an in-memory log as a vector of lines, a session file that appends timestamped lines, and
 * a tee that sends each appended line to both, while clearing and dropping lines touch only the
 * screen log.
 */
#include "core/StatusLog.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace servoprog {

void MemoryStatusLog::AppendLog(std::string_view line) { lines_.emplace_back(line); }

void MemoryStatusLog::ClearLog() { lines_.clear(); }

void MemoryStatusLog::DropLastLogLine()
{
    if (!lines_.empty())
        lines_.pop_back();
}

// Puts '\n' only between lines, so there is no trailing newline and an empty log gives "".
std::string MemoryStatusLog::LogText() const
{
    std::string text;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (i)
            text += '\n';
        text += lines_[i];
    }
    return text;
}

// Typed text extends the last line, starting one on an empty log: Type("ab") then Type("c") gives
// the single line "abc".
void MemoryStatusLog::Type(std::string_view text)
{
    if (lines_.empty())
        lines_.emplace_back();
    lines_.back() += text;
}

SessionLogFile::SessionLogFile(const std::string& path) : path_(path)
{
    if (path.empty())
        return;
    std::error_code ec;
    const auto parent = std::filesystem::path(path).parent_path();
    if (!parent.empty())
        std::filesystem::create_directories(parent, ec);
    // Append mode keeps earlier sessions' lines. If opening fails, file_ stays null and Write does
    // nothing.
    file_ = std::fopen(path.c_str(), "a");
}

SessionLogFile::~SessionLogFile()
{
    if (file_)
        std::fclose(file_);
}

void SessionLogFile::Write(std::string_view line)
{
    if (!file_)
        return;
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    // Milliseconds within the current second: 1234 ms since the epoch gives 234, printed as
    // ".234".
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&t, &local);
    char stamp[40];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    // The precision argument prints exactly line.size() bytes, since a string_view need not end in
    // a null byte.
    std::fprintf(file_, "%s.%03d  %.*s\n", stamp, static_cast<int>(ms), static_cast<int>(line.size()), line.data());
    std::fflush(file_);
}

std::string SessionLogFile::DefaultPath()
{
    std::filesystem::path base;
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state)
        base = state;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::filesystem::path(home) / ".local" / "state";
    else
        return {};
    return (base / "servoprog" / "servoprog.log").string();
}

void TeeStatusLog::AppendLog(std::string_view line)
{
    screen_.AppendLog(line);
    file_.Write(line);
}

}  // namespace servoprog
