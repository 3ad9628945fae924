/*
 * Fakes hidraw devices for the controller tests inside a umockdev testbed. Add builds a sysfs
 * chain of usb device, usb interface, hid device and hidraw node, creates the /dev file, and
 * attaches an ioctl handler served from the returned MockHidraw. That handler answers descriptor
 * requests from its descriptor, records writes and takes reads from its answer queue, with
 * injected errno values checked first. That state is shared with the test thread under the node's
 * mutex. Unplug sends a remove uevent and tears the chain down child first, and BackWithTerminal
 * swaps the /dev file for a pseudo-terminal so that reads can block and hang up.
 */
#include "HidrawTestbed.h"

#include <umockdev.h>

#include <linux/hidraw.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace servoprog::testing {

// With Report ID 4 and 63 data bytes, a report on the wire is 1 + 63 = 64 bytes, the size the
// tests pad to.
const Bytes kNumberedDescriptor = {
    0x06, 0x00, 0xFF,  // Usage Page (vendor 0xFF00)
    0x09, 0x01,        // Usage (1)
    0xA1, 0x01,        // Collection (Application)
    0x85, 0x04,        //   Report ID (4)
    0x15, 0x00,        //   Logical Minimum (0)
    0x26, 0xFF, 0x00,  //   Logical Maximum (255)
    0x75, 0x08,        //   Report Size (8)
    0x95, 0x3F,        //   Report Count (63)
    0x09, 0x01,        //   Usage (1)
    0x81, 0x02,        //   Input (Data, Var, Abs)
    0x09, 0x01,        //   Usage (1)
    0x91, 0x02,        //   Output (Data, Var, Abs)
    0xC0,              // End Collection
};

// The same items without the Report ID item, so each report carries just 63 data bytes and no
// number.
const Bytes kUnnumberedDescriptor = {
    0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08,
    0x95, 0x3F, 0x09, 0x01, 0x81, 0x02, 0x09, 0x01, 0x91, 0x02, 0xC0,
};

// Locks because OnRead pops from this queue while it serves the controller.
void MockHidraw::QueueAnswer(Bytes answer)
{
    std::lock_guard lock(mutex);
    answers.push_back(std::move(answer));
}

std::vector<Bytes> MockHidraw::Written()
{
    // Returns a copy, so the caller can inspect it after the lock is dropped while OnWrite may
    // still append.
    std::lock_guard lock(mutex);
    return written;
}

namespace {

// Fills the client's memory at the ioctl argument; the resolved copy is synced back on complete.
bool FillArgument(UMockdevIoctlClient* client, const void* data, gsize offset, gsize size, gsize total)
{
    // Resolving maps the argument's pointer onto total bytes of client memory; on failure the
    // error is dropped, and false tells the caller to answer EFAULT.
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    GError* error = nullptr;
    UMockdevIoctlData* resolved = umockdev_ioctl_data_resolve(arg, 0, total, &error);
    if (resolved == nullptr) {
        g_clear_error(&error);
        return false;
    }
    std::memcpy(resolved->data + offset, data, size);
    g_object_unref(resolved);
    return true;
}

// Answers only the two descriptor ioctls, and only while hidraw is set; anything else fails with
// ENOTTY, which is how a node is made to look like something other than hidraw.
gboolean OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer user)
{
    auto* node = static_cast<MockHidraw*>(user);
    const gulong request = umockdev_ioctl_client_get_request(client);
    std::lock_guard lock(node->mutex);
    if (node->hidraw && request == HIDIOCGRDESCSIZE) {
        const int size = static_cast<int>(node->descriptor.size());
        // HIDIOCGRDESCSIZE takes an int, e.g. 25 for the unnumbered descriptor and 27 for the
        // numbered one.
        const bool ok = FillArgument(client, &size, 0, sizeof size, sizeof size);
        umockdev_ioctl_client_complete(client, ok ? 0 : -1, ok ? 0 : EFAULT);
    } else if (node->hidraw && request == HIDIOCGRDESC) {
        hidraw_report_descriptor descriptor{};
        // The whole struct is copied back, with size telling the caller how many value bytes
        // count.
        descriptor.size = static_cast<__u32>(node->descriptor.size());
        std::copy(node->descriptor.begin(), node->descriptor.end(), descriptor.value);
        const bool ok = FillArgument(client, &descriptor, 0, sizeof descriptor, sizeof descriptor);
        umockdev_ioctl_client_complete(client, ok ? 0 : -1, ok ? 0 : EFAULT);
    } else {
        umockdev_ioctl_client_complete(client, -1, ENOTTY);
    }
    // TRUE marks the request as handled by this handler.
    return TRUE;
}

gboolean OnWrite(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer user)
{
    auto* node = static_cast<MockHidraw*>(user);
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    std::lock_guard lock(node->mutex);
    // An injected write error fails every write with that errno and records nothing until the test
    // clears it.
    if (node->writeErrno != 0) {
        umockdev_ioctl_client_complete(client, -1, node->writeErrno);
        return TRUE;
    }
    // Each write is logged whole and reported as fully written.
    node->written.emplace_back(arg->data, arg->data + arg->data_len);
    umockdev_ioctl_client_complete(client, arg->data_len, 0);
    return TRUE;
}

gboolean OnRead(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer user)
{
    auto* node = static_cast<MockHidraw*>(user);
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    std::lock_guard lock(node->mutex);
    // An injected read error is checked first and lasts until the test clears it.
    if (node->readErrno != 0) {
        umockdev_ioctl_client_complete(client, -1, node->readErrno);
    } else if (node->answers.empty()) {
        // The mocked node is a plain file, which polls readable at once; "nothing yet" is the
        // EAGAIN a non-blocking hidraw read gives.
        umockdev_ioctl_client_complete(client, -1, EAGAIN);
    } else {
        // Answers are consumed in queue order, one per read.
        const Bytes answer = std::move(node->answers.front());
        node->answers.pop_front();
        // An answer longer than the reader's buffer is cut and its tail is lost; a 3-byte answer
        // returns 3 and leaves the rest of the buffer as it was.
        const auto count = std::min<std::size_t>(answer.size(), static_cast<std::size_t>(arg->data_len));
        std::copy_n(answer.begin(), count, arg->data);
        umockdev_ioctl_client_complete(client, static_cast<glong>(count), 0);
    }
    return TRUE;
}

// Four lowercase hex digits with leading zeros, e.g. 0x471 gives "0471"; larger values give more
// digits.
std::string Hex4(unsigned value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04x", value);
    return text;
}

// Uppercases only a to f, which is enough for hex text such as "13aa" becoming "13AA".
std::string Upper(std::string text)
{
    for (char& c : text) {
        if (c >= 'a' && c <= 'f') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

// Copies and frees a glib-allocated string; null gives an empty string.
std::string Take(gchar* text)
{
    std::string out = text != nullptr ? text : "";
    g_free(text);
    return out;
}

}  // namespace

HidrawTestbed::HidrawTestbed() : testbed_(umockdev_testbed_new()) {}

// Handlers and pty masters belong to the nodes; a master already closed by HangUp is -1 and is
// skipped.
HidrawTestbed::~HidrawTestbed()
{
    for (auto& node : nodes_) {
        if (node->handler != nullptr) {
            g_object_unref(node->handler);
        }
        if (node->terminal >= 0) {
            close(node->terminal);
        }
    }
    g_object_unref(testbed_);
}

bool HidrawTestbed::InMockEnvironment() { return umockdev_in_mock_environment() != FALSE; }

std::string HidrawTestbed::RootDir() const { return Take(umockdev_testbed_get_root_dir(testbed_)); }

std::string HidrawTestbed::IoctlSocket(const MockHidraw& node) const { return RootDir() + "/ioctl/dev/" + node.name; }

std::string HidrawTestbed::NodeFile(const MockHidraw& node) const { return RootDir() + "/dev/" + node.name; }

// Replaces the node's /dev file with a link to a raw-mode pty slave and keeps the master. A read
// on the node then waits until SignalInput writes to the master, and sees a hang-up once HangUp
// closes it.
void HidrawTestbed::BackWithTerminal(MockHidraw& node)
{
    // A hang-up must not end the test should the terminal become the controlling one.
    std::signal(SIGHUP, SIG_IGN);
    termios raw{};
    cfmakeraw(&raw);
    int master = -1;
    int slave = -1;
    char name[256] = {};
    if (openpty(&master, &slave, name, &raw, nullptr) != 0) {
        throw std::runtime_error("openpty failed");
    }
    // The slave is closed here; the node is opened through the link later.
    close(slave);
    const std::string file = NodeFile(node);
    // The plain file has to go first, because symlink fails on an existing path.
    std::remove(file.c_str());
    if (symlink(name, file.c_str()) != 0) {
        close(master);
        throw std::runtime_error("cannot link " + file);
    }
    node.terminal = master;
}

void HidrawTestbed::SignalInput(MockHidraw& node)
{
    // The byte's value is unused: it only makes the terminal readable, while the test's report
    // comes from the queued answers.
    const char byte = 0;
    if (write(node.terminal, &byte, 1) != 1) {
        throw std::runtime_error("cannot signal input");
    }
}

void HidrawTestbed::HangUp(MockHidraw& node)
{
    close(node.terminal);
    // Marked closed so the destructor does not close it again.
    node.terminal = -1;
}

// Each call takes the next bus number, which keeps the usb name, hid name and hidraw minor
// distinct. For example, bus 1 with ids 0471:13AA gives "1-1", "0003:0471:13AA.0001" and "243:0".
MockHidraw& HidrawTestbed::Add(const MockHidrawNode& wanted)
{
    auto node = std::make_unique<MockHidraw>();
    node->name = wanted.name;
    node->descriptor = wanted.descriptor;
    const int bus = nextBus_++;
    const std::string usbName = "1-" + std::to_string(bus);
    const std::string vid = Hex4(wanted.vendorId);
    const std::string pid = Hex4(wanted.productId);
    // For example "0003:00000471:000013AA" for those ids.
    const std::string hidId = "0003:0000" + Upper(vid) + ":0000" + Upper(pid);
    const std::string hidName = Upper(vid) + ":" + Upper(pid);
    const std::string minor = "243:" + std::to_string(bus - 1);

    const std::string usb = Take(umockdev_testbed_add_device(testbed_, "usb", usbName.c_str(), nullptr,
        "idVendor", vid.c_str(), "idProduct", pid.c_str(), "product", wanted.product.c_str(), nullptr,
        "DEVTYPE", "usb_device", nullptr));
    const std::string interface = Take(umockdev_testbed_add_device(testbed_, "usb", (usbName + ":1.0").c_str(),
        usb.c_str(), "bInterfaceNumber", "00", nullptr, "DEVTYPE", "usb_interface", nullptr));
    const std::string hid = Take(umockdev_testbed_add_device(testbed_, "hid",
        ("0003:" + hidName + "." + Hex4(static_cast<unsigned>(bus))).c_str(), interface.c_str(), nullptr,
        "HID_ID", hidId.c_str(), "HID_NAME", wanted.product.c_str(), "HID_UNIQ", "", nullptr));
    // The descriptor is also exposed as the hid device's report_descriptor attribute, alongside
    // the ioctl answers below.
    umockdev_testbed_set_attribute_binary(testbed_, hid.c_str(), "report_descriptor",
        const_cast<guint8*>(wanted.descriptor.data()), static_cast<gint>(wanted.descriptor.size()));
    node->syspath = Take(umockdev_testbed_add_device(testbed_, "hidraw", wanted.name.c_str(), hid.c_str(),
        "dev", minor.c_str(), nullptr, "DEVNAME", node->DevNode().c_str(), nullptr));

    // Kept parent first, so Unplug can remove the devices child first.
    node->chain = {usb, interface, hid, node->syspath};
    // hidapi reads the hid parent's uevent through the node's "device" link, as in real sysfs.
    umockdev_testbed_set_attribute_link(testbed_, node->syspath.c_str(), "device", "..");

    // umockdev records the node's numbers but leaves creating the /dev entry to the caller.
    std::ofstream(NodeFile(*node)).flush();

    node->handler = umockdev_ioctl_base_new();
    // The handlers keep a raw pointer to the node, which stays valid because nodes_ owns it for
    // the testbed's lifetime.
    g_signal_connect(node->handler, "handle-ioctl", G_CALLBACK(OnIoctl), node.get());
    g_signal_connect(node->handler, "handle-write", G_CALLBACK(OnWrite), node.get());
    g_signal_connect(node->handler, "handle-read", G_CALLBACK(OnRead), node.get());
    GError* error = nullptr;
    if (!umockdev_testbed_attach_ioctl(testbed_, node->DevNode().c_str(), node->handler, &error)) {
        const std::string message = error != nullptr ? error->message : "attach_ioctl failed";
        g_clear_error(&error);
        throw std::runtime_error(message);
    }
    // Stored by unique_ptr, so the returned reference stays valid as nodes_ grows, even after
    // Unplug.
    nodes_.push_back(std::move(node));
    return *nodes_.back();
}

// Sends the remove uevent before the teardown, so the controller's monitor sees the removal. The
// I/O handler is then detached, the /dev file removed and the sysfs chain deleted child first,
// while the MockHidraw itself stays in nodes_.
void HidrawTestbed::Unplug(MockHidraw& node)
{
    umockdev_testbed_uevent(testbed_, node.syspath.c_str(), "remove");
    GError* error = nullptr;
    umockdev_testbed_detach_ioctl(testbed_, node.DevNode().c_str(), &error);
    g_clear_error(&error);
    std::remove(NodeFile(node).c_str());
    for (auto it = node.chain.rbegin(); it != node.chain.rend(); ++it) {
        umockdev_testbed_remove_device(testbed_, it->c_str());
    }
}

}  // namespace servoprog::testing
