#include "app/Program.h"

#include "app/EditorView.h"
#include "app/LinkHost.h"
#include "app/SimulatorWindow.h"
#include "app/TForm1.h"
#include "app/TForm2.h"
#include "app/TForm3.h"
#include "link/hidapi/HidapiController.h"
#include "link/sim/SimulateOption.h"
#include "params/ParamCodec.h"

namespace servoprog::app {

Program::Program(ProgramOptions options)
    : clock_(options.clock ? *options.clock : systemClock_),
      transport_(linkState_, clock_),
      editor_([this] { return linkState_.ServoFamily; })
{
    if (!options.sessionLogPath.empty())
        sessionLog_ = std::make_unique<SessionLogFile>(options.sessionLogPath);

    // The editor's captions run once before the window shows them; the editor view gives the model
    // the person's decimal separator, and captions already shown follow it.
    editor_.RunStartCaptions();

    TForm1Options formOptions;
    formOptions.sessionLog = sessionLog_ && sessionLog_->IsOpen() ? sessionLog_.get() : nullptr;
    formOptions.person = options.person;
    formOptions.homePage = options.homePage;
    form1_ = std::make_unique<TForm1>(shell_, formOptions);
    xs1_ = std::make_unique<TXAes>(&form1_->person());
    editorView_ = std::make_unique<EditorView>(editor_, form1_->StandardPage(), form1_->ReducedPage());
    form2_ = std::make_unique<TForm2>(form1_.get());
    form3_ = std::make_unique<TForm3>(editor_);
    form2_->hide();
    form3_->hide();

    std::unique_ptr<link::HidController> controller = std::move(options.controller);
    if (!controller && options.simulateFamily)
        controller = link::MakeSimulatedController(clock_, *options.simulateFamily);
    if (!controller)
        controller = link::MakeHidapiController();
    linkHost_ = std::make_unique<LinkHost>(
        std::move(controller), linkState_, transport_, clock_, form1_->Log(), shell_);
    linkHost_->SetHandlerRunner([this](const std::function<void()>& handler) { form1_->RunHandler(handler); });
    linkHost_->SetDecoder([this](int family, const std::uint8_t* block) {
        if (const params::FamilyInfo* info = params::FindFamily(family))
            params::ShowParams(family, editor_, shell_, std::span<const std::uint8_t>(block, info->readLength));
    });
    form1_->SetOnDestroy([this] {
        if (linkHost_)
            linkHost_->FormDestroy();
    });

    if (link::SimulatedAdapter* simulator = linkHost_->Simulator())
        simulatorWindow_ = std::make_unique<SimulatorWindow>(*simulator, [this] { linkHost_->ProcessEvents(); });
}

Program::~Program()
{
    // The adapter is released while the log it reports to still exists.
    simulatorWindow_.reset();
    if (linkHost_)
        linkHost_->FormDestroy();
    linkHost_.reset();
    form3_.reset();
    form2_.reset();
    editorView_.reset();
    form1_.reset();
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
