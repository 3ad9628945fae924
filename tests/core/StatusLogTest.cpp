/*
 * Checks the status output pieces. MemoryStatusLog keeps lines, lets typed text join the last line
 * and drops or clears lines. TeeStatusLog copies each line to the screen log and to a
 * SessionLogFile, and the file keeps lines the screen has cleared. SessionLogFile finds its
 * default path from XDG_STATE_HOME and only turns itself off when it cannot open. ShellState calls
 * its listeners only when a value actually changes.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/ShellState.h"
#include "core/StatusLog.h"

namespace servoprog {
namespace {

TEST(MemoryStatusLog, KeepsLinesAndTypedText)
{
    MemoryStatusLog log;
    log.AppendLog("V24.05");
    log.AppendLog("Adapter plug-in!");
    log.Type(" tidal");
    // Type adds to the last line with no newline of its own.
    EXPECT_EQ(log.LogText(), "V24.05\nAdapter plug-in! tidal");
    log.DropLastLogLine();
    EXPECT_EQ(log.LogText(), "V24.05");
    log.ClearLog();
    log.DropLastLogLine();  // nothing left to drop: no effect
    EXPECT_EQ(log.LogText(), "");
}

TEST(SessionLogFile, AppendsTimestampedLinesAndSurvivesClear)
{
    // The directory is named per process and removed first, so leftovers from an earlier run
    // cannot hide a failure; the missing "nested" level checks that parent directories are
    // created.
    const auto dir = std::filesystem::temp_directory_path() / ("servoprog-log-" + std::to_string(::getpid()));
    const auto path = (dir / "nested" / "servoprog.log").string();
    std::filesystem::remove_all(dir);
    {
        MemoryStatusLog screen;
        SessionLogFile file(path);
        ASSERT_TRUE(file.IsOpen());
        TeeStatusLog log(screen, file);
        log.AppendLog("V24.05");
        // Clearing empties the screen log, but the file still holds both lines.
        log.ClearLog();
        log.AppendLog("Adapter plug-in!");
        EXPECT_EQ(screen.LogText(), "Adapter plug-in!");
    }
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    const std::string content = text.str();
    // Two spaces separate the timestamp from each line's text.
    EXPECT_NE(content.find("  V24.05\n"), std::string::npos);
    EXPECT_NE(content.find("  Adapter plug-in!\n"), std::string::npos);
    // Each line starts with a date: 2026-12-12 17:00:00.000
    EXPECT_EQ(content[4], '-');
    EXPECT_EQ(content[19], '.');
    std::filesystem::remove_all(dir);
}

TEST(SessionLogFile, DefaultPathFollowsXdgStateHome)
{
    // The variable is saved and restored so later tests see the environment they started with.
    const char* old = std::getenv("XDG_STATE_HOME");
    const std::string saved = old ? old : "";
    ::setenv("XDG_STATE_HOME", "/tmp/state-here", 1);
    EXPECT_EQ(SessionLogFile::DefaultPath(), "/tmp/state-here/servoprog/servoprog.log");
    if (old)
        ::setenv("XDG_STATE_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_STATE_HOME");
}

TEST(SessionLogFile, UnwritablePathOnlyDisablesTheFile)
{
    // Nothing can be created under /proc, so opening fails, and Write on the closed file must do
    // nothing.
    SessionLogFile file("/proc/servoprog-cannot-write/servoprog.log");
    EXPECT_FALSE(file.IsOpen());
    file.Write("nothing happens");
}

TEST(ShellState, NotifiesOnlyOnChange)
{
    ShellState shell;
    int changes = 0;
    shell.AddListener([&] { ++changes; });
    // Both calls set values the fresh state already holds, so no listener runs.
    shell.ShowConnected(false);
    shell.ResetLabels();
    EXPECT_EQ(changes, 0);
    shell.ShowConnected(true);
    shell.SetServoName(EditorPage::Reduced, "DS 855");
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(shell.Labels(EditorPage::Reduced).name, "Servo Name: DS 855");
    // Labels are kept per page, so naming the Reduced page leaves the Standard label empty.
    EXPECT_EQ(shell.Labels(EditorPage::Standard).name, "Servo Name: ");
    shell.ResetLabels();
    EXPECT_EQ(shell.Labels(EditorPage::Reduced).name, "Servo Name: ");
}

}  // namespace
}  // namespace servoprog
