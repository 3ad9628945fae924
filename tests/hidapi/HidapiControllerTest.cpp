/*
 * Drives the hidapi-based HidController against hidraw nodes faked by HidrawTestbed inside
 * umockdev. Each test adds nodes to bed_ and then calls Start, so those nodes are what the
 * controller finds at start-up. The Recorder listener logs the arrivals and unplugs that
 * ProcessEvents delivers, and tests wait on EventFd before a turn because notices are queued
 * there. The polling controller has no descriptor and rescans by a virtual clock instead. Faults
 * are injected through a MockHidraw's errno fields, its answer queue, a pseudo-terminal backing or
 * file modes.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "HidrawTestbed.h"
#include "link/hidapi/HidapiController.h"

namespace servoprog::testing {
namespace {

using link::ClaimError;
using link::HidController;
using link::HidDevice;
using link::HidDeviceInfo;
using link::HidStatus;
using link::Report;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// A report whose leading bytes are given and whose rest is zero.
Report MakeReport(std::initializer_list<std::uint8_t> head)
{
    Report report{};
    std::copy(head.begin(), head.end(), report.begin());
    return report;
}

// Builds a byte vector from head and zero-fills it to size, e.g. Padded({0x04}, 64) is 0x04 then
// 63 zeros; a head longer than size is cut.
Bytes Padded(std::initializer_list<std::uint8_t> head, std::size_t size)
{
    Bytes bytes(head);
    bytes.resize(size, 0);
    return bytes;
}

// Waits up to one second for fd to poll readable, so a test can wait for a notice that is
// delivered later; a timeout or poll error gives false.
bool Readable(int fd)
{
    pollfd pfd{fd, POLLIN, 0};
    return poll(&pfd, 1, 1000) > 0 && (pfd.revents & POLLIN) != 0;
}

// Checks readability without waiting, to assert that nothing is pending right now.
bool ReadableNow(int fd)
{
    pollfd pfd{fd, POLLIN, 0};
    return poll(&pfd, 1, 0) > 0 && (pfd.revents & POLLIN) != 0;
}

// Flattened copy of an arrival's identity, so lists of arrivals can be compared with matchers; the
// PrintTo below prints the ids in hex when a check fails.
struct Seen {
    std::string path;
    std::uint16_t vendorId;
    std::uint16_t productId;
    std::string product;
    bool operator==(const Seen&) const = default;
};

void PrintTo(const Seen& s, std::ostream* os)
{
    *os << s.path << " " << std::hex << s.vendorId << ":" << s.productId << " \"" << s.product << "\"";
}

// Listener that logs what the controller reports: the announced info for arrivals and only the
// device path for unplugs.
class Recorder : public link::HidListener {
public:
    void OnArrival(const HidDeviceInfo& info) override
    {
        arrivals.push_back({info.path, info.vendorId, info.productId, info.product});
    }
    void OnUnplug(HidDevice& device) override
    {
        unplugs.push_back(device.Info().path);
        // Releasing from inside the unplug callback frees the slot, so a returning adapter can be
        // claimed again.
        if (releaseOnUnplug != nullptr) {
            releaseOnUnplug->Release(&device);
        }
    }

    std::vector<Seen> arrivals;
    std::vector<std::string> unplugs;
    HidController* releaseOnUnplug = nullptr;
};

// What a node added with default MockHidrawNode settings is expected to be announced as.
const Seen kAdapter{"/dev/hidraw0", 0x0471, 0x13AA, "USB Servo Link"};
// Second device whose ids never match the adapter claims; it shows that other nodes are announced
// but are neither handed out nor reported unplugged.
const MockHidrawNode kKeyboard{"hidraw1", 0x046D, 0xC31C, "USB Keyboard", kUnnumberedDescriptor};

class HidapiControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without umockdev's preload, the testbed's fake sysfs and /dev entries are invisible to
        // the controller.
        ASSERT_TRUE(HidrawTestbed::InMockEnvironment()) << "run this test under umockdev-wrapper";
    }

    // The controller is made after the devices that are present at its start.
    HidController& Start()
    {
        // The listener is attached only after construction, so start-up devices can only be
        // announced through later ProcessEvents turns.
        controller_ = link::MakeHidapiController();
        controller_->SetListener(&listener_);
        return *controller_;
    }

    // Throws on failure because a reference cannot carry a null device; the EXPECT above has
    // already logged the claim's message.
    HidDevice& ClaimAdapter()
    {
        const link::ClaimResult claim = controller_->Claim(0x0471, 0x13AA);
        EXPECT_EQ(claim.error, ClaimError::None) << claim.message;
        if (claim.device == nullptr) {
            throw std::runtime_error("adapter not claimed");
        }
        return *claim.device;
    }

    HidrawTestbed bed_;
    Recorder listener_;
    std::unique_ptr<HidController> controller_;
};

// The second turn must add nothing, and afterwards the descriptor must no longer poll readable, so
// each start-up device is announced exactly once.
TEST_F(HidapiControllerTest, FirstTurnAnnouncesEveryPresentDeviceOnce)
{
    bed_.Add({});
    bed_.Add(kKeyboard);
    HidController& controller = Start();

    ASSERT_TRUE(Readable(controller.EventFd())) << "the start-up scan waits on the event descriptor";
    controller.ProcessEvents();
    controller.ProcessEvents();

    EXPECT_THAT(listener_.arrivals,
                UnorderedElementsAre(kAdapter, Seen{"/dev/hidraw1", 0x046D, 0xC31C, "USB Keyboard"}));
    EXPECT_FALSE(ReadableNow(controller.EventFd()));
}

struct ExchangeCase {
    const char* what;
    Bytes descriptor;
    Bytes wire;       // what the hidraw node hands back
    Report expected;  // what the caller sees
};

void PrintTo(const ExchangeCase& c, std::ostream* os) { *os << c.what; }

class ReportExchangeTest : public HidapiControllerTest, public ::testing::WithParamInterface<ExchangeCase> {};

// With either descriptor kind the caller must see report number 0x04 first: the numbered node
// returns it within 64 bytes, the unnumbered node returns 63 bytes without it. A 3-byte answer
// leaves the rest of the report zero.
TEST_P(ReportExchangeTest, WritesAsGivenAndReadsWithReportNumberFirst)
{
    MockHidraw& node = bed_.Add({.descriptor = GetParam().descriptor});
    Start();
    HidDevice& device = ClaimAdapter();
    EXPECT_EQ(device.Info().path, "/dev/hidraw0");
    EXPECT_EQ(device.Info().product, "USB Servo Link");

    ASSERT_EQ(device.WriteReport(MakeReport({0x04, 0x8A, 0x00, 0x00, 0x04})), HidStatus::Ok);
    // The report goes out whole as 64 bytes: the five given bytes, then zeros.
    EXPECT_THAT(node.Written(), ElementsAre(Padded({0x04, 0x8A, 0x00, 0x00, 0x04}, 64)));

    node.QueueAnswer(GetParam().wire);
    Report answer{};
    // Filling with 0xEE makes any byte the read leaves untouched stand out against the zero-padded
    // expectation.
    answer.fill(0xEE);
    ASSERT_EQ(device.ReadReport(answer, 100), HidStatus::Ok);
    EXPECT_EQ(answer, GetParam().expected);

    // With no answer queued the mock read gives EAGAIN, which must surface as Timeout when the
    // timeout is zero.
    EXPECT_EQ(device.ReadReport(answer, 0), HidStatus::Timeout);
}

INSTANTIATE_TEST_SUITE_P(
    Reports, ReportExchangeTest,
    ::testing::Values(
        ExchangeCase{"numbered", kNumberedDescriptor, Padded({0x04, 0x01, 0x00, 0x00, 0x00, 0x03, 0x01, 0x13, 0x05}, 64),
                     MakeReport({0x04, 0x01, 0x00, 0x00, 0x00, 0x03, 0x01, 0x13, 0x05})},
        ExchangeCase{"unnumbered", kUnnumberedDescriptor, Padded({0x01, 0x00, 0x00, 0x00, 0x03, 0x01, 0x13, 0x05}, 63),
                     MakeReport({0x04, 0x01, 0x00, 0x00, 0x00, 0x03, 0x01, 0x13, 0x05})},
        ExchangeCase{"short", kNumberedDescriptor, Bytes{0x04, 0x01, 0x04},
                     MakeReport({0x04, 0x01, 0x04})}),
    [](const ::testing::TestParamInfo<ExchangeCase>& info) { return info.param.what; });

// Two adapters and a keyboard are present; hidraw2 gets the adapter ids from the default settings.
TEST_F(HidapiControllerTest, ClaimHandsOutEachMatchingAdapterOnce)
{
    bed_.Add({});
    bed_.Add(kKeyboard);
    bed_.Add({.name = "hidraw2"});
    HidController& controller = Start();

    const link::ClaimResult first = controller.Claim(0x0471, 0x13AA);
    const link::ClaimResult second = controller.Claim(0x0471, 0x13AA);
    ASSERT_NE(first.device, nullptr);
    ASSERT_NE(second.device, nullptr);
    const std::string firstPath = first.device->Info().path;
    // Each claim hands out a different adapter; once both are out, and for ids that no node has,
    // the claim reports NotFound.
    EXPECT_NE(firstPath, second.device->Info().path);
    EXPECT_EQ(controller.Claim(0x0471, 0x13AA).error, ClaimError::NotFound);
    EXPECT_EQ(controller.Claim(0x1234, 0x5678).error, ClaimError::NotFound);

    // A released adapter becomes claimable again and is the one handed out next.
    controller.Release(first.device);
    const link::ClaimResult again = controller.Claim(0x0471, 0x13AA);
    ASSERT_NE(again.device, nullptr);
    EXPECT_EQ(again.device->Info().path, firstPath);
}

TEST_F(HidapiControllerTest, ArrivalAndRemovalFollowTheMonitor)
{
    HidController& controller = Start();
    listener_.releaseOnUnplug = &controller;
    // With nothing present, the first turn announces nothing.
    controller.ProcessEvents();
    EXPECT_THAT(listener_.arrivals, IsEmpty());

    MockHidraw& adapter = bed_.Add({});
    ASSERT_TRUE(Readable(controller.EventFd()));
    controller.ProcessEvents();
    EXPECT_THAT(listener_.arrivals, ElementsAre(kAdapter));
    ClaimAdapter();

    // The keyboard is added and unplugged before the controller runs, yet its arrival is still
    // reported; its removal is not, because it was never claimed.
    MockHidraw& keyboard = bed_.Add(kKeyboard);
    bed_.Unplug(keyboard);
    ASSERT_TRUE(Readable(controller.EventFd()));
    controller.ProcessEvents();
    EXPECT_EQ(listener_.arrivals.size(), 2u);
    EXPECT_THAT(listener_.unplugs, IsEmpty()) << "only the claimed device is reported unplugged";

    // Unplugging the claimed adapter is reported by its path, and the listener then releases it.
    bed_.Unplug(adapter);
    ASSERT_TRUE(Readable(controller.EventFd()));
    controller.ProcessEvents();
    EXPECT_THAT(listener_.unplugs, ElementsAre("/dev/hidraw0"));

    // A new node with the same settings arrives again and can be claimed, which depends on the
    // release done in OnUnplug.
    bed_.Add({});
    ASSERT_TRUE(Readable(controller.EventFd()));
    controller.ProcessEvents();
    EXPECT_EQ(listener_.arrivals.back(), kAdapter) << "a returning adapter arrives again";
    EXPECT_NE(controller.Claim(0x0471, 0x13AA).device, nullptr);
}

// Error injected on read or on write, the status it must map to, and how many unplug notices must
// follow.
struct FailureCase {
    const char* what;
    bool onRead;
    int error;
    HidStatus expected;
    std::size_t unplugs;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.what; }

class TransferFailureTest : public HidapiControllerTest, public ::testing::WithParamInterface<FailureCase> {};

// EIO on read and ENODEV on write count as the device gone and queue one unplug; EPROTO and EPIPE
// are plain errors that queue none. In every case LastError carries strerror's text for the errno.
TEST_P(TransferFailureTest, DisconnectIsTellingApartFromOtherErrors)
{
    const FailureCase& c = GetParam();
    MockHidraw& node = bed_.Add({});
    HidController& controller = Start();
    controller.ProcessEvents();
    HidDevice& device = ClaimAdapter();
    {
        // The mock's read and write handlers take this mutex while they serve the controller's
        // I/O.
        std::lock_guard lock(node.mutex);
        (c.onRead ? node.readErrno : node.writeErrno) = c.error;
    }

    Report report = MakeReport({0x04, 0x91});
    const auto transfer = [&] { return c.onRead ? device.ReadReport(report, 100) : device.WriteReport(report); };
    EXPECT_EQ(transfer(), c.expected);
    EXPECT_THAT(device.LastError(), HasSubstr(std::strerror(c.error)));
    EXPECT_EQ(ReadableNow(controller.EventFd()), c.unplugs > 0) << "a pending unplug wakes the event loop";

    // Two turns check that the unplug notice is delivered exactly once.
    controller.ProcessEvents();
    controller.ProcessEvents();
    EXPECT_EQ(listener_.unplugs.size(), c.unplugs);
    // Clearing the errors and queueing a good answer shows that Gone is not lifted when the node
    // works again.
    if (c.expected == HidStatus::Gone) {
        std::lock_guard lock(node.mutex);
        node.readErrno = node.writeErrno = 0;
        node.answers.push_back(Padded({0x04}, 64));
    }
    EXPECT_EQ(transfer(), c.expected) << "a device found gone stays gone";
}

INSTANTIATE_TEST_SUITE_P(
    Transfers, TransferFailureTest,
    ::testing::Values(FailureCase{"read_eio", true, EIO, HidStatus::Gone, 1},
                      FailureCase{"write_enodev", false, ENODEV, HidStatus::Gone, 1},
                      FailureCase{"read_eproto", true, EPROTO, HidStatus::Error, 0},
                      FailureCase{"write_epipe", false, EPIPE, HidStatus::Error, 0}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.what; });

// A pty behind the node lets a read really wait. With no input it times out after 20 ms, and a
// byte written to the master wakes it to take the queued answer. Closing the master makes the read
// see a hang-up, reported as Gone with "disconnected" in LastError, and an unplug is queued.
TEST_F(HidapiControllerTest, ReadWaitsForInputAndSeesAHangUpAsTheAdapterGone)
{
    MockHidraw& node = bed_.Add({});
    bed_.BackWithTerminal(node);
    HidController& controller = Start();
    controller.ProcessEvents();
    HidDevice& device = ClaimAdapter();
    Report answer{};

    EXPECT_EQ(device.ReadReport(answer, 20), HidStatus::Timeout);

    node.QueueAnswer(Padded({0x04, 0x01, 0x00, 0x00, 0x00, 0x13}, 64));
    bed_.SignalInput(node);
    ASSERT_EQ(device.ReadReport(answer, 20), HidStatus::Ok);
    EXPECT_EQ(answer, MakeReport({0x04, 0x01, 0x00, 0x00, 0x00, 0x13}));

    bed_.HangUp(node);
    EXPECT_EQ(device.ReadReport(answer, 20), HidStatus::Gone);
    EXPECT_THAT(device.LastError(), HasSubstr("disconnected"));
    ASSERT_TRUE(ReadableNow(controller.EventFd()));
    controller.ProcessEvents();
    EXPECT_THAT(listener_.unplugs, ElementsAre("/dev/hidraw0"));
}

// The polling controller has no event descriptor (-1) and rescans only once 500 ms of clock time
// have passed since the first scan. At 499 ms neither the new keyboard nor the unplugged adapter
// is seen; one more millisecond brings both, and a second turn at that time adds no further
// arrival.
TEST_F(HidapiControllerTest, PollingControllerRescansEveryHalfSecond)
{
    VirtualClock clock;
    MockHidraw& adapter = bed_.Add({});
    controller_ = link::MakeHidapiPollingController(clock);
    controller_->SetListener(&listener_);
    listener_.releaseOnUnplug = controller_.get();
    EXPECT_EQ(controller_->EventFd(), -1);

    // The first turn scans at once, without any clock time passing.
    controller_->ProcessEvents();
    EXPECT_THAT(listener_.arrivals, ElementsAre(kAdapter));
    ClaimAdapter();

    bed_.Add(kKeyboard);
    bed_.Unplug(adapter);
    clock.Advance(499);
    controller_->ProcessEvents();
    EXPECT_EQ(listener_.arrivals.size(), 1u);
    EXPECT_THAT(listener_.unplugs, IsEmpty());

    clock.Advance(1);
    controller_->ProcessEvents();
    controller_->ProcessEvents();
    EXPECT_EQ(listener_.arrivals.size(), 2u);
    EXPECT_THAT(listener_.unplugs, ElementsAre("/dev/hidraw0"));
}

// A node that the claiming identity cannot open must give PermissionDenied, with the node's path
// in the message.
TEST_F(HidapiControllerTest, NodeWithoutAccessIsPermissionDenied)
{
    MockHidraw& node = bed_.Add({});
    HidController& controller = Start();
    const bool root = geteuid() == 0;
    // Root passes any mode check, so the claim runs with an unprivileged file-system identity; that
    // also drops the capabilities that bypass permissions.
    ASSERT_EQ(chmod(bed_.RootDir().c_str(), 0755), 0);
    // A non-root user is blocked by mode 0000 even on its own file; root keeps 0600 and instead
    // drops its file-system identity below.
    ASSERT_EQ(chmod(bed_.NodeFile(node).c_str(), root ? 0600 : 0000), 0);
    ASSERT_EQ(chmod(bed_.IoctlSocket(node).c_str(), 0777), 0) << "umockdev connects to it before opening the node";
    if (root) {
        setfsuid(65534);
        // setfsuid answers with the identity in force, so asking again confirms the switch.
        ASSERT_EQ(setfsuid(65534), 65534);
    }
    const link::ClaimResult claim = controller.Claim(0x0471, 0x13AA);
    if (root) {
        // Root's identity is restored right after the claim, so the checks and the teardown run
        // with normal access.
        setfsuid(0);
    }

    EXPECT_EQ(claim.device, nullptr);
    EXPECT_EQ(claim.error, ClaimError::PermissionDenied);
    EXPECT_THAT(claim.message, HasSubstr("/dev/hidraw0"));
}

TEST_F(HidapiControllerTest, NodeThatIsNotHidrawFailsToOpen)
{
    MockHidraw& node = bed_.Add({});
    // With hidraw false, the mock refuses the descriptor ioctls with ENOTTY, so the claim fails at
    // the open and not at the search.
    node.hidraw = false;
    HidController& controller = Start();

    const link::ClaimResult claim = controller.Claim(0x0471, 0x13AA);

    EXPECT_EQ(claim.device, nullptr);
    EXPECT_EQ(claim.error, ClaimError::OpenFailed);
    EXPECT_THAT(claim.message, HasSubstr("/dev/hidraw0"));
    EXPECT_EQ(controller.Claim(0x0471, 0x13AA).error, ClaimError::OpenFailed) << "a failed open claims nothing";
}

}  // namespace
}  // namespace servoprog::testing
