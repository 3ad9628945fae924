// The browser front end: one session over WebHID (or the simulated adapter), the page's log,
// person and poll timer, and the small C interface the page's script calls. Every call that can
// suspend (events, poll ticks, commands) is made by the page one at a time; see web/app.js.

#include <emscripten.h>
#include <sys/stat.h>

#include <exception>
#include <memory>
#include <string>

#include "commands/FileCommands.h"
#include "commands/ServoCommands.h"
#include "commands/UpdateCommand.h"
#include "core/Version.h"
#include "commands/Session.h"
#include "link/sim/SimulateOption.h"
#include "params/Controls.h"
#include "web/EditorJson.h"
#include "web/WebClock.h"
#include "web/WebHid.h"
#include "web/WebPage.h"

EM_JS(void, sp_view_control, (const char* json), { Module.page.showControl(JSON.parse(UTF8ToString(json))); });
EM_JS(void, sp_view_tuning, (), { Module.page.showTuning(true); });
EM_JS(void, sp_view_shell, (const char* json), { Module.page.showShell(JSON.parse(UTF8ToString(json))); });

namespace servoprog::web {
namespace {

// The seven buttons of the command column, top to bottom, as the page numbers them.
enum class Command { Read, Write, Open, Save, Upf, Default, Exit };

struct App {
    WebClock clock;
    BrowserSessionNotes notes;
    WebStatusLog log{notes};
    WebPerson person;
    std::unique_ptr<commands::Session> session;
    int editorListener = 0;
    int shellListener = 0;
};

App& TheApp()
{
    static App app;
    return app;
}

void ShowControl(params::ControlId id)
{
    sp_view_control(ControlJson(TheApp().session->Editor(), id).c_str());
}

void ShowShell()
{
    sp_view_shell(ShellJson(TheApp().session->Shell()).c_str());
}

// Runs a handler; an error escaping it is shown in an error box and the page goes on.
template <typename Handler>
void RunHandler(Handler&& handler)
{
    std::string error;
    try {
        handler();
        return;
    } catch (const std::exception& e) {
        error = e.what();
    } catch (...) {
        error = "Unknown error";
    }
    TheApp().person.ShowError(error);
}

}  // namespace
}  // namespace servoprog::web

using namespace servoprog;
using namespace servoprog::web;

extern "C" {

// Builds the session. simulate: empty for the adapters WebHID offers, otherwise the family of a
// simulated servo ("850", "none", ...). Returns 0, or 1 when WebHID is missing, or 2 when the
// simulated family is not one (the reason is in the log).
EMSCRIPTEN_KEEPALIVE int sp_start(const char* simulate)
{
    App& app = TheApp();
    if (app.session)
        return 0;
    // The module's memory file system starts with every permission masked, which would leave
    // saved files unreadable to the download that follows; use the usual mask.
    ::umask(022);
    commands::SessionOptions options;
    options.clock = &app.clock;
    options.notes = &app.notes;
    options.makePollTimer = [](std::function<void()>) { return std::make_unique<WebPollTimer>(); };
    const std::string family = simulate ? simulate : "";
    std::string problem;
    int result = 0;
    if (!family.empty()) {
        if (const auto parsed = link::ParseSimulateFamily(family, problem))
            options.controller = link::MakeSimulatedController(app.clock, *parsed);
        else
            result = 2;
    }
    if (!options.controller) {
        if (!WebHidController::Available() && result == 0)
            result = 1;
        options.controller = std::make_unique<WebHidController>();
    }
    app.session = std::make_unique<commands::Session>(std::move(options));
    commands::Session& session = *app.session;
    app.editorListener = session.Editor().AddListener([](params::ControlId id) { ShowControl(id); });
    app.shellListener = session.Shell().AddListener([] { ShowShell(); });
    // Shift + Read with the access word shows the tuning dialog beside the window, not modal.
    session.SetTuningDialog([] { sp_view_tuning(); });
    for (int id = 0; id < params::kControlCount; ++id)
        ShowControl(static_cast<params::ControlId>(id));
    session.Shell().ShowConnected(false);
    session.Shell().ResetLabels();
    ShowShell();
    session.Attach(app.log, app.person);
    app.log.AppendLog(kVersionText);
    if (!problem.empty())
        app.log.AppendLog(problem);
    session.Start();
    return result;
}

EMSCRIPTEN_KEEPALIVE const char* sp_layout()
{
    static const std::string layout = LayoutJson();
    return layout.c_str();
}

// Delivers pending arrivals and unplugs (may suspend).
EMSCRIPTEN_KEEPALIVE void sp_process_events()
{
    RunHandler([] { TheApp().session->ProcessEvents(); });
}

// One cycle of the 300 ms poll (may suspend).
EMSCRIPTEN_KEEPALIVE void sp_poll_tick()
{
    RunHandler([] {
        commands::Session& session = *TheApp().session;
        if (session.tmr1().IsRunning())
            session.PollTick();
    });
}

// A command button; shift: Shift was held at the click (may suspend).
EMSCRIPTEN_KEEPALIVE void sp_command(int command, int shift)
{
    App& app = TheApp();
    app.person.SetShift(shift != 0);
    RunHandler([&] {
        commands::Session& session = *app.session;
        switch (static_cast<Command>(command)) {
        case Command::Read: commands::ReadCommand(session); break;
        case Command::Write: commands::WriteCommand(session); break;
        case Command::Open: commands::Open(session); break;
        case Command::Save: commands::Save(session); break;
        case Command::Upf: commands::UpdateCommand(session); break;
        case Command::Default: commands::DefaultCommand(session); break;
        case Command::Exit: session.FormDestroy(); break;
        }
    });
    app.person.SetShift(false);
}

// Asks the browser for an adapter; only from a click.
EMSCRIPTEN_KEEPALIVE void sp_request_device() { WebHidController::RequestDevice(); }

// A person's change of a control, as the widgets of the desktop window hand it over.
EMSCRIPTEN_KEEPALIVE void sp_set_position(int id, int position)
{
    RunHandler([&] { TheApp().session->Editor().SetPosition(static_cast<params::ControlId>(id), position); });
}

EMSCRIPTEN_KEEPALIVE void sp_set_checked(int id, int checked)
{
    RunHandler([&] {
        auto& editor = TheApp().session->Editor();
        const auto control = static_cast<params::ControlId>(id);
        if (editor.Enabled(control) && !editor.ReadOnly(control))
            editor.SetChecked(control, checked != 0);
        else
            ShowControl(control);
    });
}

EMSCRIPTEN_KEEPALIVE void sp_set_index(int id, int index)
{
    RunHandler([&] { TheApp().session->Editor().SetItemIndex(static_cast<params::ControlId>(id), index); });
}

// A spin edit's value as the person entered it (limited to its range) or a tuning value.
EMSCRIPTEN_KEEPALIVE void sp_enter_value(int id, double value)
{
    RunHandler([&] {
        auto& editor = TheApp().session->Editor();
        const auto control = static_cast<params::ControlId>(id);
        if (params::KindOf(control) == params::ControlKind::TuningBar)
            editor.SetValue(control, value);
        else if (editor.Enabled(control))
            editor.EnterValue(control, value);
        ShowControl(control);
    });
}

// Milliseconds the transfers have paced themselves since the start, for the page's timing marks.
EMSCRIPTEN_KEEPALIVE double sp_slept_ms() { return static_cast<double>(TheApp().clock.SleptMs()); }

}  // extern "C"
