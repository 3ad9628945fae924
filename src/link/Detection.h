#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "core/Clock.h"
#include "core/ShellState.h"
#include "core/StatusLog.h"
#include "link/HidDevice.h"
#include "link/LinkState.h"
#include "link/PollTimer.h"
#include "link/Transport.h"

namespace servoprog::link {

inline constexpr std::string_view kPermissionDeniedLine =
    "Adapter found but access is denied: install the udev rule (sudo scripts/install-udev-rule, see README)";
inline constexpr std::string_view kOpenFailedLine = "Adapter found but it cannot be opened: ";
inline constexpr std::string_view kSetUpFailedLine =
    "The adapter did not accept its set-up: unplug the adapter and plug it in again";

// Keeps track of what is connected: claims and sets up the adapter when it arrives, releases it
// when it goes, and in every tick of the poll timer probes for a servo behind it. A servo that has
// just been plugged in is identified, its name, date and firmware shown, its editor page chosen,
// and its block handed to the family's decoder.
class Detection : public HidListener {
public:
    // Shows a block in the editor: ShowParams850, 851, 855 or 438 by family. ServoFamily is set
    // before it is called; the block holds the family's block length.
    using Decoder = std::function<void(int family, std::span<const std::uint8_t> block)>;

    Detection(HidController& controller, LinkState& state, Transport& transport, Clock& clock, StatusLog& log,
        ShellState& shell, PollTimer& tmr1);

    void SetDecoder(Decoder decoder) { decoder_ = std::move(decoder); }
    // Where the reasons of failures that the screen keeps quiet about are written.
    void SetNotes(SessionNotes& notes) { notes_ = &notes; }

    void OnArrival(const HidDeviceInfo& info) override { jv1Arrival(info); }
    void OnUnplug(HidDevice& device) override { jv1DeviceUnplug(device); }

    void jv1Arrival(const HidDeviceInfo& info);
    void jv1DeviceUnplug(HidDevice& device);
    void AdapterAttached();
    void AdapterDetached();
    bool InitAdapter();
    // How the last attempt to claim an arrived adapter ended (None: claimed or none arrived).
    ClaimError LastClaimError() const { return lastClaimError_; }
    // One poll cycle.
    void tmr1Timer();
    // Stops the poll and releases the held adapter without a word, as the program ends.
    void FormDestroy();

private:
    void Identify(const Report& answer);
    void Decode(int family, std::span<const std::uint8_t> block);
    void NoteFailure(std::string_view what);

    HidController& controller_;
    LinkState& state_;
    Transport& transport_;
    Clock& clock_;
    StatusLog& log_;
    ShellState& shell_;
    PollTimer& tmr1_;
    Decoder decoder_;
    int configurationByte_ = 0;
    ClaimError lastClaimError_ = ClaimError::None;  // as last read during the set-up
    NoSessionNotes noNotes_;
    SessionNotes* notes_ = &noNotes_;
};

}  // namespace servoprog::link
