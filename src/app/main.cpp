#include <QCommandLineParser>
#include <QMessageBox>
#include <QSettings>

#include <cstdio>
#include <exception>

#include "app/Application.h"
#include "app/TForm1.h"
#include "app/TForm2.h"
#include "core/ShellState.h"
#include "core/StatusLog.h"

namespace {

// The project's home page, opened by the web link unless the homePage setting names another.
const char* const kDefaultHomePage = "https://servoprog.example.org/";

void ShowError(const std::string& text)
{
    QMessageBox::critical(nullptr, QStringLiteral("Error"), QString::fromStdString(text));
}

}  // namespace

int main(int argc, char** argv)
{
    using namespace servoprog;
    app::Application application(argc, argv);
    application.onError = ShowError;

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Programs digital RC servos through the USB servo adapter."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption logFileOption(QStringLiteral("log-file"),
        QStringLiteral("Append the session log to <path> instead of the state folder."), QStringLiteral("path"));
    parser.addOption(logFileOption);
    parser.process(application);

    try {
        const std::string logPath = parser.isSet(logFileOption) ? parser.value(logFileOption).toStdString()
                                                                : SessionLogFile::DefaultPath();
        SessionLogFile sessionLog(logPath);
        if (!sessionLog.IsOpen() && !logPath.empty())
            std::fprintf(stderr, "servoprog: cannot write the session log %s\n", logPath.c_str());

        QSettings settings;
        ShellState shell;
        app::TForm1Options options;
        options.sessionLog = &sessionLog;
        options.homePage = QUrl(settings.value(QStringLiteral("homePage"), QString::fromLatin1(kDefaultHomePage)).toString());

        app::TForm1 form1(shell, options);
        app::TForm2 form2(&form1);
        form2.hide();
        form1.show();
        return application.exec();
    } catch (const std::exception& error) {
        ShowError(error.what());
    } catch (...) {
        ShowError("Unknown error");
    }
    return 1;
}
