/*
 * Carries out one servoctl subcommand without a window. A Command object uses LinkPump to wait for
 * the adapter and then the servo, dispatches on the command name to the shared session commands,
 * and records its findings in the JSON result, printing plain text as well when --json is absent.
 * LinkPump stands in for the GUI event loop: it waits on the session's event descriptor and calls
 * PollTick at the poll interval while tmr1 runs. Every method returns an exit code, and failure
 * messages go to the front end's person as errors. list does not wait at all, flash waits without
 * requiring a servo, and every other command fails unless a servo answers.
 */
#include "cli/CliCommands.h"

#include <cstdio>
#include <ostream>

#include "commands/FileCommands.h"
#include "commands/ServoCommands.h"
#include "commands/UpdateCommand.h"
#include "link/Detection.h"
#include "link/FamilyTable.h"
#include "params/EditorValues.h"

namespace servoprog::cli {
namespace {

using commands::CommandResult;
using commands::Session;

// How long the command line waits for an adapter to be set up, and then for a servo to answer.
constexpr int kAdapterWaitMs = 1500;
constexpr int kServoWaitMs = 2500;
// The longest single wait for events, so done() is checked again at least every 50 ms.
constexpr int kEventStepMs = 50;

// Delivers the adapter's notifications and ticks the 300 ms poll, as the window's event loop does.
class LinkPump {
public:
    LinkPump(Session& session, Environment& environment)
        : session_(session), environment_(environment), clock_(session.GetClock())
    {
    }

    // Runs until done() or timeoutMs have passed; true when done() came true. The session starts
    // listening for adapters at the first call.
    template <typename Done>
    bool Until(Done done, int timeoutMs)
    {
        // The first call starts the session, handles its pending events and makes the first poll
        // due at once.
        if (!started_) {
            started_ = true;
            session_.Start();
            session_.ProcessEvents();
            nextPoll_ = clock_.NowMs();
        }
        // The timeout is counted from this call, not from the first one.
        const std::int64_t end = clock_.NowMs() + timeoutMs;
        while (!done()) {
            const std::int64_t now = clock_.NowMs();
            if (now >= end)
                return false;
            // Example: with 1200 ms left and the next poll due in 30 ms, the wait is 30. A poll
            // that is already overdue gives a wait of 0, so events are checked without blocking.
            std::int64_t wait = std::min<std::int64_t>(kEventStepMs, end - now);
            if (session_.tmr1().IsRunning())
                wait = std::max<std::int64_t>(0, std::min(wait, nextPoll_ - now));
            environment_.waitForEvents(session_.EventFd(), static_cast<int>(wait));
            session_.ProcessEvents();
            // The next poll is scheduled from the moment this tick ends, so a slow tick delays
            // later ticks instead of bunching them together.
            if (session_.tmr1().IsRunning() && clock_.NowMs() >= nextPoll_) {
                session_.PollTick();
                nextPoll_ = clock_.NowMs() + link::PollTimer::kIntervalMs;
            }
        }
        return true;
    }

private:
    Session& session_;
    Environment& environment_;
    Clock& clock_;
    std::int64_t nextPoll_ = 0;
    bool started_ = false;
};

// Drops the prefix only when the label starts with it, because rfind from position 0 can only
// match at the start. For example "Firmware: 1.2" gives "1.2", and a label without the prefix
// comes back whole.
std::string Strip(const std::string& label, std::string_view prefix)
{
    return label.rfind(prefix, 0) == 0 ? label.substr(prefix.size()) : label;
}

// What the servo information box shows, without its captions.
struct ServoFacts {
    int family = 0;
    std::string name, manufacture, firmware;
};

// The captions come from the label set of the family's editor page, or from the Standard page when
// the family is unknown or has no page.
ServoFacts FactsOf(Session& session)
{
    const int family = session.Link().ServoFamily;
    const link::FamilyInfo* info = link::FindFamily(family);
    const ServoInfoLabels& labels = session.Shell().Labels(info && info->page ? *info->page : EditorPage::Standard);
    return {family, session.Link().ServoName, Strip(labels.manufacture, "Manufacture: "),
        Strip(labels.firmware, "Firmware: ")};
}

Json ServoJson(Session& session)
{
    const ServoFacts facts = FactsOf(session);
    Json servo = Json::Object();
    servo.Set("family", facts.family);
    servo.Set("name", facts.name);
    servo.Set("manufacture", facts.manufacture);
    servo.Set("firmware", facts.firmware);
    return servo;
}

void PrintServo(std::ostream& out, Session& session)
{
    const ServoFacts facts = FactsOf(session);
    out << "family: " << facts.family << "\n"
        << "name: " << facts.name << "\n"
        << "manufacture: " << facts.manufacture << "\n"
        << "firmware: " << facts.firmware << "\n";
}

// Describes every control on the family's editor page. The list is empty when the family is
// unknown, has no editor or has no page.
std::vector<params::ValueText> Values(Session& session)
{
    std::vector<params::ValueText> values;
    const link::FamilyInfo* info = link::FindFamily(session.Link().ServoFamily);
    if (!info || !info->hasEditor || !info->page)
        return values;
    for (const params::ControlId id : params::ControlsOnPage(*info->page))
        values.push_back(params::DescribeValue(session.Editor(), id));
    return values;
}

Json ValuesJson(const std::vector<params::ValueText>& values)
{
    Json array = Json::Array();
    for (const params::ValueText& v : values) {
        Json value = Json::Object();
        value.Set("name", v.name);
        value.Set("value", v.value);
        value.Set("unit", v.unit);
        value.Set("caption", v.caption);
        value.Set("enabled", v.enabled);
        array.Push(std::move(value));
    }
    return array;
}

void PrintValues(std::ostream& out, const std::vector<params::ValueText>& values)
{
    for (const params::ValueText& v : values) {
        // Columns: the name is padded to 13 characters and the value with its unit to 20, then
        // comes the caption, and a disabled control is marked at the end. snprintf cuts anything
        // past 159 characters.
        char line[160];
        std::snprintf(line, sizeof line, "%-13s %-20s %s%s", v.name.c_str(),
            (v.value + (v.unit.empty() ? "" : " " + v.unit)).c_str(), v.caption.c_str(),
            v.enabled ? "" : " (disabled)");
        out << line << "\n";
    }
}

class Command {
public:
    Command(const Options& options, Session& session, FrontEnd& frontEnd, Environment& environment, Json& result)
        : options_(options), session_(session), frontEnd_(frontEnd), environment_(environment), result_(result),
          out_(*environment.out), pump_(session, environment)
    {
    }

    // list and flash run before any servo is awaited. Every other name first needs an answering
    // servo, whose facts go into the result before the command runs. A name not matched below
    // falls through to DumpWrite.
    int Run()
    {
        const std::string& name = options_.command;
        if (name == "list")
            return List();
        if (name == "flash")
            return Flash();
        if (const int code = AwaitServo(); code != kExitOk)
            return code;
        result_.Set("servo", ServoJson(session_));
        if (name == "info")
            return Info();
        if (name == "read")
            return Read();
        if (name == "write")
            return Write();
        if (name == "default")
            return Default();
        return DumpWrite();
    }

private:
    bool Plain() const { return !options_.json; }

    // With an empty message, the code is returned and no error is shown.
    int Fail(int code, std::string message)
    {
        if (!message.empty()) {
            frontEnd_.person().ShowError(message);
        }
        return code;
    }

    int AwaitAdapter()
    {
        // Stops waiting as soon as the adapter is ready or a claim has failed, so a permission
        // problem is reported without waiting out the timeout.
        const bool ready = pump_.Until(
            [this] {
                return session_.Link().AdapterReady
                    || session_.Detection().LastClaimError() != link::ClaimError::None;
            },
            kAdapterWaitMs);
        switch (session_.Detection().LastClaimError()) {
        case link::ClaimError::PermissionDenied:
            return Fail(kExitNoPermission, "The adapter may not be opened: install the udev rule (sudo scripts/install-udev-rule)");
        case link::ClaimError::OpenFailed:
            return Fail(kExitUnavailable, "The adapter cannot be opened");
        default:
            break;
        }
        // A timeout is reported by whether a HID device was found at all: a device that was found
        // but is not ready means its set-up was refused.
        if (!ready || !session_.Link().AdapterReady)
            return Fail(kExitUnavailable, session_.Link().HidDevice ? "The adapter did not accept its set-up"
                                                                    : "No servo adapter found");
        return kExitOk;
    }

    int AwaitServo()
    {
        if (const int code = AwaitAdapter(); code != kExitOk)
            return code;
        // A servo counts as present only once the poll that found it is no longer busy.
        if (!pump_.Until([this] { return session_.Link().ServoPresent && !session_.Link().PollBusy; }, kServoWaitMs))
            return Fail(kExitUnavailable, "No servo answers behind the adapter");
        return kExitOk;
    }

    int FromResult(CommandResult outcome)
    {
        // Maps the shared command outcomes onto exit codes. Read, write and default failures break
        // out of the switch to kExitFailed, as any value not listed would.
        switch (outcome) {
        case CommandResult::Done:
        case CommandResult::TuningShown:
            return kExitOk;
        case CommandResult::NotConnected:
        case CommandResult::NotIdentified:
            return kExitUnavailable;
        case CommandResult::NoDump:
            return kExitBadInput;
        case CommandResult::ReadFailed:
        case CommandResult::WriteFailed:
        case CommandResult::DefaultRefused:
            break;
        }
        return kExitFailed;
    }

    int List()
    {
        // Claiming every adapter in turn tells which can be opened; they are all released again.
        // The session itself does not listen, so nothing else claims them meanwhile.
        link::HidController& controller = session_.Controller();
        // Collects only devices with the adapter's vendor and product ids; unplug notices are
        // ignored during the listing.
        struct Collector : link::HidListener {
            std::vector<link::HidDeviceInfo> arrived;
            void OnArrival(const link::HidDeviceInfo& info) override
            {
                if (info.vendorId == link::kAdapterVendorId && info.productId == link::kAdapterProductId)
                    arrived.push_back(info);
            }
            void OnUnplug(link::HidDevice&) override {}
        } collector;
        controller.SetListener(&collector);
        // A zero timeout checks for arrivals already queued without blocking.
        environment_.waitForEvents(controller.EventFd(), 0);
        controller.ProcessEvents();
        std::vector<link::HidDevice*> claimed;
        link::ClaimResult refusal;
        // Claims one adapter per arrival. The first refusal stops the loop, and its error is
        // reported for every adapter left unclaimed.
        for (std::size_t i = 0; i < collector.arrived.size(); ++i) {
            link::ClaimResult claim = controller.Claim(link::kAdapterVendorId, link::kAdapterProductId);
            if (!claim.device) {
                refusal = claim;
                break;
            }
            claimed.push_back(claim.device);
        }
        Json adapters = Json::Array();
        bool denied = false;
        for (const link::HidDeviceInfo& info : collector.arrived) {
            // Adapters are matched to claims by path, because Claim is given ids rather than a
            // particular device.
            const auto it = std::find_if(claimed.begin(), claimed.end(),
                [&](link::HidDevice* device) { return device->Info().path == info.path; });
            std::string access = "ok";
            if (it == claimed.end()) {
                denied = denied || refusal.error == link::ClaimError::PermissionDenied;
                access = refusal.error == link::ClaimError::PermissionDenied
                    ? "permission denied: install the udev rule (sudo scripts/install-udev-rule)"
                    : "cannot be opened" + (refusal.message.empty() ? std::string() : ": " + refusal.message);
            }
            // Prefers the product name reported by the opened device over the one in the arrival
            // notice.
            const std::string product = it != claimed.end() ? (*it)->Info().product : info.product;
            Json adapter = Json::Object();
            adapter.Set("path", info.path);
            adapter.Set("product", product);
            adapter.Set("simulated", info.simulated);
            adapter.Set("canOpen", access == "ok");
            adapter.Set("access", access);
            adapters.Push(std::move(adapter));
            if (Plain())
                out_ << info.path << "\t" << product << "\t" << access << "\n";
        }
        for (link::HidDevice* device : claimed)
            controller.Release(device);
        controller.SetListener(nullptr);
        result_.Set("adapters", std::move(adapters));
        // With no adapter the command is unavailable, and with any opened adapter it succeeds. If
        // none could be opened, a permission refusal gives kExitNoPermission.
        if (collector.arrived.empty())
            return Fail(kExitUnavailable, "No servo adapter found");
        if (!claimed.empty())
            return kExitOk;
        return denied ? kExitNoPermission : kExitUnavailable;
    }

    int Info()
    {
        if (Plain())
            PrintServo(out_, session_);
        return kExitOk;
    }

    int Read()
    {
        if (const int code = FromResult(commands::ReadCommand(session_)); code != kExitOk)
            return code;
        // The servo facts are stored again after the read, replacing those recorded before it.
        result_.Set("servo", ServoJson(session_));
        const auto values = Values(session_);
        result_.Set("values", ValuesJson(values));
        if (!options_.output.empty()) {
            const commands::FileResult saved = commands::SaveFile(session_, options_.output);
            result_.Set("file", options_.output);
            // NothingSaved fails with no message, and any other outcome except Saved reports
            // saved.error.
            if (saved.outcome == commands::FileOutcome::NothingSaved)
                return kExitFailed;
            if (saved.outcome != commands::FileOutcome::Saved)
                return Fail(kExitFailed, saved.error);
            if (Plain())
                out_ << "Saved " << options_.output << "\n";
            return kExitOk;
        }
        if (Plain())
            PrintValues(out_, values);
        return kExitOk;
    }

    int Write()
    {
        // The values from a fresh read are the base that the file and each --set then change.
        if (const int code = FromResult(commands::ReadCommand(session_)); code != kExitOk)
            return code;
        if (!options_.operands.empty()) {
            const commands::FileResult opened = commands::OpenFile(session_, options_.operands.front());
            result_.Set("file", options_.operands.front());
            if (opened.outcome == commands::FileOutcome::FileError)
                return Fail(kExitBadInput, opened.error);
            if (opened.outcome == commands::FileOutcome::Refused)
                return Fail(kExitBadInput, "");
            if (opened.outcome != commands::FileOutcome::Decoded)
                return Fail(kExitBadInput, "The file has no parameters for this servo");
        }
        // Each --set name must be a control on this family's page. The first unknown name or value
        // that cannot be parsed stops the command before anything is written.
        for (const auto& [name, value] : options_.sets) {
            const auto id = params::ControlByName(name);
            const auto page = ControlsOf();
            if (!id || std::find(page.begin(), page.end(), *id) == page.end())
                return Fail(kExitUsage, "No value \"" + name + "\" for this servo; see servoctl read");
            const params::SetOutcome set = params::SetValueFromText(session_.Editor(), *id, value);
            if (!set.ok)
                return Fail(kExitUsage, set.message);
        }
        // A dry run stops here: the edited values are previewed but not sent.
        if (options_.dryRun)
            return DryRun();
        if (const int code = FromResult(commands::WriteCommand(session_)); code != kExitOk)
            return code;
        result_.Set("values", ValuesJson(Values(session_)));
        return kExitOk;
    }

    std::vector<params::ControlId> ControlsOf()
    {
        const link::FamilyInfo* info = link::FindFamily(session_.Link().ServoFamily);
        if (!info || !info->page)
            return {};
        return params::ControlsOnPage(*info->page);
    }

    int DryRun()
    {
        const commands::WritePreview preview = commands::PreviewWrite(session_);
        if (const int code = FromResult(preview.result); code != kExitOk)
            return code;
        Json changes = Json::Array();
        // Compares byte by byte over the shorter of the two images. For example, offset 5 going
        // from 0x10 to 0x1A prints "  5: 10 -> 1A".
        for (std::size_t i = 0; i < preview.before.size() && i < preview.after.size(); ++i) {
            if (preview.before[i] == preview.after[i])
                continue;
            char line[64];
            std::snprintf(line, sizeof line, "%3zu: %02X -> %02X", i, preview.before[i], preview.after[i]);
            if (Plain())
                out_ << line << "\n";
            Json change = Json::Object();
            change.Set("offset", static_cast<int>(i));
            change.Set("before", static_cast<int>(preview.before[i]));
            change.Set("after", static_cast<int>(preview.after[i]));
            changes.Push(std::move(change));
        }
        result_.Set("changes", std::move(changes));
        return kExitOk;
    }

    int Default()
    {
        return FromResult(commands::DefaultCommand(session_));
    }

    int DumpWrite()
    {
        // The dump file is handed to the person, so the write command's open dialog returns it;
        // operands must not be empty here.
        frontEnd_.person().SetFile(options_.operands.front());
        result_.Set("file", options_.operands.front());
        return FromResult(commands::WriteCommand(session_, commands::WriteMode::RawDump));
    }

    int Flash()
    {
        if (const int code = AwaitAdapter(); code != kExitOk)
            return code;
        // A servo is identified when one answers; an update can also reach a servo whose firmware
        // no longer answers the poll.
        pump_.Until([this] { return session_.Link().ServoPresent && !session_.Link().PollBusy; }, kServoWaitMs);
        frontEnd_.person().SetFile(options_.operands.front());
        result_.Set("file", options_.operands.front());
        // The update goes ahead even when no servo answered, and the servo facts are recorded
        // whatever the outcome.
        const commands::UpdateResult update = commands::UpdateCommand(session_);
        result_.Set("servo", ServoJson(session_));
        // After a good update, waits for the servo to answer again; the exit code does not depend
        // on whether it does.
        if (update.ok)
            pump_.Until([this] { return session_.Link().ServoPresent; }, kServoWaitMs);
        // A rejected image counts as bad input, and any other failure is kExitFailed.
        return update.ok ? kExitOk : update.badImage ? kExitBadInput : kExitFailed;
    }

    const Options& options_;
    Session& session_;
    FrontEnd& frontEnd_;
    Environment& environment_;
    Json& result_;
    std::ostream& out_;
    LinkPump pump_;
};

}  // namespace

// A Command lives for this one call only, and its pump starts the session on its first wait.
int RunCommand(const Options& options, Session& session, FrontEnd& frontEnd, Environment& environment, Json& result)
{
    return Command(options, session, frontEnd, environment, result).Run();
}

}  // namespace servoprog::cli
