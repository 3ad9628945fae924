#include "app/Application.h"

#include <exception>

namespace servoprog::app {

Application::Application(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("servoprog"));
    setApplicationDisplayName(QStringLiteral("Program Software"));
    setApplicationVersion(QStringLiteral("24.05"));
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        if (onError)
            onError(error.what());
    } catch (...) {
        if (onError)
            onError("Unknown error");
    }
    return false;
}

}  // namespace servoprog::app
