#pragma once

#include <QUrl>

#include <memory>
#include <optional>
#include <string>

#include "core/Clock.h"
#include "core/Person.h"
#include "core/ShellState.h"
#include "core/StatusLog.h"
#include "crypto/Xaes.h"
#include "link/HidDevice.h"
#include "link/LinkState.h"
#include "link/Transport.h"
#include "params/EditorModel.h"
#include "params/Families.h"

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
    // Replaces the adapters altogether (tests); wins over simulateFamily.
    std::unique_ptr<link::HidController> controller;
    std::string sessionLogPath;  // empty: no session log file
    QUrl homePage;
    Person* person = nullptr;  // null: the main window's dialogs
    Clock* clock = nullptr;    // null: real time
};

// The whole program: its single link state, report buffers, parameter block and cipher, the main
// window with its editor, the two dialogs and the adapter link, put together in start-up order.
class Program {
public:
    explicit Program(ProgramOptions options);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Shows the main window (and the simulator window beside it) and starts listening for adapters.
    void Start();

    TForm1& Form1() { return *form1_; }
    TForm2& Form2() { return *form2_; }
    TForm3& Form3() { return *form3_; }
    EditorView& Editor() { return *editorView_; }
    params::EditorModel& EditorModel() { return editor_; }
    ShellState& Shell() { return shell_; }
    link::LinkState& Link() { return linkState_; }
    link::Transport& Transport() { return transport_; }
    LinkHost& Host() { return *linkHost_; }
    SimulatorWindow* Simulator() { return simulatorWindow_.get(); }
    params::ParamBlock& ParamBlock() { return paramBlock_; }
    TXAes& xs1() { return *xs1_; }

private:
    SystemClock systemClock_;
    Clock& clock_;
    ShellState shell_;
    link::LinkState linkState_;
    link::Transport transport_;
    params::EditorModel editor_;
    params::ParamBlock paramBlock_;
    std::unique_ptr<SessionLogFile> sessionLog_;
    std::unique_ptr<TForm1> form1_;
    std::unique_ptr<TXAes> xs1_;
    std::unique_ptr<EditorView> editorView_;
    std::unique_ptr<TForm2> form2_;
    std::unique_ptr<TForm3> form3_;
    std::unique_ptr<LinkHost> linkHost_;
    std::unique_ptr<SimulatorWindow> simulatorWindow_;
};

}  // namespace servoprog::app
