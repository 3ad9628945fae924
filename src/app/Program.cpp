#include "app/Program.h"

#include <QFontInfo>

#include "app/EditorView.h"
#include "app/FixedTextPictures.h"
#include "app/LinkHost.h"
#include "app/SimulatorWindow.h"
#include "app/TForm1.h"
#include "app/TForm2.h"
#include "app/TForm3.h"
#include "app/QtPerson.h"
#include "commands/UpdateCommand.h"
#include "commands/FileCommands.h"
#include "commands/ServoCommands.h"
#include "link/hidapi/HidapiController.h"
#include "link/sim/SimulateOption.h"

namespace servoprog::app {

Program::Program(ProgramOptions options)
{
    if (!options.sessionLogPath.empty()) {
        sessionLog_ = std::make_unique<SessionLogFile>(options.sessionLogPath);
        if (!sessionLog_->IsOpen())
            sessionLog_.reset();
    }

    commands::SessionOptions sessionOptions;
    sessionOptions.clock = options.clock;
    sessionOptions.notes = sessionLog_.get();
    sessionOptions.settings = options.settings;
    sessionOptions.controller = std::move(options.controller);
    std::string memoryFileProblem;
    if (!sessionOptions.controller && options.simulateFamily) {
        auto simulated = link::MakeSimulatedController(
            options.clock ? *options.clock : SystemClockInstance(), *options.simulateFamily, options.settings.boot);
        if (!options.simulatedMemoryFile.empty() && !simulated->SetMemoryFile(options.simulatedMemoryFile, memoryFileProblem))
            memoryFileProblem = "Simulated servo memory not kept: " + memoryFileProblem;
        sessionOptions.controller = std::move(simulated);
    }
    if (!sessionOptions.controller)
        sessionOptions.controller = link::MakeHidapiController();
    // Every poll tick runs through the window's handler runner, like every other handler.
    sessionOptions.makePollTimer = [this](std::function<void()> tick) {
        return std::make_unique<QtPollTimer>([this, tick = std::move(tick)] { form1_->RunHandler(tick); });
    };
    session_ = std::make_unique<commands::Session>(std::move(sessionOptions));

    TForm1Options formOptions;
    formOptions.sessionLog = sessionLog_.get();
    formOptions.person = options.person;
    formOptions.homePage = options.homePage;
    formOptions.settingsPath = options.settingsPath;
    form1_ = std::make_unique<TForm1>(session_->Shell(), formOptions);
    session_->Attach(form1_->Log(), form1_->person());
    if (!memoryFileProblem.empty())
        session_->Log().AppendLog(memoryFileProblem);
    // The editor controls' texts as the window shows them at start, drawn and measured ahead, where
    // the fonts are those they were drawn in. The log box has loaded the font the question needs.
    const bool sameFonts = QFontInfo(editor_style::Arial(13, false)).family() == QStringView(DrawnFontFamily());
    InstallPreparedControlTexts(sameFonts ? &PreparedControls() : nullptr);
    editorView_ = std::make_unique<EditorView>(session_->Editor(), form1_->StandardPage(), form1_->ReducedPage());

    // The servo and file commands live in the session's core; the buttons only start them.
    form1_->SetCommand(Command::Read, [this] { commands::ReadCommand(*session_); });
    form1_->SetCommand(Command::Write, [this] { commands::WriteCommand(*session_); });
    form1_->SetCommand(Command::Default, [this] { commands::DefaultCommand(*session_); });
    form1_->SetCommand(Command::Open, [this] { commands::Open(*session_); });
    form1_->SetCommand(Command::Save, [this] { commands::Save(*session_); });
    form1_->SetCommand(Command::Upf, [this] { commands::UpdateCommand(*session_); });
    form1_->QtPersonOfWindow().SetConfirmDialog(
        [this](const QString& text) { return AskFirmwareConfirmation(form1_.get(), Form2(), text); });
    // Shift + Read shows the tuning dialog 50 pixels right of and below the main window's corner.
    session_->SetTuningDialog([this] {
        Form3().move(form1_->pos() + QPoint(50, 50));
        Form3().show();
    });

    auto runner = [this](const std::function<void()>& handler) { form1_->RunHandler(handler); };
    linkHost_ = std::make_unique<LinkHost>(*session_, runner);
    form1_->SetOnDestroy([this] { session_->FormDestroy(); });

    if (link::SimulatedAdapter* simulator = session_->Simulator())
        simulatorWindow_ = std::make_unique<SimulatorWindow>(*simulator, [this] { linkHost_->ProcessEvents(); });
    // Closing the main window ends the program in every mode, the simulator window's too.
    form1_->SetOnClose([this] {
        if (simulatorWindow_)
            simulatorWindow_->close();
    });
}

Program::~Program()
{
    // The adapter is released while the log it reports to still exists.
    simulatorWindow_.reset();
    session_->FormDestroy();
    linkHost_.reset();
    form3_.reset();
    form2_.reset();
    editorView_.reset();
    form1_.reset();
    session_.reset();
}

TForm2& Program::Form2()
{
    if (!form2_) {
        form2_ = std::make_unique<TForm2>(form1_.get());
        form2_->hide();
    }
    return *form2_;
}

TForm3& Program::Form3()
{
    if (!form3_) {
        form3_ = std::make_unique<TForm3>(session_->Editor());
        form3_->hide();
    }
    return *form3_;
}

void Program::Start()
{
    form1_->show();
    if (simulatorWindow_) {
        simulatorWindow_->PlaceBeside(*form1_);
        simulatorWindow_->show();
    }
    linkHost_->Start();
}

}  // namespace servoprog::app
