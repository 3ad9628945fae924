/*
 * Implements the software adapter. Each Device handed out by Claim forwards its writes and reads
 * to the owning SimulatedAdapter. Write counts the exchange, applies any fault due at that count,
 * records the exchange and makes the answer at once: configuration banks are answered here, other
 * banks by the unit's servo. The answer is queued on the device with a due time on the clock, and
 * Read takes answers strictly in order, sleeping on the clock as needed. Plugs and unplugs change
 * traffic immediately, but reach the listener only through events queued for ProcessEvents. A
 * device pulled out while claimed stays in devices_ until Release, so the holder's pointer stays
 * valid.
 */
#include "link/sim/SimulatedAdapter.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
// Defined only where eventfd exists; elsewhere eventFd_ stays -1 and EventFd() reports no
// descriptor.
#define SERVOPROG_SIM_EVENTFD 1
#include <sys/eventfd.h>
#include <unistd.h>
#endif

namespace servoprog::link {
namespace {

// A status other than 0 and 4 refuses a request although it is acknowledged.
constexpr std::uint8_t kRefusingStatus = 2;

}  // namespace

class SimulatedAdapter::Device : public HidDevice {
public:
    // One answer waiting to be read, due at readyAtMs on the clock. With lost set, its read fails
    // with an error once its turn comes.
    struct Pending {
        Report answer{};
        std::int64_t readyAtMs = 0;
        bool heldBack = false;  // released only when a read has given up waiting for it
        bool lost = false;
    };

    Device(SimulatedAdapter& owner, int unit, int serial, HidDeviceInfo info)
        : unit_(unit), serial_(serial), owner_(owner), info_(std::move(info))
    {
    }

    const HidDeviceInfo& Info() const override { return info_; }
    HidStatus WriteReport(const Report& report) override { return owner_.Write(*this, report); }
    HidStatus ReadReport(Report& report, int timeoutMs) override { return owner_.Read(*this, report, timeoutMs); }
    std::string LastError() const override { return lastError_; }

    // Index into the owner's units_, used to reach the configuration and servo this device talks
    // to.
    int unit_;
    int serial_;  // never reused, unlike the object's address
    // Set at unplug; from then on every write and read returns Gone.
    bool gone_ = false;
    // True between Claim and Release. Only a claimed device gets an unplug event; an unclaimed one
    // is destroyed at once when pulled out.
    bool claimed_ = false;
    std::deque<Pending> answers_;
    std::string lastError_;

private:
    SimulatedAdapter& owner_;
    HidDeviceInfo info_;
};

SimulatedAdapter::SimulatedAdapter(Clock& clock, bool adapterPlugged) : clock_(clock)
{
#ifdef SERVOPROG_SIM_EVENTFD
    // Non-blocking, so draining an empty counter in ClearEventFd returns at once. If creation
    // fails, eventFd_ is -1 and no descriptor is offered.
    eventFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
#endif
    // Unit 0 always exists; the memory file code works on it alone. It is configured whether or
    // not it starts plugged in.
    units_.emplace_back();
    SetConfigured(true);
    if (adapterPlugged)
        PlugAdapter();
}

SimulatedAdapter::~SimulatedAdapter()
{
#ifdef SERVOPROG_SIM_EVENTFD
    if (eventFd_ >= 0)
        close(eventFd_);
#endif
}

// Each event adds 1 to the eventfd counter, which stays readable until ClearEventFd drains it.
void SimulatedAdapter::Queue(Event event)
{
    events_.push_back(std::move(event));
#ifdef SERVOPROG_SIM_EVENTFD
    if (eventFd_ >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = write(eventFd_, &one, sizeof one);
    }
#endif
}

// One read resets an eventfd counter to zero whatever its value, so a single call clears every
// queued notification.
void SimulatedAdapter::ClearEventFd()
{
#ifdef SERVOPROG_SIM_EVENTFD
    if (eventFd_ >= 0) {
        std::uint64_t count = 0;
        [[maybe_unused]] const auto read = ::read(eventFd_, &count, sizeof count);
    }
#endif
}

// at() throws std::out_of_range for a negative unit (it becomes a huge index) or one at or above
// AdapterCount().
SimulatedAdapter::Unit& SimulatedAdapter::At(int unit)
{
    return units_.at(static_cast<std::size_t>(unit));
}

const SimulatedAdapter::Unit& SimulatedAdapter::At(int unit) const
{
    return units_.at(static_cast<std::size_t>(unit));
}

// Queued events are replaced by arrivals for everything present now, so a new listener learns of
// all plugged adapters and other devices at its first ProcessEvents. Pending unplugs are dropped.
void SimulatedAdapter::SetListener(HidListener* listener)
{
    listener_ = listener;
    events_.clear();
    ClearEventFd();
    for (const Unit& unit : units_)
        if (unit.plugged)
            Queue({unit.device->Info(), 0});
    for (const HidDeviceInfo& info : otherDevices_)
        Queue({info, 0});
}

void SimulatedAdapter::ProcessEvents()
{
    // Events raised by the listener while it handles these wait for the next call.
    std::deque<Event> events;
    events.swap(events_);
    ClearEventFd();
    for (const Event& event : events) {
        // Checked per event, since a handler may clear the listener; the rest of this batch is
        // then dropped.
        if (listener_ == nullptr)
            return;
        if (event.arrival) {
            listener_->OnArrival(*event.arrival);
        } else if (Device* device = Find(event.unplugged); device != nullptr && device->claimed_) {
            listener_->OnUnplug(*device);
        }
    }
}

// Hands out the first plugged, unclaimed unit in unit order. Other ids, or no free adapter, give
// an empty result. A set claim error is reported only when a free adapter exists.
ClaimResult SimulatedAdapter::Claim(std::uint16_t vendorId, std::uint16_t productId)
{
    if (vendorId != kAdapterVendorId || productId != kAdapterProductId)
        return {};
    for (Unit& unit : units_) {
        if (!unit.plugged || unit.device->claimed_)
            continue;
        if (claimError_ != ClaimError::None)
            return {nullptr, claimError_, "simulated claim failure"};
        unit.device->claimed_ = true;
        return {unit.device, ClaimError::None, {}};
    }
    return {};
}

void SimulatedAdapter::Release(HidDevice* device)
{
    // Owns compares addresses, so a pointer that is not one of this simulator's devices is
    // ignored.
    auto* own = static_cast<Device*>(device);
    if (!Owns(own))
        return;
    own->claimed_ = false;
    // Dropping unread answers keeps a later claim of the same adapter from reading answers to this
    // holder's requests.
    own->answers_.clear();
    // A device pulled out while claimed was kept alive for this release; now it is destroyed.
    if (own->gone_)
        Forget(own);
}

bool SimulatedAdapter::Owns(const Device* device) const
{
    return device != nullptr
        && std::any_of(devices_.begin(), devices_.end(), [device](const auto& own) { return own.get() == device; });
}

SimulatedAdapter::Device* SimulatedAdapter::Find(int serial) const
{
    for (const auto& device : devices_)
        if (device->serial_ == serial)
            return device.get();
    return nullptr;
}

void SimulatedAdapter::Forget(Device* device)
{
    std::erase_if(devices_, [device](const auto& own) { return own.get() == device; });
}

int SimulatedAdapter::AddAdapter()
{
    // A new unit starts unplugged, with no servo, but configured.
    units_.emplace_back();
    const int unit = AdapterCount() - 1;
    SetConfigured(true, unit);
    return unit;
}

void SimulatedAdapter::PlugAdapter(int unit)
{
    Unit& adapter = At(unit);
    if (adapter.plugged)
        return;
    HidDeviceInfo info;
    // The plug counter makes each plug-in a new path; for example, the second plug-in of unit 1 is
    // "sim:adapter1:2".
    info.path = "sim:adapter" + std::to_string(unit) + ":" + std::to_string(++adapter.plugCount);
    info.vendorId = kAdapterVendorId;
    info.productId = kAdapterProductId;
    info.product = adapter.product;
    info.simulated = true;
    // Each plug-in gets a fresh Device with the next serial, since the previous one may still be
    // held by a claimer.
    devices_.push_back(std::make_unique<Device>(*this, unit, ++deviceSerial_, info));
    adapter.device = devices_.back().get();
    adapter.plugged = true;
    // unplugged 0 marks an arrival; serials start at 1, so 0 belongs to no device.
    Queue({info, 0});
}

void SimulatedAdapter::UnplugAdapter(int unit)
{
    Unit& adapter = At(unit);
    if (!adapter.plugged)
        return;
    Device* device = adapter.device;
    adapter.plugged = false;
    adapter.device = nullptr;
    // Marked gone first, so a holder gets Gone from its next write or read, before the unplug
    // event is delivered.
    device->gone_ = true;
    device->answers_.clear();
    device->lastError_ = "The device has been removed";
    // Only a claimed device is reported and kept until Release; an unclaimed one has no holder and
    // is destroyed now.
    if (device->claimed_)
        Queue({std::nullopt, device->serial_});
    else
        Forget(device);
}

bool SimulatedAdapter::AdapterPlugged(int unit) const
{
    return At(unit).plugged;
}

void SimulatedAdapter::SetProduct(std::string product, int unit)
{
    // The product string of a plugged adapter changes at its next plug-in, as with a real one.
    At(unit).product = std::move(product);
}

void SimulatedAdapter::SetConfigured(bool configured, int unit)
{
    // Only byte 0 carries the configured state: kConfigured, or 0.
    At(unit).configuration[0] = configured ? kConfigured : 0;
}

const std::array<std::uint8_t, SimulatedAdapter::kConfigurationSize>& SimulatedAdapter::Configuration(int unit) const
{
    return At(unit).configuration;
}

void SimulatedAdapter::PlugOtherDevice(std::uint16_t vendorId, std::uint16_t productId)
{
    HidDeviceInfo info;
    // Numbered by order of plugging: the first is "sim:other0". These devices are never removed,
    // and each SetListener announces them again.
    info.path = "sim:other" + std::to_string(otherDevices_.size());
    info.vendorId = vendorId;
    info.productId = productId;
    info.product = "Simulated HID device";
    info.simulated = true;
    otherDevices_.push_back(info);
    Queue({info, 0});
}

SimulatedServo& SimulatedAdapter::PlugServo(int family, int unit)
{
    Unit& adapter = At(unit);
    // Replacing the servo destroys the previous one along with its memory.
    adapter.servo = std::make_unique<SimulatedServo>(family);
    adapter.bootloader = SimulatedBootloader::Attach(*adapter.servo, bootSettings_);
    AttachServo(unit);
    return *adapter.servo;
}

SimulatedBootloader* SimulatedAdapter::Bootloader(int unit)
{
    // A bootloader is returned only while a servo is plugged in.
    return At(unit).servo ? At(unit).bootloader.get() : nullptr;
}

void SimulatedAdapter::UnplugServo(int unit)
{
    At(unit).servo.reset();
    At(unit).bootloader.reset();
    // Only unit 0 is tied to the memory file. Dropping the fits flag stops saving until a servo is
    // plugged in and the file is checked again.
    if (unit == 0) {
        memoryFileFits_ = false;
        if (memoryListener_)
            memoryListener_();
    }
}

void SimulatedAdapter::AttachServo(int unit)
{
    // The servo calls back on each memory change; for unit 0 this saves to the memory file.
    At(unit).servo->SetMemoryListener([this, unit] { ServoMemoryChanged(unit); });
    if (unit != 0)
        return;
    LoadMemoryFile();
    if (memoryListener_)
        memoryListener_();
}

void SimulatedAdapter::ServoMemoryChanged(int unit)
{
    if (unit != 0)
        return;
    const SimulatedServo* servo = At(0).servo.get();
    // Saved only while the file was found to fit this servo. A failed save keeps its reason but
    // leaves saving on for the next change.
    if (servo != nullptr && memoryFileFits_) {
        std::string error;
        if (servo->SaveMemoryFile(memoryFile_, error))
            memoryFileError_.clear();
        else
            memoryFileError_ = error;
    }
    if (memoryListener_)
        memoryListener_();
}

bool SimulatedAdapter::SetMemoryFile(std::string path, std::string& error)
{
    memoryFile_ = std::move(path);
    memoryFileError_.clear();
    memoryFileFits_ = false;
    // With no servo in unit 0, the path is only stored; it is loaded at the next PlugServo.
    if (At(0).servo) {
        const bool loaded = LoadMemoryFile();
        if (memoryListener_)
            memoryListener_();
        if (!loaded) {
            error = memoryFileError_;
            return false;
        }
    }
    return true;
}

// Loads the memory file into the servo of adapter 0, if there is one. A missing file is created at
// the first change; one that cannot be read, or holds another family's image, is not touched.
bool SimulatedAdapter::LoadMemoryFile()
{
    // Reset first, so any failure below leaves saving off.
    memoryFileFits_ = false;
    SimulatedServo* servo = At(0).servo.get();
    // An empty path ends mirroring, and true reports no error.
    if (memoryFile_.empty() || servo == nullptr)
        return true;
    std::error_code missing;
    // Only a definite "does not exist" counts as missing, and that enables saving, which creates
    // the file. If exists() itself fails, missing is set and the load below is tried, reporting
    // its own error.
    if (!std::filesystem::exists(memoryFile_, missing) && !missing) {
        memoryFileError_.clear();
        memoryFileFits_ = true;
        return true;
    }
    std::string error;
    if (!servo->LoadMemoryFile(memoryFile_, error)) {
        memoryFileError_ = error;
        return false;
    }
    memoryFileError_.clear();
    memoryFileFits_ = true;
    return true;
}

SimulatedServo* SimulatedAdapter::Servo(int unit)
{
    return At(unit).servo.get();
}

void SimulatedAdapter::SetLatencyMs(int ms)
{
    // A negative latency counts as 0. Setting the maximum equal to the latency turns jitter off.
    latencyMs_ = std::max(ms, 0);
    jitterMaxMs_ = latencyMs_;
}

void SimulatedAdapter::SetLatencyJitter(int minMs, int maxMs, std::uint32_t seed)
{
    latencyMs_ = std::max(minMs, 0);
    // A maximum below the minimum is raised to it: (5, 3, seed) gives a fixed 5 ms.
    jitterMaxMs_ = std::max(maxMs, latencyMs_);
    jitterState_ = seed;
}

// A linear congruential generator of its own, so that a seed gives the same delays everywhere.
int SimulatedAdapter::NextLatencyMs()
{
    if (jitterMaxMs_ <= latencyMs_)
        return latencyMs_;
    // The delay comes from the state above its low 8 bits, whose period is short in such a
    // generator. For min 10 and max 20, span is 11 and delays fall in 10..20.
    jitterState_ = jitterState_ * 1664525u + 1013904223u;
    const auto span = static_cast<std::uint32_t>(jitterMaxMs_ - latencyMs_) + 1;
    return latencyMs_ + static_cast<int>((jitterState_ >> 8) % span);
}

void SimulatedAdapter::InjectFault(Fault fault, int exchangesFromNow)
{
    // exchangesFromNow below 1 counts as 1, the next written request. With 5 exchanges so far and
    // 3, the fault hits the eighth request.
    faults_.emplace(exchangeCount_ + std::max(exchangesFromNow, 1), fault);
}

std::optional<SimulatedAdapter::Fault> SimulatedAdapter::TakeFault(int exchange)
{
    const auto found = faults_.find(exchange);
    if (found == faults_.end())
        return std::nullopt;
    const Fault fault = found->second;
    faults_.erase(found);
    return fault;
}

void SimulatedAdapter::SetRecordLimit(std::size_t limit)
{
    // A limit of 0 empties the record and stops recording.
    recordLimit_ = limit;
    while (record_.size() > recordLimit_)
        record_.pop_front();
}

Report SimulatedAdapter::Answer(Unit& unit, const Report& request)
{
    // A config read answers from byte 3 on, and only when byte 2 is 0. For offset 30 and count 4,
    // bytes 30 and 31 are copied and the two past the 32-byte configuration read as 0. The count
    // is capped to fit the report.
    const std::uint8_t bank = request[1];
    Report answer{};
    // The count byte is echoed even in an answer with acknowledge 0.
    answer[4] = request[4];
    if (bank == kConfigReadBank) {
        answer[1] = 1;
        const std::size_t count = std::min<std::size_t>(request[4], kReportSize - 5);
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t at = request[3] + i;
            answer[5 + i] = request[2] == 0 && at < kConfigurationSize ? unit.configuration[at] : 0;
        }
    } else if (bank == kConfigWriteBank) {
        unit.configuration[0] = request[2];
        answer[1] = 1;
    } else if (unit.servo) {
        // A servo that gives no answer leaves the zero answer: acknowledge 0 with the echoed
        // count.
        if (auto servoAnswer = unit.servo->Handle(request))
            answer = *servoAnswer;
    }
    return answer;
}

HidStatus SimulatedAdapter::Write(Device& device, const Report& request)
{
    if (device.gone_)
        return HidStatus::Gone;
    // Every write on a present device counts, even one that a fault makes fail, so fault numbers
    // follow written requests.
    const int exchange = ++exchangeCount_;
    const std::optional<Fault> fault = TakeFault(exchange);
    // Recorded without an answer; a write failure, unplug or silence leaves it without one.
    if (recordLimit_ > 0) {
        record_.push_back({request, std::nullopt});
        if (record_.size() > recordLimit_)
            record_.pop_front();
    }
    if (fault == Fault::WriteFails) {
        device.lastError_ = "Simulated write failure";
        return HidStatus::Error;
    }
    if (fault == Fault::Unplug) {
        // The write itself reports Ok; the holder learns of the removal as Gone from its next call
        // and from the unplug event.
        UnplugAdapter(device.unit_);
        return HidStatus::Ok;
    }
    if (silent_)
        return HidStatus::Ok;

    Report answer{};
    answer[4] = request[4];
    // Noise from a generator of its own, taking the top byte of each step. It also overwrites the
    // echoed count; byte 0 is then set to the report number.
    if (fault == Fault::Garbage) {
        for (std::size_t i = 1; i < answer.size(); ++i) {
            noise_ = noise_ * 1664525u + 1013904223u;
            answer[i] = static_cast<std::uint8_t>(noise_ >> 24);
        }
    } else if (fault == Fault::ProbeRefused) {
        answer[1] = 1;
        answer[2] = kRefusingStatus;
    } else if (fault != Fault::Refused) {
        answer = Answer(At(device.unit_), request);
    }
    answer[0] = kReportNumber;
    if (recordLimit_ > 0)
        record_.back().answer = answer;
    // The queue keeps request order: an answer is read only after every earlier one.
    device.answers_.push_back(
        {answer, clock_.NowMs() + NextLatencyMs(), fault == Fault::ReadTimesOut, fault == Fault::ReadFails});
    return HidStatus::Ok;
}

HidStatus SimulatedAdapter::Read(Device& device, Report& answer, int timeoutMs)
{
    if (device.gone_)
        return HidStatus::Gone;
    // A negative timeout counts as 0: no sleep, and only an answer already due is returned.
    const int wait = std::max(timeoutMs, 0);
    // Giving up spends the whole timeout on the clock, as a blocking read would.
    auto giveUp = [&] {
        if (wait > 0)
            clock_.SleepMs(wait);
        return HidStatus::Timeout;
    };
    if (device.answers_.empty())
        return giveUp();
    Device::Pending& next = device.answers_.front();
    // The held-back answer makes this read time out, then becomes due at once for the next read.
    if (next.heldBack) {
        const HidStatus status = giveUp();
        next.heldBack = false;
        next.readyAtMs = clock_.NowMs();
        return status;
    }
    const std::int64_t now = clock_.NowMs();
    // Due beyond the timeout, the answer stays queued. With now 100, wait 20 and due 130, this
    // read times out at 120; a read with wait 10 then gets it at 130.
    if (next.readyAtMs > now + wait)
        return giveUp();
    // Sleeps only until the answer is due, not for the whole timeout.
    if (next.readyAtMs > now)
        clock_.SleepMs(static_cast<int>(next.readyAtMs - now));
    // Copied before pop_front, since next refers into the deque.
    const Device::Pending taken = next;
    device.answers_.pop_front();
    // A lost answer is still consumed, so the next read gets the answer that follows it.
    if (taken.lost) {
        device.lastError_ = "Simulated read failure";
        return HidStatus::Error;
    }
    answer = taken.answer;
    return HidStatus::Ok;
}

}  // namespace servoprog::link
