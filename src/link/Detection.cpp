/*
 * Follows the adapter and the servo behind it through the shared LinkState. Arrival and unplug
 * notifications claim, set up and release the adapter and start or stop the poll timer. Each timer
 * tick probes, classifies the answer into a family and picks the editor page. On a fresh plug-in
 * it reads the servo's identification and hands the parameter block to the decoder. Presence flags
 * are compared from tick to tick to log plug-in and removal, and PollBusy stays set while a tick
 * is under way.
 */
#include "link/Detection.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "link/ServoIdentity.h"
#include "link/FamilyTable.h"

namespace servoprog::link {
namespace {

constexpr std::uint8_t kProbeBank = 0x8A;
constexpr std::uint8_t kShortProbe = 4;
constexpr std::uint8_t kLongProbe = 254;
constexpr std::uint16_t kConfigWriteAddress = 0x1300;
constexpr int kIdentifyPauseMs = 25;

// The families that answer the short probe; their answers carry the version mark in byte 7.
constexpr int kShortProbeFamilies[] = {kFamily850, kFamily851, kFamily855};

// Decides both which probe is sent while a servo stays present and whether Identify reads a
// short-probe family's block.
bool SpeaksShortProbe(int family)
{
    return std::find(std::begin(kShortProbeFamilies), std::end(kShortProbeFamilies), family)
        != std::end(kShortProbeFamilies);
}

// The family an accepted probe answer names, first match winning; 0 for none. A 438 is recognised
// only in the answer to a long probe.
int Classify(const Report& answer, bool longProbeSent)
{
    for (const int family : kShortProbeFamilies)
        if (answer[5] == FindFamily(family)->codeByte && answer[7] == kVersion19)
            return family;
    // For example, byte 5 of 165 names a 438 after a long probe but gives 0 after a short one,
    // while byte 5 of 51 with byte 7 of 19 gives 851. A family-760 answer never matches, so such a
    // servo never counts as present.
    if (answer[5] == FindFamily(kFamily438)->codeByte && longProbeSent)
        return kFamily438;
    return 0;
}

}  // namespace

Detection::Detection(HidController& controller, LinkState& state, Transport& transport, Clock& clock,
    StatusLog& log, ShellState& shell, PollTimer& tmr1)
    : controller_(controller), state_(state), transport_(transport), clock_(clock), log_(log), shell_(shell), tmr1_(tmr1)
{
}

void Detection::jv1Arrival(const HidDeviceInfo& info)
{
    // A claim is tried only when no device is held, so lastClaimError_ keeps the result of the
    // last actual attempt.
    if (info.vendorId != kAdapterVendorId || info.productId != kAdapterProductId)
        return;
    ClaimError claimError = ClaimError::None;
    std::string claimMessage;
    if (state_.HidDevice == nullptr) {
        const ClaimResult claim = controller_.Claim(kAdapterVendorId, kAdapterProductId);
        state_.HidDevice = claim.device;
        claimError = claim.error;
        claimMessage = claim.message;
        lastClaimError_ = claim.error;
    }
    // A device held before and a newly claimed one are both set up again, and presence is reset so
    // the next tick treats any servo as newly plugged in.
    if (state_.HidDevice != nullptr) {
        AdapterAttached();
        state_.ServoWasPresent = false;
        state_.ServoPresent = false;
        return;
    }
    // When the claim fails, only denied access and a failed open add a line; other errors stay
    // silent.
    AdapterDetached();
    tmr1_.Stop();
    if (claimError == ClaimError::PermissionDenied)
        log_.AppendLog(kPermissionDeniedLine);
    else if (claimError == ClaimError::OpenFailed)
        log_.AppendLog(std::string(kOpenFailedLine) + (claimMessage.empty() ? "no reason given" : claimMessage));
}

void Detection::jv1DeviceUnplug(HidDevice& device)
{
    // AdapterReady is cleared and the timer stopped before the release, so a tick that still runs
    // returns without touching the device.
    if (&device != state_.HidDevice)
        return;
    state_.AdapterReady = false;
    tmr1_.Stop();
    controller_.Release(&device);
    AdapterDetached();
    state_.HidDevice = nullptr;
}

void Detection::AdapterAttached()
{
    // Cleared so that a set-up failure note carries only its own reason.
    transport_.ForgetLastFailure();
    if (!InitAdapter()) {
        // An adapter that was never announced gets no "Adapter remove!" line when it goes.
        state_.AdapterAnnounced = false;
        NoteFailure("Adapter set-up failed, configuration byte " + std::to_string(configurationByte_));
        log_.AppendLog(kSetUpFailedLine);
        return;
    }
    state_.AdapterAnnounced = true;
    state_.AdapterReady = true;
    log_.ClearLog();
    // The device may have gone during the set-up; its notification is still on its way.
    log_.AppendLog("Info:" + (state_.HidDevice != nullptr ? state_.HidDevice->Info().product : std::string()));
    log_.AppendLog("Adapter plug-in!");
    shell_.ShowConnected(true);
    tmr1_.Start();
}

void Detection::AdapterDetached()
{
    state_.AdapterReady = false;
    shell_.ShowConnected(false);
    if (state_.AdapterAnnounced)
        log_.AppendLog("Adapter remove!");
    state_.ServoWasPresent = false;
    state_.ServoPresent = false;
    shell_.ResetLabels();
}

// Only byte 0 of the configuration decides; the transfers' own results are not consulted.
bool Detection::InitAdapter()
{
    std::array<std::uint8_t, 32> configuration{};
    transport_.ReadServoMemory(kConfigReadBank, 0, configuration.data(), configuration.size());
    configurationByte_ = configuration[0];
    // A non-zero byte 0 decides at once: only kAdapterConfigured is accepted, and nothing is
    // written.
    if (configuration[0] != 0)
        return configuration[0] == kAdapterConfigured;
    // When byte 0 reads 0, the block just read is written back and read again. A second read of
    // kAdapterConfigured logs "Initial read parameter!" and returns true; any other value fails.
    transport_.WriteServoMemory(kConfigWriteBank, kConfigWriteAddress, configuration.data(), configuration.size());
    transport_.ReadServoMemory(kConfigReadBank, 0, configuration.data(), configuration.size());
    configurationByte_ = configuration[0];
    if (configuration[0] != kAdapterConfigured)
        return false;
    log_.AppendLog("Initial read parameter!");
    return true;
}

void Detection::tmr1Timer()
{
    if (!state_.AdapterReady) {
        state_.PollBusy = false;
        return;
    }
    state_.PollBusy = true;

    bool shortProbe = false;
    if (!state_.ServoPresent) {
        // With no servo, short and long probes alternate tick by tick. While a servo stays
        // present, ProbeAlternate keeps the value it had when the servo was found, and the family
        // alone picks the probe.
        shortProbe = state_.ProbeAlternate == 0;
        state_.ProbeAlternate = shortProbe ? 1 : 0;
    } else {
        shortProbe = SpeaksShortProbe(state_.ServoFamily);
    }
    Report probe{};
    probe[0] = kReportNumber;
    probe[1] = kProbeBank;
    probe[4] = shortProbe ? kShortProbe : kLongProbe;
    Report answer{};
    // A failed exchange returns at once, leaving PollBusy set and the presence flags unchanged.
    if (!transport_.Exchange(probe, answer))
        return;

    // An answer counts only with acknowledge 1 and status 0 or 4; anything else means no servo.
    if (answer[1] != 1 || (answer[2] != 0 && answer[2] != 4)) {
        state_.ServoPresent = false;
    } else {
        // With no servo present, ProbeAlternate is 0 exactly when the probe just sent was the long one.
        const int family = Classify(answer, state_.ProbeAlternate == 0);
        const FamilyInfo* info = FindFamily(family);
        const EditorPage page = info && info->page ? *info->page : EditorPage::Standard;
        state_.ServoFamily = family;
        state_.ServoPresent = family != 0;
        shell_.ShowPage(page);
        // Identification runs only on the tick where the servo turns from absent to present.
        if (!state_.ServoWasPresent && state_.ServoPresent)
            Identify(answer);
    }

    if (state_.ServoWasPresent && !state_.ServoPresent)
        log_.AppendLog("Servo remove!");
    // Updated last, so the next tick compares against this tick's result.
    state_.ServoWasPresent = state_.ServoPresent;
    state_.PollBusy = false;
}

// A servo has just been plugged in. A failed read ends the identification; what was shown stays.
void Detection::Identify(const Report& answer)
{
    transport_.ForgetLastFailure();
    std::array<std::uint8_t, 128> block{};
    if (answer[7] == kVersion19) {
        clock_.SleepMs(kIdentifyPauseMs);
        log_.AppendLog("Servo plug-in!");
        const std::string firmware = HexFirmwareText(answer[6], answer[7], answer[8]);
        const int family = state_.ServoFamily;
        const FamilyInfo* info = FindFamily(family);
        // A 438 whose byte 7 reads 19 takes this branch and stops after the plug-in line.
        if (!SpeaksShortProbe(family))
            return;
        const EditorPage page = *info->page;
        shell_.SetFirmware(page, firmware);
        // Each short-probe family has a page, a name offset and a day offset, and a block of at
        // most 95 bytes, which fits the 128-byte buffer.
        if (!transport_.ReadServoMemory(kParamReadBank, info->readAddress, block.data(),
                static_cast<std::uint16_t>(info->readLength))) {
            NoteFailure("Reading the servo's identification failed");
            return;
        }
        const std::size_t name = *info->nameOffset;
        const std::size_t day = *info->dayOffset;
        state_.ServoName = ServoNameText(&block[name]);
        shell_.SetServoName(page, state_.ServoName);
        shell_.SetManufacture(page, ByteManufactureText(block[day], block[day + 1], block[day + 2]));
        Decode(family, std::span<const std::uint8_t>(block.data(), info->readLength));
    } else if (answer[5] == FindFamily(kFamily438)->codeByte) {
        clock_.SleepMs(kIdentifyPauseMs);
        log_.AppendLog("Servo plug-in!");
        // The 13-byte identity record gives the name, packed date and firmware. The parameter
        // block is then read into the same buffer over it.
        if (!transport_.ReadServoMemory(kParamReadBank, kIdentityAddress438, block.data(), kIdentityLength438)) {
            NoteFailure("Reading the servo's identification failed");
            return;
        }
        state_.ServoName = ServoNameText(block.data());
        shell_.SetServoName(EditorPage::Standard, state_.ServoName);
        shell_.SetFirmware(EditorPage::Standard, DecimalFirmwareText(block[10], block[11]));
        shell_.SetManufacture(EditorPage::Standard, PackedManufactureText(block[8], block[9]));
        const FamilyInfo& family438 = *FindFamily(kFamily438);
        // A failed parameter read keeps the name, firmware and date already shown.
        if (transport_.ReadServoMemory(kParamReadBank, family438.readAddress, block.data(),
                static_cast<std::uint16_t>(family438.readLength)))
            Decode(kFamily438, std::span<const std::uint8_t>(block.data(), family438.readLength));
        else
            NoteFailure("Reading the servo's parameter block failed");
    }
}

void Detection::NoteFailure(std::string_view what)
{
    const LinkFailure& failure = transport_.LastFailure();
    // The transport's failure text is appended after a colon only when there is one.
    notes_->Note(std::string(what) + (failure.text.empty() ? std::string() : ": " + failure.text));
}

void Detection::Decode(int family, std::span<const std::uint8_t> block)
{
    if (decoder_)
        decoder_(family, block);
}

void Detection::FormDestroy()
{
    tmr1_.Stop();
    state_.AdapterReady = false;
    // The pointer is cleared whether or not a device was held.
    if (state_.HidDevice != nullptr)
        controller_.Release(state_.HidDevice);
    state_.HidDevice = nullptr;
}

}  // namespace servoprog::link
