#include "link/Detection.h"

#include <array>

#include "link/ServoIdentity.h"

namespace servoprog::link {
namespace {

constexpr std::uint8_t kProbeBank = 0x8A;
constexpr std::uint8_t kShortProbe = 4;
constexpr std::uint8_t kLongProbe = 254;
constexpr std::uint8_t kReadBank = 0xCD;
constexpr std::uint8_t kConfigReadBank = 0x91;
constexpr std::uint8_t kConfigWriteBank = 0x90;
constexpr std::uint16_t kConfigWriteAddress = 0x1300;
constexpr std::uint8_t kConfigured = 19;
constexpr std::uint8_t kVersionMark = 19;  // probe byte 7 of families 850, 851 and 855
constexpr std::uint8_t kFamily438Byte = 165;
constexpr std::uint16_t kIdentity438Address = 0x55AA;
constexpr std::uint16_t kBlock438Address = 0x55A7;
constexpr int kIdentifyPauseMs = 25;

bool SpeaksShortProbe(int family)
{
    return family == 850 || family == 851 || family == 855;
}

}  // namespace

Detection::Detection(HidController& controller, LinkState& state, Transport& transport, Clock& clock,
    StatusLog& log, ShellState& shell, PollTimer& tmr1)
    : controller_(controller), state_(state), transport_(transport), clock_(clock), log_(log), shell_(shell), tmr1_(tmr1)
{
}

void Detection::jv1Arrival(const HidDeviceInfo& info)
{
    if (info.vendorId != kAdapterVendorId || info.productId != kAdapterProductId)
        return;
    ClaimError claimError = ClaimError::None;
    if (state_.HidDevice == nullptr) {
        const ClaimResult claim = controller_.Claim(kAdapterVendorId, kAdapterProductId);
        state_.HidDevice = claim.device;
        claimError = claim.error;
    }
    if (state_.HidDevice != nullptr) {
        AdapterAttached();
        state_.ServoWasPresent = false;
        state_.ServoPresent = false;
        return;
    }
    AdapterDetached();
    tmr1_.Stop();
    if (claimError == ClaimError::PermissionDenied)
        log_.AppendLog(kPermissionDeniedLine);
}

void Detection::jv1DeviceUnplug(HidDevice& device)
{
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
    if (!InitAdapter()) {
        state_.AdapterAnnounced = false;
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
    if (configuration[0] != 0)
        return configuration[0] == kConfigured;
    transport_.WriteServoMemory(kConfigWriteBank, kConfigWriteAddress, configuration.data(), configuration.size());
    transport_.ReadServoMemory(kConfigReadBank, 0, configuration.data(), configuration.size());
    if (configuration[0] != kConfigured)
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
    if (!transport_.Exchange(probe, answer))
        return;

    if (answer[1] != 1 || (answer[2] != 0 && answer[2] != 4)) {
        state_.ServoPresent = false;
    } else {
        int family = 0;
        EditorPage page = EditorPage::Standard;
        if (answer[5] == 3 && answer[7] == kVersionMark) {
            family = 850;
        } else if (answer[5] == 51 && answer[7] == kVersionMark) {
            family = 851;
        } else if (answer[5] == 4 && answer[7] == kVersionMark) {
            family = 855;
            page = EditorPage::Reduced;
        } else if (answer[5] == kFamily438Byte && state_.ProbeAlternate == 0) {
            family = 438;
        }
        state_.ServoFamily = family;
        state_.ServoPresent = family != 0;
        shell_.ShowPage(page);
        if (!state_.ServoWasPresent && state_.ServoPresent)
            Identify(answer);
    }

    if (state_.ServoWasPresent && !state_.ServoPresent)
        log_.AppendLog("Servo remove!");
    state_.ServoWasPresent = state_.ServoPresent;
    state_.PollBusy = false;
}

// A servo has just been plugged in. A failed read ends the identification; what was shown stays.
void Detection::Identify(const Report& answer)
{
    std::array<std::uint8_t, 128> block{};
    if (answer[7] == kVersionMark) {
        clock_.SleepMs(kIdentifyPauseMs);
        log_.AppendLog("Servo plug-in!");
        const std::string firmware = HexFirmwareText(answer[6], answer[7], answer[8]);
        const int family = state_.ServoFamily;
        if (family != 850 && family != 851 && family != 855)
            return;
        const EditorPage page = family == 855 ? EditorPage::Reduced : EditorPage::Standard;
        // Where the family keeps its name and date within the block read.
        const std::uint16_t length = family == 851 ? 43 : 95;
        const std::size_t name = family == 851 ? 34 : 64;
        const std::size_t day = family == 851 ? 31 : 48;
        shell_.SetFirmware(page, firmware);
        if (!transport_.ReadServoMemory(kReadBank, 0, block.data(), length))
            return;
        state_.ServoName = ServoNameText(&block[name]);
        shell_.SetServoName(page, state_.ServoName);
        shell_.SetManufacture(page, ByteManufactureText(block[day], block[day + 1], block[day + 2]));
        Decode(family, block.data());
    } else if (answer[5] == kFamily438Byte) {
        clock_.SleepMs(kIdentifyPauseMs);
        log_.AppendLog("Servo plug-in!");
        if (!transport_.ReadServoMemory(kReadBank, kIdentity438Address, block.data(), 13))
            return;
        state_.ServoName = ServoNameText(block.data());
        shell_.SetServoName(EditorPage::Standard, state_.ServoName);
        shell_.SetFirmware(EditorPage::Standard, DecimalFirmwareText(block[10], block[11]));
        shell_.SetManufacture(EditorPage::Standard, PackedManufactureText(block[8], block[9]));
        if (transport_.ReadServoMemory(kReadBank, kBlock438Address, block.data(), 22))
            Decode(438, block.data());
    }
}

void Detection::Decode(int family, const std::uint8_t* block)
{
    if (decoder_)
        decoder_(family, block);
}

void Detection::FormDestroy()
{
    tmr1_.Stop();
    state_.AdapterReady = false;
    if (state_.HidDevice != nullptr)
        controller_.Release(state_.HidDevice);
    state_.HidDevice = nullptr;
}

}  // namespace servoprog::link
