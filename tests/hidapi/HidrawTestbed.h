#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct _UMockdevTestbed;
struct _UMockdevIoctlBase;

namespace servoprog::testing {

using Bytes = std::vector<std::uint8_t>;

// Report descriptors of a vendor-defined device with 63-byte input and output reports, with and
// without report number 4.
extern const Bytes kNumberedDescriptor;
extern const Bytes kUnnumberedDescriptor;

// The device side of one mocked hidraw node. umockdev calls it from its own thread.
struct MockHidraw {
    std::string name;     // "hidraw0"
    std::string syspath;  // of the hidraw node
    std::vector<std::string> chain;  // sysfs paths from the USB device down to the hidraw node
    Bytes descriptor;

    std::mutex mutex;
    std::vector<Bytes> written;
    std::deque<Bytes> answers;  // handed out one per read; an empty queue reads as "no data yet"
    int readErrno = 0;          // non-zero: reads fail with it
    int writeErrno = 0;         // non-zero: writes fail with it
    bool hidraw = true;         // false: refuses the hidraw ioctls, like a node of another kind

    _UMockdevIoctlBase* handler = nullptr;
    int terminal = -1;  // master side of the pseudo-terminal behind the node, once it has one

    std::string DevNode() const { return "/dev/" + name; }
    void QueueAnswer(Bytes answer);
    std::vector<Bytes> Written();
};

struct MockHidrawNode {
    std::string name = "hidraw0";
    std::uint16_t vendorId = 0x0471;
    std::uint16_t productId = 0x13AA;
    std::string product = "USB Servo Link";
    Bytes descriptor = kNumberedDescriptor;
};

// A umockdev sandbox holding USB HID devices, each a usb_device / usb_interface / hid / hidraw
// chain with a /dev node whose reads, writes and ioctls the test answers. The test binary must
// run under umockdev-wrapper.
class HidrawTestbed {
public:
    HidrawTestbed();
    ~HidrawTestbed();
    HidrawTestbed(const HidrawTestbed&) = delete;
    HidrawTestbed& operator=(const HidrawTestbed&) = delete;

    static bool InMockEnvironment();

    // Creates the device; umockdev announces each new sysfs device with an "add" event.
    MockHidraw& Add(const MockHidrawNode& wanted);
    // Sends the "remove" event and takes the device out of sysfs and /dev.
    void Unplug(MockHidraw& node);

    // Puts a pseudo-terminal behind the node, so that polling it waits for real: it becomes
    // readable after SignalInput and hangs up, as a removed hidraw node does, after HangUp.
    void BackWithTerminal(MockHidraw& node);
    void SignalInput(MockHidraw& node);
    void HangUp(MockHidraw& node);

    // The file behind a node's /dev entry, to change its permissions.
    std::string NodeFile(const MockHidraw& node) const;
    std::string RootDir() const;
    // The socket through which umockdev hands a node's reads, writes and ioctls to the test.
    std::string IoctlSocket(const MockHidraw& node) const;

private:
    _UMockdevTestbed* testbed_ = nullptr;
    std::vector<std::unique_ptr<MockHidraw>> nodes_;
    int nextBus_ = 1;
};

}  // namespace servoprog::testing
