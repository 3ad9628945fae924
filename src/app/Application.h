#pragma once

#include <QApplication>

#include <functional>
#include <string>

namespace servoprog::app {

// The application object. An error escaping any event handler is shown through the error handler
// and the program goes on.
class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
    std::function<void(const std::string&)> onError;
};

}  // namespace servoprog::app
