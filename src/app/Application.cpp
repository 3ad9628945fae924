#include "app/Application.h"

#include "core/Version.h"

namespace servoprog::app {

Application::Application(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("servoprog"));
    setApplicationDisplayName(QStringLiteral("Program Software"));
    setApplicationVersion(QString::fromLatin1(kVersion));
}

}  // namespace servoprog::app
