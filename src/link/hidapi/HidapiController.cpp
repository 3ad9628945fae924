/*
 * Implements the HID side on hidapi: devices are listed by path, announced once through the
 * listener, and claimed devices are owned here until Release. On Linux with a working udev
 * monitor, arrivals and removals come from hidraw events, and an epoll descriptor over the monitor
 * and an eventfd is handed to the front end as EventFd. Otherwise ProcessEvents enumerates at most
 * every 500 ms and EventFd is -1. A claimed device that finds itself disconnected during a
 * transfer marks itself gone and wakes the controller, and the unplug reaches the listener at the
 * next ProcessEvents. Reads are brought to one layout with the report number in byte 0.
 */
#include "link/hidapi/HidapiController.h"

#include <hidapi.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <span>
#include <vector>

#if __has_include(<unistd.h>)
#include <unistd.h>
// Marks that access() is available for the permission check in Claim.
#define SERVOPROG_HAVE_ACCESS 1
#endif

#ifdef __linux__
#include <libudev.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#endif

namespace servoprog::link {
namespace {

// Minimum spacing of enumeration scans when no udev monitor is used.
constexpr std::int64_t kRescanMs = 500;

// hidapi keeps process-wide state; the first controller initialises it, the last one frees it.
class HidapiLibrary {
public:
    HidapiLibrary()
    {
        if (users_++ == 0) {
            hid_init();
        }
    }
    ~HidapiLibrary()
    {
        if (--users_ == 0) {
            hid_exit();
        }
    }
    HidapiLibrary(const HidapiLibrary&) = delete;
    HidapiLibrary& operator=(const HidapiLibrary&) = delete;

private:
    // Number of live controllers; hid_init runs when it leaves 0 and hid_exit when it returns to
    // 0.
    static inline int users_ = 0;
};

// Encodes one code point as 1 to 4 UTF-8 bytes; values of 0x110000 and above add nothing. Example:
// U+00E9 gives 0xC0|3 = 0xC3 and 0x80|0x29 = 0xA9.
void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x110000) {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// hidapi hands out strings as wchar_t (UTF-32 on the platforms that build this backend).
std::string ToUtf8(const wchar_t* text)
{
    // A null text yields an empty string.
    std::string out;
    for (; text != nullptr && *text != L'\0'; ++text) {
        AppendUtf8(out, static_cast<char32_t>(*text));
    }
    return out;
}

// hidapi's text "Success" is treated as no error, so callers fall back to the errno text.
std::string HidErrorText(hid_device* handle)
{
    std::string text = ToUtf8(hid_error(handle));
    return text == "Success" ? std::string() : text;
}

// errno values taken to mean the device has been removed rather than a transient failure.
bool IsDisconnectErrno(int err) { return err == ENODEV || err == EIO || err == ENXIO; }

#ifdef __linux__
// True when a report descriptor declares report numbers (a Report ID item anywhere in it).
bool DeclaresReportNumbers(std::span<const std::uint8_t> descriptor)
{
    // Walks the HID report descriptor item by item; a truncated last item ends the loop with
    // false.
    std::size_t pos = 0;
    while (pos < descriptor.size()) {
        const std::uint8_t prefix = descriptor[pos];
        // A long item is prefix, size byte, tag byte and size data bytes, so it spans 3 + size
        // bytes.
        if (prefix == 0xFE) {  // long item: size byte, tag byte, data
            if (pos + 1 >= descriptor.size()) {
                return false;
            }
            pos += 3 + descriptor[pos + 1];
            continue;
        }
        // Masking the two size bits matches the Report ID item in any size; e.g. 0x85 0x04 (report
        // ID 4) gives 0x84.
        if ((prefix & 0xFC) == 0x84) {
            return true;
        }
        // The low two prefix bits code the data length: 0, 1, 2 or 4 bytes.
        static constexpr std::size_t kDataSize[] = {0, 1, 2, 4};
        pos += 1 + kDataSize[prefix & 0x03];
    }
    return false;
}

// Empty or unopenable descriptor files give nullopt, which the caller treats as numbered reports.
std::optional<bool> ReadDeclaresReportNumbers(const std::string& descriptorFile)
{
    std::ifstream in(descriptorFile, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (bytes.empty()) {
        return std::nullopt;
    }
    return DeclaresReportNumbers(bytes);
}
#endif

// Owns one open hidapi handle and closes it when destroyed; once gone_ is set, every transfer
// returns Gone without touching the handle.
class HidapiDevice final : public HidDevice {
public:
    // onGone is called once per failed transfer that finds the device disconnected.
    HidapiDevice(hid_device* handle, HidDeviceInfo info, bool numberedReports, std::function<void()> onGone)
        : handle_(handle), info_(std::move(info)), numberedReports_(numberedReports), onGone_(std::move(onGone))
    {
    }
    ~HidapiDevice() override { hid_close(handle_); }
    HidapiDevice(const HidapiDevice&) = delete;
    HidapiDevice& operator=(const HidapiDevice&) = delete;

    const HidDeviceInfo& Info() const override { return info_; }

    // The whole 64-byte report, report number in byte 0 included, is written as one hidapi write.
    HidStatus WriteReport(const Report& report) override
    {
        if (gone_) {
            return HidStatus::Gone;
        }
        // errno is cleared before and copied right after the call, since hidapi's error text
        // lookup may change it.
        errno = 0;
        const int written = hid_write(handle_, report.data(), report.size());
        const int err = errno;
        if (written < 0) {
            return Failed("write", err);
        }
        return HidStatus::Ok;
    }

    HidStatus ReadReport(Report& report, int timeoutMs) override
    {
        if (gone_) {
            return HidStatus::Gone;
        }
        // Read into a scratch buffer so that a failed or timed-out read leaves the caller's report
        // untouched.
        Report raw{};
        errno = 0;
        // A negative time-out would block for good on an adapter that never answers.
        const int got = hid_read_timeout(handle_, raw.data(), raw.size(), std::max(timeoutMs, 0));
        const int err = errno;
        if (got < 0) {
            return Failed("read", err);
        }
        // Zero bytes within the time limit is a time-out, not an error; with timeoutMs 0 this
        // means nothing was queued.
        if (got == 0) {
            return HidStatus::Timeout;
        }
        // hidraw returns a numbered report as its number followed by the payload (64 bytes for the
        // adapter's report 4); a device without report numbers gets only the payload, which is
        // moved up behind report number 4 so that callers always see the same layout.
        report.fill(0);
        const auto count = std::min(static_cast<std::size_t>(got), kReportSize);
        // Example: an unnumbered device delivers 64 payload bytes; report[0] becomes 4, payload
        // bytes 0..62 go to 1..63 and the last payload byte is dropped.
        if (numberedReports_) {
            std::copy_n(raw.begin(), count, report.begin());
        } else {
            report[0] = kReportNumber;
            std::copy_n(raw.begin(), std::min(count, kReportSize - 1), report.begin() + 1);
        }
        return HidStatus::Ok;
    }

    std::string LastError() const override { return lastError_; }

    // Set by the controller when a monitor event or rescan shows the path removed.
    void MarkGone() { gone_ = true; }
    bool IsGone() const { return gone_; }
    // Set by DeliverUnplugs before OnUnplug, so each gone device is reported exactly once.
    bool unplugDelivered = false;

private:
    // Fills lastError_ from hidapi's text, else from errno, else "unknown error", and decides
    // between Error and Gone.
    HidStatus Failed(const char* what, int err)
    {
        std::string text = HidErrorText(handle_);
        if (text.empty()) {
            text = err != 0 ? std::strerror(err) : "unknown error";
        }
        lastError_ = std::string(what) + " failed: " + text;
        // Either a disconnect errno or hidapi text containing "disconnected" counts as removal;
        // gone_ then stays set for good.
        if (IsDisconnectErrno(err) || text.find("disconnected") != std::string::npos) {
            gone_ = true;
            if (onGone_) {
                onGone_();
            }
            return HidStatus::Gone;
        }
        return HidStatus::Error;
    }

    hid_device* handle_;
    HidDeviceInfo info_;
    bool numberedReports_;
    std::function<void()> onGone_;  // lets the controller deliver the unplug at its next turn
    bool gone_ = false;
    std::string lastError_;
};

// Every HID device hidapi sees, once per path (hidapi lists a device once per top-level usage).
std::vector<HidDeviceInfo> Enumerate(std::uint16_t vendorId, std::uint16_t productId)
{
    // Ids 0 and 0 make hidapi list every HID device; entries without a path are skipped.
    std::vector<HidDeviceInfo> devices;
    hid_device_info* list = hid_enumerate(vendorId, productId);
    for (const hid_device_info* entry = list; entry != nullptr; entry = entry->next) {
        if (entry->path == nullptr) {
            continue;
        }
        const std::string path = entry->path;
        if (std::any_of(devices.begin(), devices.end(), [&](const HidDeviceInfo& d) { return d.path == path; })) {
            continue;
        }
        HidDeviceInfo info;
        info.path = path;
        info.vendorId = entry->vendor_id;
        info.productId = entry->product_id;
        info.product = ToUtf8(entry->product_string);
        devices.push_back(std::move(info));
    }
    // The hidapi list is freed only after every string has been copied into the result.
    hid_free_enumeration(list);
    return devices;
}

// present_ holds the paths already announced and claimed_ the open devices; both are touched only
// from ProcessEvents, Claim, Release and the listener calls these make.
class HidapiController final : public HidController {
public:
    // Without a monitor (none asked for, or udev unavailable) devices are found by enumeration.
    HidapiController(bool useMonitor, const Clock& clock);
    ~HidapiController() override;
    HidapiController(const HidapiController&) = delete;
    HidapiController& operator=(const HidapiController&) = delete;

    void SetListener(HidListener* listener) override
    {
        listener_ = listener;
        // Before the first scan the eventfd is made readable again, so a listener set after
        // construction still gets the initial arrivals.
        if (!started_) {
            WakeUp();
        }
    }
    void ProcessEvents() override;
    int EventFd() const override;
    ClaimResult Claim(std::uint16_t vendorId, std::uint16_t productId) override;
    void Release(HidDevice* device) override;

private:
    void Rescan();
    void Arrived(const HidDeviceInfo& info);
    void Removed(const std::string& path);
    void DeliverUnplugs();
    bool IsClaimed(const std::string& path) const;
    bool DeclaresReportNumbersAt(const std::string& path) const;
    void WakeUp();
    void Drain();
    void ScanWhenDue();

    HidapiLibrary library_;
    const Clock& clock_;
    // Time of the last enumeration scan, compared with kRescanMs.
    std::int64_t lastScanMs_ = 0;
    HidListener* listener_ = nullptr;
    // Set by the first scan; until then ProcessEvents with a listener will enumerate.
    bool started_ = false;
    std::vector<std::string> present_;  // paths already announced, in arrival order
    // Device pointers handed out by Claim stay valid until Release or destruction of the
    // controller.
    std::vector<std::unique_ptr<HidapiDevice>> claimed_;
#ifdef __linux__
    bool HasMonitorEvent() const;
    udev_device* FindHidraw(const std::string& path) const;
    void DrainMonitor();
    std::string ProductFromUdev(udev_device* raw) const;

    udev* udev_ = nullptr;
    udev_monitor* monitor_ = nullptr;
    int wakeFd_ = -1;   // eventfd: start-up and removals noticed by a transfer
    int epollFd_ = -1;  // readable when the monitor or the eventfd is
#endif
};

bool HidapiController::IsClaimed(const std::string& path) const
{
    return std::any_of(claimed_.begin(), claimed_.end(),
                       [&](const std::unique_ptr<HidapiDevice>& d) { return d->Info().path == path; });
}

void HidapiController::Arrived(const HidDeviceInfo& info)
{
    // A path already announced is not announced again, so rescans and repeated monitor events are
    // harmless.
    if (std::find(present_.begin(), present_.end(), info.path) != present_.end()) {
        return;
    }
    present_.push_back(info.path);
    if (listener_ != nullptr) {
        listener_->OnArrival(info);
    }
}

// A path may be removed more than once (present and claimed in one rescan); erasing, marking and
// delivery are all idempotent.
void HidapiController::Removed(const std::string& path)
{
    std::erase(present_, path);
    for (auto& device : claimed_) {
        if (device->Info().path == path) {
            device->MarkGone();
        }
    }
    DeliverUnplugs();
}

// The listener may release devices while it is told, so the search starts over after every call.
void HidapiController::DeliverUnplugs()
{
    for (;;) {
        auto it = std::find_if(claimed_.begin(), claimed_.end(), [](const std::unique_ptr<HidapiDevice>& d) {
            return d->IsGone() && !d->unplugDelivered;
        });
        if (it == claimed_.end()) {
            return;
        }
        HidapiDevice& device = **it;
        // Flag set before the call, since the listener may release the device and destroy it.
        device.unplugDelivered = true;
        if (listener_ != nullptr) {
            listener_->OnUnplug(device);
        }
    }
}

// Enumerates every HID device, removes what vanished, then announces what is new; removals come
// first so a path replaced within one scan is announced again.
void HidapiController::Rescan()
{
    const std::vector<HidDeviceInfo> now = Enumerate(0, 0);
    std::vector<std::string> vanished;
    for (const std::string& path : present_) {
        if (std::none_of(now.begin(), now.end(), [&](const HidDeviceInfo& d) { return d.path == path; })) {
            vanished.push_back(path);
        }
    }
    // A claimed device may not be in present_ (claimed without being announced), so it is checked
    // on its own.
    for (const auto& device : claimed_) {
        if (std::none_of(now.begin(), now.end(), [&](const HidDeviceInfo& d) { return d.path == device->Info().path; })) {
            vanished.push_back(device->Info().path);
        }
    }
    for (const std::string& path : vanished) {
        Removed(path);
    }
    for (const HidDeviceInfo& info : now) {
        Arrived(info);
    }
}

void HidapiController::ScanWhenDue()
{
    const std::int64_t now = clock_.NowMs();
    // Example: with lastScanMs_ 1000 a call at 1400 does nothing and one at 1500 scans; the very
    // first call always scans.
    if (!started_ || now - lastScanMs_ >= kRescanMs) {
        started_ = true;
        lastScanMs_ = now;
        Rescan();
    }
}

void HidapiController::ProcessEvents()
{
    // The eventfd counter is reset first, so the descriptor turns readable again only for work
    // that arrives after this call.
    Drain();
    // Without a listener nothing is scanned and started_ stays false, so the initial arrivals wait
    // for one.
    if (listener_ == nullptr) {
        return;
    }
#ifdef __linux__
    // Monitor mode: after the initial scan only udev events change present_; the unplug delivery
    // also covers devices found gone by a transfer.
    if (monitor_ != nullptr) {
        if (!started_) {
            // Events queued before the first scan describe what the scan itself sees.
            started_ = true;
            for (int budget = 256; budget > 0 && HasMonitorEvent(); --budget) {
                if (udev_device* stale = udev_monitor_receive_device(monitor_)) {
                    udev_device_unref(stale);
                }
            }
            Rescan();
        }
        DrainMonitor();
        DeliverUnplugs();
        return;
    }
#endif
    // Enumeration mode: unplugs come from removals seen by the scan and from transfers that found
    // their device gone.
    ScanWhenDue();
    DeliverUnplugs();
}

// Tries matching unclaimed devices in enumeration order and returns the first that opens; a failed
// open moves on to the next one.
ClaimResult HidapiController::Claim(std::uint16_t vendorId, std::uint16_t productId)
{
    // Stays NotFound with an empty message when no matching unclaimed device exists.
    ClaimResult first;
    for (HidDeviceInfo& info : Enumerate(vendorId, productId)) {
        if (info.vendorId != vendorId || info.productId != productId || IsClaimed(info.path)) {
            continue;
        }
        errno = 0;
        hid_device* handle = hid_open_path(info.path.c_str());
        const int err = errno;
        if (handle == nullptr) {
            // Only the first failed open is recorded; later failures keep its message and error.
            if (first.error == ClaimError::NotFound) {
                first.message = HidErrorText(nullptr);
                if (first.message.empty()) {
                    first.message = std::strerror(err);
                }
                if (first.message.find(info.path) == std::string::npos) {
                    first.message = info.path + ": " + first.message;
                }
                // Example: errno EACCES from the open, or access() failing with EPERM on the node,
                // gives PermissionDenied; any other failure gives OpenFailed.
                bool denied = err == EACCES || err == EPERM;
#ifdef SERVOPROG_HAVE_ACCESS
                // hidapi may have overwritten errno while recording its error text.
                denied = denied || (access(info.path.c_str(), R_OK | W_OK) != 0 && (errno == EACCES || errno == EPERM));
#endif
                first.error = denied ? ClaimError::PermissionDenied : ClaimError::OpenFailed;
            }
            continue;
        }
#ifdef __linux__
        if (info.product.empty()) {
            if (udev_device* raw = FindHidraw(info.path)) {
                info.product = ProductFromUdev(raw);
                udev_device_unref(raw);
            }
        }
#endif
        // The numbering decides how ReadReport lays out what hidraw returns.
        const bool numbered = DeclaresReportNumbersAt(info.path);
        // The device's onGone is WakeUp, so a transfer that finds the adapter gone makes EventFd
        // readable.
        claimed_.push_back(std::make_unique<HidapiDevice>(handle, std::move(info), numbered, [this] { WakeUp(); }));
        ClaimResult result;
        result.device = claimed_.back().get();
        result.error = ClaimError::None;
        return result;
    }
    return first;
}

// Destroying the entry closes the hidapi handle; a pointer not held here changes nothing.
void HidapiController::Release(HidDevice* device)
{
    std::erase_if(claimed_, [&](const std::unique_ptr<HidapiDevice>& d) { return d.get() == device; });
}

#ifdef __linux__

HidapiController::HidapiController(bool useMonitor, const Clock& clock) : clock_(clock)
{
    udev_ = udev_new();
    // A monitor is only made when asked for and udev is available; otherwise ProcessEvents falls
    // back to enumeration.
    if (udev_ != nullptr && useMonitor) {
        // The "udev" source delivers a device after its rules have run, so its node already has
        // the permissions it will keep.
        monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
    }
    if (monitor_ != nullptr) {
        udev_monitor_filter_add_match_subsystem_devtype(monitor_, "hidraw", nullptr);
        // A monitor that cannot receive is dropped, which also selects enumeration mode.
        if (udev_monitor_enable_receiving(monitor_) < 0) {
            udev_monitor_unref(monitor_);
            monitor_ = nullptr;
        }
    }
    // Enumeration mode keeps wakeFd_ and epollFd_ at -1, so WakeUp and Drain do nothing and
    // EventFd returns -1.
    if (monitor_ == nullptr) {
        return;
    }
    // Non-blocking, so Drain never waits when nothing was written.
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    epollFd_ = epoll_create1(EPOLL_CLOEXEC);
    const int monitorFd = udev_monitor_get_fd(monitor_);
    for (int fd : {monitorFd, wakeFd_}) {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = fd;
        // If either descriptor is missing or cannot be added, the epoll descriptor is dropped and
        // the later iteration skips; the monitor stays and ProcessEvents is then called on the
        // front end's timer.
        if (epollFd_ >= 0 && (fd < 0 || epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &ev) != 0)) {
            close(epollFd_);
            epollFd_ = -1;
        }
    }
    // The descriptor starts readable so that the front end's first ProcessEvents reports the
    // devices already present.
    WakeUp();
}

// Devices are closed before the udev objects are freed; library_, declared first, is destroyed
// last, so hid_exit follows every hid_close.
HidapiController::~HidapiController()
{
    claimed_.clear();
    if (epollFd_ >= 0) {
        close(epollFd_);
    }
    if (wakeFd_ >= 0) {
        close(wakeFd_);
    }
    if (monitor_ != nullptr) {
        udev_monitor_unref(monitor_);
    }
    if (udev_ != nullptr) {
        udev_unref(udev_);
    }
}

// Without the descriptor the front end calls ProcessEvents on its timer, which serves both modes.
int HidapiController::EventFd() const { return epollFd_; }

void HidapiController::WakeUp()
{
    if (wakeFd_ >= 0) {
        const std::uint64_t one = 1;
        // Adds 1 to the eventfd counter, making the epoll descriptor readable until Drain reads
        // it.
        [[maybe_unused]] const auto n = write(wakeFd_, &one, sizeof one);
    }
}

void HidapiController::Drain()
{
    if (wakeFd_ >= 0) {
        std::uint64_t count = 0;
        // One read returns the whole count and resets it to zero; with nothing written it fails at
        // once.
        [[maybe_unused]] const auto n = read(wakeFd_, &count, sizeof count);
    }
}

// Prefers the USB device's product attribute, then the HID parent's HID_NAME, else returns an
// empty string.
std::string HidapiController::ProductFromUdev(udev_device* raw) const
{
    // Parent devices belong to raw, so they are not unreferenced here.
    if (udev_device* usb = udev_device_get_parent_with_subsystem_devtype(raw, "usb", "usb_device")) {
        if (const char* product = udev_device_get_sysattr_value(usb, "product")) {
            return product;
        }
    }
    if (udev_device* hid = udev_device_get_parent_with_subsystem_devtype(raw, "hid", nullptr)) {
        if (const char* name = udev_device_get_property_value(hid, "HID_NAME")) {
            return name;
        }
    }
    return {};
}

// The hidraw device behind a /dev node, found by its node name as hidapi lists it.
udev_device* HidapiController::FindHidraw(const std::string& path) const
{
    // The returned device holds a reference that the caller must unref; null when udev is
    // unavailable or no node matches.
    if (udev_ == nullptr) {
        return nullptr;
    }
    udev_enumerate* enumerate = udev_enumerate_new(udev_);
    if (enumerate == nullptr) {
        return nullptr;
    }
    udev_enumerate_add_match_subsystem(enumerate, "hidraw");
    udev_enumerate_scan_devices(enumerate);
    udev_device* found = nullptr;
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate))
    {
        udev_device* dev = udev_device_new_from_syspath(udev_, udev_list_entry_get_name(entry));
        const char* node = dev != nullptr ? udev_device_get_devnode(dev) : nullptr;
        if (node != nullptr && path == node) {
            // The matching device keeps its reference for the caller; every other one is released
            // in the loop.
            found = dev;
            break;
        }
        if (dev != nullptr) {
            udev_device_unref(dev);
        }
    }
    udev_enumerate_unref(enumerate);
    return found;
}

bool HidapiController::DeclaresReportNumbersAt(const std::string& path) const
{
    // Unknown descriptor: the adapter numbers its reports, so assume numbered reports.
    udev_device* raw = FindHidraw(path);
    if (raw == nullptr) {
        return true;
    }
    // Left empty when the HID parent cannot be found, and so treated as numbered.
    std::optional<bool> numbered;
    if (udev_device* hid = udev_device_get_parent_with_subsystem_devtype(raw, "hid", nullptr)) {
        numbered = ReadDeclaresReportNumbers(std::string(udev_device_get_syspath(hid)) + "/report_descriptor");
    }
    udev_device_unref(raw);
    return numbered.value_or(true);
}

bool HidapiController::HasMonitorEvent() const
{
    if (monitor_ == nullptr) {
        return false;
    }
    pollfd pfd{udev_monitor_get_fd(monitor_), POLLIN, 0};
    // Zero time-out: only checks whether a message is waiting, never blocks.
    return poll(&pfd, 1, 0) > 0 && (pfd.revents & POLLIN) != 0;
}

void HidapiController::DrainMonitor()
{
    // Bounded so that a monitor that keeps reporting readable without a message cannot spin.
    for (int budget = 256; budget > 0 && HasMonitorEvent(); --budget) {
        // A null device does not end the loop; the budget still bounds it.
        udev_device* dev = udev_monitor_receive_device(monitor_);
        if (dev == nullptr) {
            continue;
        }
        const char* action = udev_device_get_action(dev);
        const char* node = udev_device_get_devnode(dev);
        const char* subsystem = udev_device_get_subsystem(dev);
        // Events without an action, node or the hidraw subsystem are ignored.
        if (action != nullptr && node != nullptr && subsystem != nullptr && std::strcmp(subsystem, "hidraw") == 0) {
            if (std::strcmp(action, "add") == 0) {
                HidDeviceInfo info;
                info.path = node;
                udev_device* hid = udev_device_get_parent_with_subsystem_devtype(dev, "hid", nullptr);
                const char* hidId = hid != nullptr ? udev_device_get_property_value(hid, "HID_ID") : nullptr;
                unsigned bus = 0;
                unsigned vendor = 0;
                unsigned product = 0;
                // HID_ID is bus, vendor and product in hex, e.g. "0003:00000471:000013AA" gives
                // vendor 0x0471 and product 0x13AA.
                if (hidId != nullptr && std::sscanf(hidId, "%x:%x:%x", &bus, &vendor, &product) == 3) {
                    info.vendorId = static_cast<std::uint16_t>(vendor);
                    info.productId = static_cast<std::uint16_t>(product);
                    // hidapi's product string for this path is preferred; udev is asked only if it
                    // gave none.
                    for (const HidDeviceInfo& known : Enumerate(info.vendorId, info.productId)) {
                        if (known.path == info.path) {
                            info.product = known.product;
                        }
                    }
                }
                if (info.product.empty()) {
                    info.product = ProductFromUdev(dev);
                }
                Arrived(info);
            } else if (std::strcmp(action, "remove") == 0) {
                // Marks a claimed device on this node gone and delivers its unplug at once.
                Removed(node);
            }
        }
        udev_device_unref(dev);
    }
}

#else

// Without Linux the monitor flag has no effect; ProcessEvents always enumerates on the front end's
// timer.
HidapiController::HidapiController(bool, const Clock& clock) : clock_(clock) {}

HidapiController::~HidapiController() { claimed_.clear(); }

int HidapiController::EventFd() const { return -1; }

void HidapiController::WakeUp() {}

void HidapiController::Drain() {}

// The descriptor is not inspected here, so reports are taken as numbered.
bool HidapiController::DeclaresReportNumbersAt(const std::string&) const { return true; }

#endif

}  // namespace

std::unique_ptr<HidController> MakeHidapiController()
{
    // One clock shared by every controller made here; being static it outlives them.
    static SystemClock clock;
    return std::make_unique<HidapiController>(true, clock);
}

// Enumeration-only controller on the caller's clock, which must outlive it.
std::unique_ptr<HidController> MakeHidapiPollingController(const Clock& clock)
{
    return std::make_unique<HidapiController>(false, clock);
}

}  // namespace servoprog::link
