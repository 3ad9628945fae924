#pragma once

#include <QApplication>

namespace servoprog::app {

// The application object: names and version. Errors escaping a handler are caught by the main
// window's handler runner, which every notification, timer tick and command goes through.
class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);
};

}  // namespace servoprog::app
