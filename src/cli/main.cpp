/*
 * Connects servoctl to the real process: the standard streams, terminal detection, and the default
 * settings and log paths. It then passes argv without the program name to cli::Run and exits with
 * its code.
 */
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "cli/Servoctl.h"
#include "core/Settings.h"
#include "core/StatusLog.h"

int main(int argc, char** argv)
{
    using namespace servoprog;
    cli::Environment environment;
    environment.out = &std::cout;
    environment.err = &std::cerr;
    environment.outIsTerminal = ::isatty(STDOUT_FILENO) != 0;
    environment.errIsTerminal = ::isatty(STDERR_FILENO) != 0;
    // A question is offered only when both stdin and stderr are terminals; otherwise askYesNo
    // stays null. Only y, Y, yes and Yes accept; any other line, or end of input, declines.
    if (::isatty(STDIN_FILENO) != 0 && environment.errIsTerminal) {
        environment.askYesNo = [](std::string_view question) {
            std::cerr << question << "\nUpdate? [y/N] " << std::flush;
            std::string answer;
            if (!std::getline(std::cin, answer))
                return false;
            return answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes";
        };
    }
    environment.settingsPath = Settings::DefaultPath();
    environment.defaultLogPath = SessionLogFile::DefaultPath();
    return cli::Run(std::vector<std::string>(argv + 1, argv + argc), environment);
}
