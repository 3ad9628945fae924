/*
 * Starts the desktop programmer: parses the command line into ProgramOptions, reads the settings
 * file for the home page and session settings, then builds and starts the Program and runs the Qt
 * event loop. A bad --simulate value ends the process with code 2 before any window exists. An
 * exception from building or starting the program is shown in an error box and gives exit code 1.
 * Problems found in the settings are collected first and appended to the session log only after
 * the program has started.
 */
#include <QCommandLineParser>
#include <QMessageBox>

#include <cstdio>
#include <exception>

#include "app/Application.h"
#include "app/FirstLoop.h"
#include "app/LinkHost.h"
#include "app/Program.h"
#include "core/Settings.h"
#include "core/StatusLog.h"
#include "link/NoAdapters.h"

namespace {

// The project's home page, opened by the web link unless the homePage setting names another.
const char* const kDefaultHomePage = "https://servoprog.example.org/";

// Shows a modal critical box with no parent window; it is called only from the exception handlers
// below.
void ShowError(const std::string& text)
{
    QMessageBox::critical(nullptr, QStringLiteral("Error"), QString::fromStdString(text));
}

}  // namespace

int main(int argc, char** argv)
{
    using namespace servoprog;
    app::Application application(argc, argv);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Programs digital RC servos through the USB servo adapter."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption logFileOption(QStringLiteral("log-file"),
        QStringLiteral("Append the session log to <path> instead of the state folder."), QStringLiteral("path"));
    parser.addOption(logFileOption);
    const QCommandLineOption simulateOption = app::SimulateOption();
    parser.addOption(simulateOption);
    const QCommandLineOption simMemoryOption(QStringLiteral("sim-memory"),
        QStringLiteral("Keep the simulated servo's memory in <file>, loaded at start and saved after every write."),
        QStringLiteral("file"));
    parser.addOption(simMemoryOption);
    // No adapter link at all, so that start-up can be timed without touching the USB bus.
    QCommandLineOption noAdaptersOption(QStringLiteral("no-adapters"), QStringLiteral("Work without any adapter."));
    noAdaptersOption.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(noAdaptersOption);
    // process() handles --help and --version itself and exits on unknown options, so every value
    // read below comes from a command line that parsed.
    parser.process(application);

    app::ProgramOptions options;
    // Only --no-adapters sets a controller here; otherwise the field stays empty.
    if (parser.isSet(noAdaptersOption))
        options.controller = std::make_unique<link::NoAdapters>();
    if (parser.isSet(simulateOption)) {
        QString error;
        options.simulateFamily = app::ParseSimulateValue(parser.value(simulateOption), error);
        if (!options.simulateFamily) {
            std::fprintf(stderr, "servoprog: %s\n", qPrintable(error));
            // An unknown --simulate value is a usage error: the message goes to stderr and the
            // exit code is 2, with no window shown.
            return 2;
        }
    }
    // An absent --sim-memory gives an empty path.
    options.simulatedMemoryFile = parser.value(simMemoryOption).toStdString();
    options.sessionLogPath = parser.isSet(logFileOption) ? parser.value(logFileOption).toStdString()
                                                         : SessionLogFile::DefaultPath();
    const Settings settings(Settings::DefaultPath());
    options.settingsPath = settings.Path();
    options.homePage = QUrl(QString::fromStdString(settings.Get("homePage", kDefaultHomePage)));
    std::vector<std::string> problems;
    // Problems are kept rather than shown, because the session log they go to exists only once the
    // program has started.
    options.settings = commands::ReadSessionSettings(settings, problems);

    try {
        app::Program program(std::move(options));
        program.Start();
        for (const std::string& problem : problems)
            program.Session().Log().AppendLog(problem);
        app::QuitAfterFirstLoopIfAsked();
        return application.exec();
    } catch (const std::exception& error) {
        ShowError(error.what());
    } catch (...) {
        ShowError("Unknown error");
    }
    // Reached only when an exception was caught.
    return 1;
}
