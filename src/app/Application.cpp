#include "app/Application.h"

#include "core/Version.h"

namespace servoprog::app {

Application::Application(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("servoprog"));
    setApplicationDisplayName(QStringLiteral("Program Software"));
    setApplicationVersion(QString::fromLatin1(kVersion));
    // Lets the desktop match the windows to the installed servoprog.desktop and its icon.
    setDesktopFileName(QStringLiteral("servoprog"));
}

}  // namespace servoprog::app
