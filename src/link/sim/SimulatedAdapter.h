#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Clock.h"
#include "link/HidDevice.h"
#include "link/BootProtocol.h"
#include "link/sim/SimulatedBootloader.h"
#include "link/sim/SimulatedServo.h"

namespace servoprog::link {

// The USB servo adapter in software, registered like the real hardware and marked as simulated
// in its device information. It serves tests, the program's --simulate mode and the command line.
//
// Each adapter answers its configuration banks itself (0x91 read, 0x90 write: a write stores the
// address high byte as configuration byte 0, 19 meaning configured) and passes every other
// request to the servo plugged into it, if any; with no servo, or a bank nobody knows, the answer
// carries acknowledge 0. Plugging and unplugging take effect at once for the traffic; arrival and
// unplug notifications reach the listener at the next ProcessEvents, and EventFd() is readable
// while any are queued (Linux; elsewhere -1, and the front end asks on a timer). Faults are
// switches: one injected at exchange N (counting written requests) happens there once.
class SimulatedAdapter : public HidController {
public:
    enum class Fault {
        WriteFails,    // the request is not written
        ReadFails,     // the answer is lost and the read reports an error
        ReadTimesOut,  // the answer comes only after the read has given up
        Refused,       // the request is not carried out and answered with acknowledge 0
        ProbeRefused,  // acknowledged, but with a status that refuses the request
        Unplug,        // the adapter is pulled out after the request is written
        Garbage,       // the answer is noise
    };

    // One written request and what the adapter answered to it (none when it did not answer).
    struct Exchange {
        Report request{};
        std::optional<Report> answer;
    };

    static constexpr std::uint8_t kConfigured = kAdapterConfigured;
    static constexpr std::size_t kConfigurationSize = 32;
    inline static const std::string kDefaultProduct = "Servo Programmer V1.2 (simulated)";

    // Starts with one adapter (unit 0), plugged in and configured or not, and no servo.
    explicit SimulatedAdapter(Clock& clock, bool adapterPlugged = true);
    ~SimulatedAdapter() override;
    SimulatedAdapter(const SimulatedAdapter&) = delete;
    SimulatedAdapter& operator=(const SimulatedAdapter&) = delete;

    void SetListener(HidListener* listener) override;
    void ProcessEvents() override;
    int EventFd() const override { return eventFd_; }
    ClaimResult Claim(std::uint16_t vendorId, std::uint16_t productId) override;
    void Release(HidDevice* device) override;

    // A further adapter, unplugged; returns its unit number.
    int AddAdapter();
    int AdapterCount() const { return static_cast<int>(units_.size()); }
    void PlugAdapter(int unit = 0);
    void UnplugAdapter(int unit = 0);
    bool AdapterPlugged(int unit = 0) const;
    void SetProduct(std::string product, int unit = 0);
    void SetConfigured(bool configured, int unit = 0);
    const std::array<std::uint8_t, kConfigurationSize>& Configuration(int unit = 0) const;
    // A HID device of other ids (a keyboard, say): it only arrives.
    void PlugOtherDevice(std::uint16_t vendorId, std::uint16_t productId);

    // Plugs a servo of a family of SimulatedServo::kFamilies into an adapter, replacing any.
    SimulatedServo& PlugServo(int family, int unit = 0);
    void UnplugServo(int unit = 0);
    // The servo behind an adapter, or none.
    SimulatedServo* Servo(int unit = 0);
    // Every servo plugged in gets a bootloader speaking these settings; the one of a servo now.
    void SetBootSettings(const BootSettings& settings) { bootSettings_ = settings; }
    SimulatedBootloader* Bootloader(int unit = 0);

    void InjectFault(Fault fault, int exchangesFromNow = 1);
    void ClearFaults() { faults_.clear(); }
    // Claims of a present adapter fail with this error (None: they succeed).
    void SetClaimError(ClaimError error) { claimError_ = error; }
    // Requests are taken but never answered, as by an adapter that hangs.
    void SetSilent(bool silent) { silent_ = silent; }
    // Time between a request and its answer, spent on the clock by the reader.
    void SetLatencyMs(int ms);
    // Each answer gets its own delay, drawn from minMs..maxMs by a generator seeded with seed.
    // Answers come in request order; one not yet due when a read gives up stays queued for a later read.
    void SetLatencyJitter(int minMs, int maxMs, std::uint32_t seed);

    // Runs after the memory of the servo in adapter 0 has changed: a stored write, a factory
    // restore, a memory file loaded, a servo plugged in or pulled out.
    void SetMemoryListener(std::function<void()> listener) { memoryListener_ = std::move(listener); }
    // The memory of the servo in adapter 0 lives in the file at path: it is loaded now and at every
    // servo plug-in if the file exists, and saved after every change through a bank. A file that
    // does not fit the servo is left alone (neither loaded nor overwritten): false and the reason,
    // also kept in MemoryFileError. An empty path ends this.
    bool SetMemoryFile(std::string path, std::string& error);
    const std::string& MemoryFile() const { return memoryFile_; }
    // Why the memory file was last not loaded or not saved; empty when all went well.
    const std::string& MemoryFileError() const { return memoryFileError_; }

    // The most recent exchanges, oldest first (at most RecordLimit of them).
    const std::deque<Exchange>& Exchanges() const { return record_; }
    void ClearExchanges() { record_.clear(); }
    void SetRecordLimit(std::size_t limit);
    // Requests written since the start, the record cleared or not.
    int ExchangeCount() const { return exchangeCount_; }

private:
    class Device;
    struct Unit {
        bool plugged = false;
        std::string product = kDefaultProduct;
        std::array<std::uint8_t, kConfigurationSize> configuration{};
        std::unique_ptr<SimulatedServo> servo;
        std::shared_ptr<SimulatedBootloader> bootloader;
        Device* device = nullptr;  // the device of the current plug-in
        int plugCount = 0;
    };
    struct Event {
        std::optional<HidDeviceInfo> arrival;
        int unplugged = 0;  // serial of the device pulled out
    };

    void Queue(Event event);
    void ClearEventFd();
    int NextLatencyMs();
    void ServoMemoryChanged(int unit);
    void AttachServo(int unit);
    bool LoadMemoryFile();
    HidStatus Write(Device& device, const Report& request);
    HidStatus Read(Device& device, Report& answer, int timeoutMs);
    Report Answer(Unit& unit, const Report& request);
    std::optional<Fault> TakeFault(int exchange);
    bool Owns(const Device* device) const;
    Device* Find(int serial) const;
    void Forget(Device* device);
    Unit& At(int unit);
    const Unit& At(int unit) const;

    Clock& clock_;
    HidListener* listener_ = nullptr;
    std::vector<Unit> units_;
    std::vector<std::unique_ptr<Device>> devices_;
    std::vector<HidDeviceInfo> otherDevices_;
    std::deque<Event> events_;
    std::multimap<int, Fault> faults_;
    ClaimError claimError_ = ClaimError::None;
    BootSettings bootSettings_;
    bool silent_ = false;
    int latencyMs_ = 0;
    int jitterMaxMs_ = 0;  // above latencyMs_: answers get delays between the two
    std::uint32_t jitterState_ = 0;
    int eventFd_ = -1;
    std::function<void()> memoryListener_;
    std::string memoryFile_;
    std::string memoryFileError_;
    bool memoryFileFits_ = false;  // the file is the current servo's: changes are saved to it
    int exchangeCount_ = 0;
    int deviceSerial_ = 0;
    std::deque<Exchange> record_;
    std::size_t recordLimit_ = 10000;
    std::uint32_t noise_ = 0x2545F491;
};

}  // namespace servoprog::link
