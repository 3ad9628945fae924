// The yardstick for the start-up benchmark: a minimal Qt Widgets program with one window of the
// main window's size holding a plain text box, quitting after its first event-loop iteration the
// same way the program does.
#include <QApplication>
#include <QPlainTextEdit>
#include <QWidget>

#include "app/FirstLoop.h"

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QWidget window;
    window.setFixedSize(752, 657);
    auto* box = new QPlainTextEdit(&window);
    box->setGeometry(38, 109, 690, 124);
    box->appendPlainText(QStringLiteral("V24.05"));
    window.show();
    servoprog::app::QuitAfterFirstLoopIfAsked();
    return application.exec();
}
