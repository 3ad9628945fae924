#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Clock.h"
#include "link/HidDevice.h"

namespace servoprog::cli {

// Exit codes, as sysexits has them.
enum ExitCode : int {
    kExitOk = 0,
    kExitFailed = 1,        // the servo refused, or a transfer failed
    kExitUsage = 2,         // the command line is wrong
    kExitBadInput = 65,     // an input file is not what it must be
    kExitUnavailable = 69,  // no adapter, or no servo behind it
    kExitNoPermission = 77, // the adapter is there but may not be opened
};

// What servoctl needs from the world, so that tests can run it in virtual time with the simulator.
struct Environment {
    std::ostream* out = nullptr;  // results
    std::ostream* err = nullptr;  // log lines, progress, errors
    bool outIsTerminal = false;
    bool errIsTerminal = false;
    // Asks a yes/no question on the terminal; null when there is no terminal to ask on.
    std::function<bool(std::string_view question)> askYesNo;
    Clock* clock = nullptr;  // null: real time
    // Waits at most ms for the descriptor to become readable (fd -1: just waits). Null: poll().
    std::function<void(int fd, int ms)> waitForEvents;
    // The USB adapters. Null: hidapi.
    std::function<std::unique_ptr<link::HidController>()> makeController;
    std::string settingsPath;        // the settings file; empty: defaults only
    std::string defaultLogPath;      // the session log file unless --log-file says otherwise
};

// Runs one servoctl command line (without the program name) and returns its exit code.
int Run(const std::vector<std::string>& args, Environment& environment);

// The text of --help.
std::string HelpText();

}  // namespace servoprog::cli
