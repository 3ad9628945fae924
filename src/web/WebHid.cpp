/*
 * Connects the core's HID controller interface to the browser's WebHID API. The JavaScript side
 * keeps one entry per device, indexed by handle, and queues each device's input reports along with
 * the arrival and unplug events. ProcessEvents drains those events into present_. Claim opens a
 * present device and wraps it in a WebHidDevice owned by devices_, and Release closes it and
 * forgets it. Opening, sending and waiting are asynchronous JavaScript, so those C++ calls are
 * suspended until the browser finishes.
 */
#include "web/WebHid.h"

#include <emscripten.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "web/ReportFrames.h"

// The browser side: granted devices by handle, their queued input reports and the pending
// arrivals and unplugs, kept in Module.servoprogHid.

EM_JS(void, sp_hid_init, (int vendorId, int productId), {
    const hid = Module.servoprogHid = { devices: [], events: [], vendorId: vendorId, productId: productId,
                                        lastError: "" };
    if (!navigator.hid)
        return;
    const handleOf = (device) => {
        let handle = hid.devices.findIndex((known) => known && known.device === device);
        if (handle < 0) {
            // The devices array only grows here, so a device seen again, matched by object
            // identity, keeps its handle; a new device gets the next index.
            handle = hid.devices.length;
            // present starts undefined, so the first arrive counts the device; wake is set only
            // while a wait is pending.
            hid.devices.push({ device: device, reports: [], wake: null, gone: false });
        }
        return handle;
    };
    hid.arrive = (device) => {
        const handle = handleOf(device);
        const entry = hid.devices[handle];
        if (entry.present)
            return;
        entry.present = true;
        entry.gone = false;
        hid.events.push({ kind: 1, handle: handle, vendorId: device.vendorId, productId: device.productId,
                          product: device.productName || "" });
        if (Module.onHidEvent)
            Module.onHidEvent();
    };
    navigator.hid.addEventListener("connect", (event) => hid.arrive(event.device));
    navigator.hid.addEventListener("disconnect", (event) => {
        const handle = hid.devices.findIndex((known) => known && known.device === event.device);
        if (handle < 0 || !hid.devices[handle].present)
            return;
        const entry = hid.devices[handle];
        entry.present = false;
        entry.gone = true;
        if (entry.wake)
            entry.wake();
        hid.events.push({ kind: 2, handle: handle });
        if (Module.onHidEvent)
            Module.onHidEvent();
    });
    navigator.hid.getDevices().then((devices) => devices.forEach((device) => {
        if (device.vendorId === vendorId && device.productId === productId)
            hid.arrive(device);
    }));
});

// 1 when the browser exposes navigator.hid.
EM_JS(int, sp_hid_available, (), { return navigator.hid ? 1 : 0; });

// WebHID shows the chooser only in answer to a user gesture; a cancelled or failed request is
// ignored. Chosen devices go through arrive, which skips devices already present.
EM_JS(void, sp_hid_request, (), {
    const hid = Module.servoprogHid;
    if (!navigator.hid || !hid)
        return;
    navigator.hid.requestDevice({ filters: [{ vendorId: hid.vendorId, productId: hid.productId }] })
        .then((devices) => devices.forEach((device) => {
            if (device.vendorId === hid.vendorId && device.productId === hid.productId)
                hid.arrive(device);
        }))
        .catch(() => {});
});

// 0: none; 1: arrival; 2: unplug. The product name goes into product (at most productSize bytes).
EM_JS(int, sp_hid_next_event, (int* handle, int* vendorId, int* productId, char* product, int productSize), {
    const hid = Module.servoprogHid;
    if (!hid || hid.events.length === 0)
        return 0;
    const event = hid.events.shift();
    HEAP32[handle >> 2] = event.handle;
    if (event.kind === 1) {
        // Only arrivals fill these; an unplug writes just the handle, so the other outputs keep
        // whatever they held. stringToUTF8 cuts the name to productSize bytes, terminator
        // included.
        HEAP32[vendorId >> 2] = event.vendorId;
        HEAP32[productId >> 2] = event.productId;
        stringToUTF8(event.product, product, productSize);
    }
    return event.kind;
});

// 0 when open; otherwise the browser's reason is in error.
EM_ASYNC_JS(int, sp_hid_open, (int handle, char* error, int errorSize), {
    const entry = Module.servoprogHid.devices[handle];
    try {
        // A device that is already open is not opened again.
        if (!entry.device.opened)
            await entry.device.open();
        // Reports queued under an earlier open are dropped, so reading starts fresh.
        entry.reports = [];
        // slice copies the bytes out of the event's buffer. Each report wakes a pending wait.
        entry.device.oninputreport = (event) => {
            const data = new Uint8Array(event.data.buffer, event.data.byteOffset, event.data.byteLength);
            entry.reports.push({ id: event.reportId, data: data.slice() });
            if (entry.wake)
                entry.wake();
        };
        return 0;
    } catch (e) {
        // The browser's reason is cut to errorSize bytes.
        stringToUTF8(String(e && e.message ? e.message : e), error, errorSize);
        return 1;
    }
});

// The handler is removed first, so no report queues after the close; a rejected close is ignored.
EM_JS(void, sp_hid_close, (int handle), {
    const entry = Module.servoprogHid.devices[handle];
    entry.device.oninputreport = null;
    entry.reports = [];
    if (entry.device.opened)
        entry.device.close().catch(() => {});
});

// 0: sent; 2: refused (reason kept); 3: the device is gone.
EM_ASYNC_JS(int, sp_hid_send, (int handle, int reportNumber, const unsigned char* data, int length), {
    const hid = Module.servoprogHid;
    const entry = hid.devices[handle];
    if (entry.gone)
        return 3;
    try {
        // HEAPU8.slice copies the bytes out of module memory before the asynchronous send.
        await entry.device.sendReport(reportNumber, HEAPU8.slice(data, data + length));
        return 0;
    } catch (e) {
        hid.lastError = String(e && e.message ? e.message : e);
        // gone is set by the disconnect listener, so a failure caused by an unplug reports 3
        // rather than 2.
        return entry.gone ? 3 : 2;
    }
});

// The oldest queued input report: its number in buffer[0] and its data from buffer[1] on (at most
// capacity - 1 bytes); returns the data length, -1 when none is queued, -2 when the device is gone.
EM_JS(int, sp_hid_take, (int handle, unsigned char* buffer, int capacity), {
    const entry = Module.servoprogHid.devices[handle];
    if (entry.reports.length === 0)
        return entry.gone ? -2 : -1;
    const report = entry.reports.shift();
    const count = Math.min(report.data.length, capacity - 1);
    HEAPU8[buffer] = report.id;
    HEAPU8.set(report.data.subarray(0, count), buffer + 1);
    return count;
});

// Waits until a report is queued (0), the time is up (1) or the device is gone (3).
EM_ASYNC_JS(int, sp_hid_wait, (int handle, int timeoutMs), {
    const entry = Module.servoprogHid.devices[handle];
    if (entry.reports.length > 0)
        return 0;
    if (entry.gone)
        return 3;
    return await new Promise((resolve) => {
        const timer = setTimeout(() => { entry.wake = null; resolve(1); }, timeoutMs);
        entry.wake = () => { clearTimeout(timer); entry.wake = null; resolve(entry.gone && entry.reports.length === 0 ? 3 : 0); };
    });
});

EM_JS(void, sp_hid_last_error, (char* text, int size), { stringToUTF8(Module.servoprogHid.lastError, text, size); });

namespace servoprog::web {

// One claimed device. The handle indexes the JavaScript entry, and lastError_ keeps the text of
// the latest failure; a success does not clear it.
class WebHidDevice : public link::HidDevice {
public:
    WebHidDevice(int handle, link::HidDeviceInfo info) : handle_(handle), info_(std::move(info)) {}

    int Handle() const { return handle_; }
    const link::HidDeviceInfo& Info() const override { return info_; }

    // Byte 0 goes out as the report number and the remaining 63 bytes as data; status 0 is Ok, 3
    // is Gone, and anything else fetches the browser's reason.
    link::HidStatus WriteReport(const link::Report& report) override
    {
        const auto data = OutputData(report);
        switch (sp_hid_send(handle_, report[0], data.data(), static_cast<int>(data.size()))) {
        case 0: return link::HidStatus::Ok;
        case 3: lastError_ = "The adapter was removed"; return link::HidStatus::Gone;
        default: {
            // Reasons longer than 255 bytes are cut.
            std::array<char, 256> text{};
            sp_hid_last_error(text.data(), static_cast<int>(text.size()));
            lastError_ = std::string("Sending the report failed: ") + text.data();
            return link::HidStatus::Error;
        }
        }
    }

    // A queued report is taken first, without waiting; a timeout of zero or less only polls, so an
    // empty queue then gives Timeout at once. Otherwise the method waits once and takes again.
    // When an unplug wakes the wait while reports are still queued, the wait returns 0 and those
    // reports are still delivered.
    link::HidStatus ReadReport(link::Report& report, int timeoutMs) override
    {
        if (const auto status = Take(report))
            return *status;
        if (timeoutMs <= 0)
            return link::HidStatus::Timeout;
        switch (sp_hid_wait(handle_, timeoutMs)) {
        case 1: return link::HidStatus::Timeout;
        case 3: lastError_ = "The adapter was removed"; return link::HidStatus::Gone;
        default: break;
        }
        if (const auto status = Take(report))
            return *status;
        // Reached only when the wait ended without a timeout or a loss but the queue is empty.
        return link::HidStatus::Timeout;
    }

    std::string LastError() const override { return lastError_; }

private:
    // The buffer has kReportSize + 1 bytes, so up to kReportSize data bytes can be taken after the
    // number; InputReport keeps at most 63 of them. A take returns -1 when nothing is queued, and
    // -2 only when the queue is empty and the device is gone.
    std::optional<link::HidStatus> Take(link::Report& report)
    {
        std::array<std::uint8_t, link::kReportSize + 1> buffer{};
        const int count = sp_hid_take(handle_, buffer.data(), static_cast<int>(buffer.size()));
        if (count == -1)
            return std::nullopt;
        if (count == -2) {
            lastError_ = "The adapter was removed";
            return link::HidStatus::Gone;
        }
        report = InputReport(buffer[0], std::span<const std::uint8_t>(buffer.data() + 1, static_cast<std::size_t>(count)));
        return link::HidStatus::Ok;
    }

    int handle_;
    link::HidDeviceInfo info_;
    std::string lastError_;
};

WebHidController::WebHidController()
{
    // Devices already granted with these ids arrive through the asynchronous getDevices, so they
    // reach the C++ side in a later ProcessEvents.
    sp_hid_init(link::kAdapterVendorId, link::kAdapterProductId);
}

WebHidController::~WebHidController()
{
    // Closes every device still claimed.
    for (auto& device : devices_)
        sp_hid_close(device->Handle());
}

bool WebHidController::Available() { return sp_hid_available() != 0; }

void WebHidController::RequestDevice() { sp_hid_request(); }

// Drains the event queue until it reports 0. An unplug whose handle is not in present_ is skipped,
// and the listener hears of an unplug only when that device was claimed. The WebHidDevice stays in
// devices_ until released; its reads then return Gone, because the entry is marked gone.
void WebHidController::ProcessEvents()
{
    // Reused on every pass; an unplug rewrites only handle.
    int handle = 0, vendorId = 0, productId = 0;
    std::array<char, 256> product{};
    while (const int kind = sp_hid_next_event(&handle, &vendorId, &productId, product.data(), static_cast<int>(product.size()))) {
        if (kind == 1) {
            Present entry;
            entry.handle = handle;
            entry.info.path = "webhid:" + std::to_string(handle);
            entry.info.vendorId = static_cast<std::uint16_t>(vendorId);
            entry.info.productId = static_cast<std::uint16_t>(productId);
            entry.info.product = product.data();
            present_.push_back(entry);
            if (listener_)
                listener_->OnArrival(entry.info);
        } else {
            const auto it = std::find_if(present_.begin(), present_.end(), [&](const Present& p) { return p.handle == handle; });
            if (it == present_.end())
                continue;
            WebHidDevice* claimed = it->claimed;
            present_.erase(it);
            if (claimed && listener_)
                listener_->OnUnplug(*claimed);
        }
    }
}

// Takes the first unclaimed present entry with exactly these ids. An open failure returns at once,
// without trying other matching entries.
link::ClaimResult WebHidController::Claim(std::uint16_t vendorId, std::uint16_t productId)
{
    link::ClaimResult result;
    for (Present& entry : present_) {
        // Only a device of exactly these ids is ever opened.
        if (entry.claimed || entry.info.vendorId != vendorId || entry.info.productId != productId)
            continue;
        std::array<char, 256> error{};
        if (sp_hid_open(entry.handle, error.data(), static_cast<int>(error.size())) != 0) {
            result.error = link::ClaimError::OpenFailed;
            result.message = error.data();
            return result;
        }
        // The device may have gone while it was being opened.
        const auto still = std::find_if(present_.begin(), present_.end(), [&](const Present& p) { return p.handle == entry.handle; });
        if (still == present_.end()) {
            sp_hid_close(entry.handle);
            result.error = link::ClaimError::NotFound;
            return result;
        }
        // devices_ owns the wrapper, and the present entry keeps a raw pointer to it so an unplug
        // can name the claimed device.
        devices_.push_back(std::make_unique<WebHidDevice>(still->handle, still->info));
        still->claimed = devices_.back().get();
        result.device = still->claimed;
        result.error = link::ClaimError::None;
        return result;
    }
    result.error = link::ClaimError::NotFound;
    return result;
}

void WebHidController::Release(link::HidDevice* device)
{
    // A pointer this controller does not own is ignored.
    const auto it = std::find_if(devices_.begin(), devices_.end(), [&](const auto& d) { return d.get() == device; });
    if (it == devices_.end())
        return;
    sp_hid_close((*it)->Handle());
    // Back-pointers are cleared before the wrapper is destroyed, so no entry points at a freed
    // device; the entry stays present and can be claimed again.
    for (Present& entry : present_)
        if (entry.claimed == it->get())
            entry.claimed = nullptr;
    devices_.erase(it);
}

}  // namespace servoprog::web
