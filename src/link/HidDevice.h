#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace servoprog::link {

inline constexpr std::uint16_t kAdapterVendorId = 0x0471;
inline constexpr std::uint16_t kAdapterProductId = 0x13AA;
inline constexpr std::size_t kReportSize = 64;
inline constexpr std::uint8_t kReportNumber = 4;
// The adapter's own configuration: read from bank 0x91, written to bank 0x90 (whose address high
// byte selects what is set); byte 0 reads 19 once the adapter is configured.
inline constexpr std::uint8_t kConfigReadBank = 0x91;
inline constexpr std::uint8_t kConfigWriteBank = 0x90;
inline constexpr std::uint8_t kAdapterConfigured = 19;

// One HID report as it crosses the wire; byte 0 is the report number.
using Report = std::array<std::uint8_t, kReportSize>;

// The outcome of one report transfer. A time-out and a vanished device are kept apart from other
// errors so that callers can tell "no answer yet" from "the adapter is gone".
enum class HidStatus { Ok, Timeout, Error, Gone };

struct HidDeviceInfo {
    std::string path;  // unique while the device is attached
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::string product;  // USB product string
    bool simulated = false;
};

// A claimed HID device: synchronous write and read of single 64-byte reports.
class HidDevice {
public:
    virtual ~HidDevice() = default;
    virtual const HidDeviceInfo& Info() const = 0;
    virtual HidStatus WriteReport(const Report& report) = 0;
    // Waits at most timeoutMs for the next input report (0: only what is already queued).
    virtual HidStatus ReadReport(Report& report, int timeoutMs) = 0;
    // Text of the last failure, for the session log.
    virtual std::string LastError() const = 0;
};

enum class ClaimError { None, NotFound, PermissionDenied, OpenFailed };

struct ClaimResult {
    HidDevice* device = nullptr;  // owned by the controller until released
    ClaimError error = ClaimError::NotFound;
    std::string message;  // the system's error text when opening failed
};

// Receives the controller's notifications, on the thread that calls ProcessEvents.
class HidListener {
public:
    virtual ~HidListener() = default;
    // Every HID device present at start and every one attached later.
    virtual void OnArrival(const HidDeviceInfo& info) = 0;
    // The claimed device has been removed; it is still valid during this call.
    virtual void OnUnplug(HidDevice& device) = 0;
};

// The HID side of the platform: notifications, claiming and releasing devices. Implemented by the
// hidapi backend and by the simulated adapter.
class HidController {
public:
    virtual ~HidController() = default;
    virtual void SetListener(HidListener* listener) = 0;
    // Delivers pending arrival and unplug notifications. The front end calls it from its event
    // loop, when EventFd() is readable or on a timer.
    virtual void ProcessEvents() = 0;
    // A descriptor that becomes readable when ProcessEvents has work; -1 means call it on a timer.
    virtual int EventFd() const { return -1; }
    // Hands out the first present device with these ids that is not claimed yet.
    virtual ClaimResult Claim(std::uint16_t vendorId, std::uint16_t productId) = 0;
    // Closes a claimed device; the pointer is invalid afterwards.
    virtual void Release(HidDevice* device) = 0;
};

}  // namespace servoprog::link
