/*
 * Implements the servoctl command line. Arguments are parsed into Options and checked against a
 * per-command table of operand counts and command-specific options. Run then builds the clock,
 * settings, front end and controller (simulated, injected or hidapi) into a Session that
 * RunCommand works on. Help and version are answered before the usage check, so they need no valid
 * command. Problems found while reading settings or setting up the simulated memory file are
 * appended to the log once the session is attached. With --json, the run ends in one JSON object
 * on out whose keys start with the command and end with ok, exitCode, error and log.
 */
#include "cli/Servoctl.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <sstream>

#include "cli/CliCommands.h"
#include "cli/CliFrontEnd.h"
#include "cli/Json.h"
#include "commands/Session.h"
#include "commands/SessionSettings.h"
#include "core/Settings.h"
#include "core/StatusLog.h"
#include "core/Version.h"
#include "link/FamilyTable.h"
#include "link/hidapi/HidapiController.h"
#include "link/sim/SimulateOption.h"
#include "link/sim/SimulatedAdapter.h"

namespace servoprog::cli {
namespace {

// Reads the command line into Options; false with a message for anything wrong.
bool ParseArguments(const std::vector<std::string>& args, Options& options, std::string& error)
{
    // Takes an option's value either from the same argument after '=' ("--log-file=a.log" gives
    // "a.log") or from the next argument, advancing i past it. It fails only when a next argument
    // is needed and none is left. An empty value after '=' is accepted.
    auto takeValue = [&](std::size_t& i, std::string_view name, std::string& value) {
        const std::string& arg = args[i];
        const std::string prefix = std::string(name) + "=";
        if (arg.rfind(prefix, 0) == 0) {
            value = arg.substr(prefix.size());
            return true;
        }
        if (i + 1 >= args.size()) {
            error = std::string(name) + " needs a value";
            return false;
        }
        value = args[++i];
        return true;
    };
    // Matches an option given bare or in its name= form, so "--simulated" matches neither form of
    // "--simulate" and falls through to unknown option.
    auto is = [](const std::string& arg, std::string_view name) {
        return arg == name || arg.rfind(std::string(name) + "=", 0) == 0;
    };
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        std::string value;
        // The first non-option argument is the command and the rest are operands. A lone "-", an
        // empty argument and everything after "--" count as non-options, so "-- --help" makes
        // "--help" the command.
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            if (options.command.empty())
                options.command = arg;
            else
                options.operands.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--json") {
            options.json = true;
        } else if (arg == "--quiet" || arg == "-q") {
            options.quiet = true;
        } else if (arg == "--verbose" || arg == "-v") {
            options.verbose = true;
        } else if (arg == "--dry-run") {
            options.dryRun = true;
        } else if (arg == "--yes" || arg == "-y") {
            options.yes = true;
        } else if (is(arg, "--simulate")) {
            if (!takeValue(i, "--simulate", value))
                return false;
            std::string problem;
            // An empty optional marks a family the parser rejects, and its reason is left in
            // problem.
            options.simulate = link::ParseSimulateFamily(value, problem);
            if (!options.simulate) {
                error = problem;
                return false;
            }
        } else if (is(arg, "--sim-memory")) {
            if (!takeValue(i, "--sim-memory", options.simMemory))
                return false;
        } else if (is(arg, "--log-file")) {
            if (!takeValue(i, "--log-file", value))
                return false;
            options.logFile = value;
        } else if (is(arg, "--output") || arg == "-o") {
            // -o takes only its next argument; a joined form such as "-ofile" matches no branch
            // and is reported as an unknown option.
            if (arg == "-o") {
                if (i + 1 >= args.size()) {
                    error = "-o needs a file name";
                    return false;
                }
                options.output = args[++i];
            } else if (!takeValue(i, "--output", value)) {
                return false;
            } else {
                options.output = value;
            }
        } else if (is(arg, "--set")) {
            if (!takeValue(i, "--set", value))
                return false;
            // The split is at the first '=', so "--set gain=a=b" sets name "gain" to "a=b". A
            // missing name ("=5") or a missing '=' is refused. Repeated --set entries are all kept
            // in order.
            const auto equals = value.find('=');
            if (equals == std::string::npos || equals == 0) {
                error = "--set takes NAME=VALUE, not \"" + value + "\"";
                return false;
            }
            options.sets.emplace_back(value.substr(0, equals), value.substr(equals + 1));
        } else {
            error = "unknown option " + arg;
            return false;
        }
    }
    return true;
}

struct CommandRule {
    const char* name;
    std::size_t minOperands, maxOperands;
    bool needsServo;
};

// Operand bounds per command: write takes an optional file, dump-write and flash exactly one, and
// the rest none.
constexpr CommandRule kCommands[] = {
    {"list", 0, 0, false},
    {"info", 0, 0, true},
    {"read", 0, 0, true},
    {"write", 0, 1, true},
    {"default", 0, 0, true},
    {"dump-write", 1, 1, true},
    {"flash", 1, 1, false},
};

const CommandRule* FindCommand(std::string_view name)
{
    for (const CommandRule& rule : kCommands)
        if (name == rule.name)
            return &rule;
    return nullptr;
}

bool CheckUsage(const Options& options, std::string& error)
{
    const CommandRule* rule = FindCommand(options.command);
    if (!rule) {
        error = options.command.empty() ? "no command given" : "unknown command \"" + options.command + "\"";
        return false;
    }
    if (options.operands.size() < rule->minOperands) {
        error = options.command + " needs a file name";
        return false;
    }
    // The message quotes the first surplus operand: "info x" has maxOperands 0, so operands[0],
    // "x", is named.
    if (options.operands.size() > rule->maxOperands) {
        error = "unexpected argument \"" + options.operands[rule->maxOperands] + "\"";
        return false;
    }
    // Command-specific options are checked only after the operand counts, so a command line with
    // both faults reports the operand one.
    if (!options.output.empty() && options.command != "read") {
        error = "-o is an option of read";
        return false;
    }
    if ((!options.sets.empty() || options.dryRun) && options.command != "write") {
        error = "--set and --dry-run are options of write";
        return false;
    }
    if (options.yes && options.command != "flash") {
        error = "--yes is an option of flash";
        return false;
    }
    return true;
}

// Waits up to ms for fd to become readable, or simply sleeps when fd is negative. Nothing is
// returned, so a caller cannot tell readiness from a timeout. A zero or negative ms returns at
// once.
void DefaultWait(int fd, int ms)
{
    if (ms <= 0)
        return;
    if (fd < 0) {
        ::usleep(static_cast<useconds_t>(ms) * 1000);
        return;
    }
    pollfd entry{fd, POLLIN, 0};
    ::poll(&entry, 1, ms);
}

}  // namespace

std::string HelpText()
{
    return std::string("Usage: servoctl [OPTIONS] COMMAND [ARGUMENTS]\n"
        "Programs digital RC servos through the USB servo adapter (")
        + "0471:13aa), the same way as the servoprog window.\n"
        "\n"
        "Commands:\n"
        "  list                      adapters found: path, product name, whether it can be opened\n"
        "  info                      identify the servo: family, name, manufacture date, firmware\n"
        "  read [-o FILE.svo]        read the parameters and print every value, or save them to a file\n"
        "  write [--set NAME=VALUE]... [FILE.svo] [--dry-run]\n"
        "                            read the servo, change values (from the file, then each --set),\n"
        "                            write it back; --dry-run prints the bytes that would change\n"
        "  default                   restore the servo's factory settings\n"
        "  dump-write FILE.svc       write a prepared enciphered dump to the servo\n"
        "  flash FILE.sfw [--yes]    update the servo's firmware; --yes answers the confirmation\n"
        "\n"
        "Options:\n"
        "  --simulate FAMILY         use a simulated adapter with a servo of FAMILY ("
        + link::FamilyListText() + ", none)\n"
        "  --sim-memory FILE         keep the simulated servo's memory in FILE between runs\n"
        "  --json                    print the result as one JSON document on stdout\n"
        "  --log-file PATH           append the session log to PATH (default: the program's session log)\n"
        "  -q, --quiet               print no log lines\n"
        "  -v, --verbose             also print what is read from and written to the servo\n"
        "  --version                 print the version\n"
        "  -h, --help                print this help\n"
        "\n"
        "Exit codes: 0 success; 1 the servo refused or a transfer failed; 2 usage error;\n"
        "65 bad input file; 69 no adapter or no servo; 77 permission denied on the adapter\n"
        "(install the udev rule: sudo scripts/install-udev-rule).\n";
}

int Run(const std::vector<std::string>& args, Environment& environment)
{
    std::ostream& out = *environment.out;
    std::ostream& err = *environment.err;
    Options options;
    std::string error;
    if (!ParseArguments(args, options, error)) {
        err << "servoctl: " << error << "\nTry 'servoctl --help'.\n";
        return kExitUsage;
    }
    // Help wins over version, and both come before CheckUsage, so "servoctl --help bogus" prints
    // the help and exits 0.
    if (options.help) {
        out << HelpText();
        return kExitOk;
    }
    if (options.version) {
        out << "servoctl " << kVersion << "\n";
        return kExitOk;
    }
    if (!CheckUsage(options, error)) {
        err << "servoctl: " << error << "\nTry 'servoctl --help'.\n";
        return kExitUsage;
    }

    // With an injected clock, waits also go through that clock and ignore the descriptor, so a
    // test in virtual time never blocks on real time. Without one, the system clock and the
    // poll-based DefaultWait are used. A waitForEvents the caller supplied is left as it is.
    Clock& clock = environment.clock ? *environment.clock : SystemClockInstance();
    if (!environment.waitForEvents) {
        if (environment.clock)
            environment.waitForEvents = [&clock](int, int ms) { clock.SleepMs(ms); };
        else
            environment.waitForEvents = DefaultWait;
    }

    const Settings settings(environment.settingsPath);
    std::vector<std::string> problems;
    commands::SessionOptions sessionOptions;
    sessionOptions.clock = &clock;
    // Settings problems are only collected here; they are appended after Attach below, once the
    // session is connected to the front end's log.
    sessionOptions.settings = commands::ReadSessionSettings(settings, problems);

    // --log-file, when given, replaces the environment's default log path.
    FrontEnd frontEnd(options, environment, options.logFile ? *options.logFile : environment.defaultLogPath);
    sessionOptions.notes = &frontEnd.Notes();

    std::string memoryProblem;
    if (options.simulate) {
        auto simulated = link::MakeSimulatedController(clock, *options.simulate, sessionOptions.settings.boot);
        // A memory file that cannot be set up does not stop the run: the simulator is still used,
        // and the reason is logged after attaching.
        if (!options.simMemory.empty() && !simulated->SetMemoryFile(options.simMemory, memoryProblem))
            memoryProblem = "Simulated servo memory not kept: " + memoryProblem;
        sessionOptions.controller = std::move(simulated);
    } else if (environment.makeController) {
        sessionOptions.controller = environment.makeController();
    } else {
        sessionOptions.controller = link::MakeHidapiController();
    }
    commands::Session session(std::move(sessionOptions));
    session.Attach(frontEnd.Log(), frontEnd.person());
    for (const std::string& problem : problems)
        frontEnd.Log().AppendLog(problem);
    if (!memoryProblem.empty())
        frontEnd.Log().AppendLog(memoryProblem);

    // "command" is set first so it leads the JSON object; RunCommand's own keys follow it.
    Json result = Json::Object();
    result.Set("command", options.command);
    const int code = RunCommand(options, session, frontEnd, environment, result);
    frontEnd.Finish();
    if (options.json) {
        // ok, exitCode and error are set only after RunCommand, once the code is known. error is
        // null when the front end recorded no error text.
        result.Set("ok", code == kExitOk);
        result.Set("exitCode", code);
        if (code != kExitOk)
            result.Set("error", frontEnd.FirstError().empty() ? Json(nullptr) : Json(frontEnd.FirstError()));
        result.Set("log", frontEnd.LogJson());
        out << result.Dump() << "\n";
    } else if (code != kExitOk && !frontEnd.FirstError().empty() && options.quiet) {
        err << "servoctl: " << frontEnd.FirstError() << "\n";
    }
    session.FormDestroy();
    return code;
}

}  // namespace servoprog::cli
