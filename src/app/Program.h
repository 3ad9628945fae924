#pragma once

#include <QUrl>

#include <memory>
#include <optional>
#include <string>

#include "commands/Session.h"
#include "core/Clock.h"
#include "core/Person.h"
#include "core/Settings.h"
#include "core/StatusLog.h"
#include "link/HidDevice.h"

namespace servoprog::app {

class EditorView;
class LinkHost;
class SimulatorWindow;
class TForm1;
class TForm2;
class TForm3;

struct ProgramOptions {
    // A simulated adapter with a servo of this family (0: none) instead of the USB adapters.
    std::optional<int> simulateFamily;
    // The simulated servo's memory is loaded from and kept in this file (empty: not kept).
    std::string simulatedMemoryFile;
    // Replaces the adapters altogether (tests); wins over simulateFamily.
    std::unique_ptr<link::HidController> controller;
    std::string sessionLogPath;  // empty: no session log file
    QUrl homePage;
    commands::SessionSettings settings;
    Person* person = nullptr;  // null: the main window's dialogs
    std::string settingsPath;  // where the dialogs keep the folder last used; empty: not kept
    Clock* clock = nullptr;    // null: real time
};

// The desktop program: a session with the adapter, the main window with its editor, the two
// dialogs and the simulator window, put together in start-up order.
class Program {
public:
    explicit Program(ProgramOptions options);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Shows the main window (and the simulator window beside it) and starts listening for adapters.
    void Start();

    commands::Session& Session() { return *session_; }
    TForm1& Form1() { return *form1_; }
    // The dialogs are made hidden when first needed, so that start-up builds only what it shows.
    TForm2& Form2();
    TForm3& Form3();
    EditorView& Editor() { return *editorView_; }
    LinkHost& Host() { return *linkHost_; }
    SimulatorWindow* Simulator() { return simulatorWindow_.get(); }

private:
    std::unique_ptr<SessionLogFile> sessionLog_;
    std::unique_ptr<commands::Session> session_;
    std::unique_ptr<TForm1> form1_;
    std::unique_ptr<EditorView> editorView_;
    std::unique_ptr<TForm2> form2_;
    std::unique_ptr<TForm3> form3_;
    std::unique_ptr<LinkHost> linkHost_;
    std::unique_ptr<SimulatorWindow> simulatorWindow_;
};

}  // namespace servoprog::app
