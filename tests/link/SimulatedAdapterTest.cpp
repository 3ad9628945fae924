#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "LinkTestSupport.h"
#include "core/Clock.h"
#include "link/sim/SimulatedAdapter.h"

namespace servoprog::link {
namespace {

using testing::Hex;
using Fault = SimulatedAdapter::Fault;

class RecordingListener : public HidListener {
public:
    void OnArrival(const HidDeviceInfo& info) override { events.push_back("arrival " + info.path); }
    void OnUnplug(HidDevice& device) override
    {
        events.push_back("unplug " + device.Info().path);
        unplugged = &device;
    }
    std::vector<std::string> events;
    HidDevice* unplugged = nullptr;
};

Report Request(std::uint8_t bank, std::uint16_t address, std::uint8_t count, std::vector<std::uint8_t> data = {})
{
    Report request{kReportNumber, bank, static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address), count};
    std::copy(data.begin(), data.end(), request.begin() + 5);
    return request;
}

class SimulatedAdapterTest : public ::testing::Test {
protected:
    SimulatedAdapterTest() { device = adapter.Claim(kAdapterVendorId, kAdapterProductId).device; }

    // One exchange; the answer's bytes 1 to count+4 as hex.
    std::string Ask(const Report& request, std::size_t bytes)
    {
        Report answer{};
        EXPECT_EQ(device->WriteReport(request), HidStatus::Ok);
        EXPECT_EQ(device->ReadReport(answer, 100), HidStatus::Ok);
        return Hex(answer.data() + 1, bytes);
    }

    VirtualClock clock;
    SimulatedAdapter adapter{clock};
    HidDevice* device = nullptr;
};

struct ProbeCase {
    int family;  // 0: no servo
    std::uint8_t count;
    const char* answer;  // bytes 1 to 8
    friend void PrintTo(const ProbeCase& c, std::ostream* os) { *os << c.family << " probe " << int(c.count); }
};

class SimulatedProbeTest : public SimulatedAdapterTest, public ::testing::WithParamInterface<ProbeCase> {};

TEST_P(SimulatedProbeTest, AnswersItsOwnProbe)
{
    if (GetParam().family != 0)
        adapter.PlugServo(GetParam().family);
    EXPECT_EQ(Ask(Request(0x8A, 0, GetParam().count), 8), GetParam().answer);
}

INSTANTIATE_TEST_SUITE_P(Families, SimulatedProbeTest,
    ::testing::Values(ProbeCase{850, 4, "01 00 00 04 03 01 13 05"}, ProbeCase{851, 4, "01 00 00 04 33 02 13 01"},
        ProbeCase{855, 4, "01 00 00 04 04 01 13 07"}, ProbeCase{760, 4, "01 00 00 04 02 01 13 02"},
        ProbeCase{438, 4, "00 00 00 04 00 00 00 00"}, ProbeCase{850, 254, "00 00 00 FE 00 00 00 00"},
        ProbeCase{438, 254, "01 00 00 FE A5 00 00 00"}, ProbeCase{0, 4, "00 00 00 04 00 00 00 00"},
        ProbeCase{0, 254, "00 00 00 FE 00 00 00 00"}));

TEST_F(SimulatedAdapterTest, FactoryBlocksHoldNameDateAndEditorValues)
{
    struct Case {
        int family;
        std::size_t size;
        std::size_t from;
        std::size_t count;
        const char* bytes;
    };
    const Case cases[] = {
        {850, 95, 0, 13, "3B D0 0B F6 64 64 80 03 00 06 00 64 20"},
        {850, 95, 37, 2, "D0 00"},
        {850, 95, 48, 3, "07 03 15"},
        {850, 95, 53, 6, "99 0F 66 31 4A 64"},
        {850, 95, 64, 8, "44 53 38 35 30 00 00 00"},
        {855, 95, 18, 1, "C8"},
        {855, 95, 54, 1, "3C"},
        {855, 95, 64, 8, "44 53 38 35 35 00 00 00"},
        {760, 95, 64, 8, "44 53 37 36 30 00 00 00"},
        {851, 43, 0, 24, "06 28 32 00 00 00 C8 0A 64 64 03 00 99 66 4A 14 41 82 00 00 40 00 00 00"},
        {851, 43, 31, 11, "0F 06 16 44 53 38 35 31 00 00 00"},
        {438, 22, 0, 22, "06 1E 1C 00 F0 2F C8 0A B4 B4 03 00 99 14 66 41 4A 82 00 00 20 00"},
    };
    for (const Case& c : cases) {
        const auto block = SimulatedServo::FactoryBlock(c.family);
        ASSERT_EQ(block.size(), c.size) << c.family;
        EXPECT_EQ(Hex(block.data() + c.from, c.count), c.bytes) << c.family << " at " << c.from;
    }
    EXPECT_EQ(Hex(SimulatedServo(438).IdentityBlock(), 13), "44 53 34 33 38 00 00 00 2E B4 01 02 00");
}

TEST_F(SimulatedAdapterTest, ReadsMemoryOfEachFamilyWhereItLives)
{
    adapter.PlugServo(851);
    EXPECT_EQ(Ask(Request(0xCD, 34, 8), 12), "01 00 00 08 44 53 38 35 31 00 00 00");
    adapter.PlugServo(438);
    EXPECT_EQ(Ask(Request(0xCD, 0x55AA, 13), 8), "01 00 00 0D 44 53 34 33");
    EXPECT_EQ(Ask(Request(0xCD, 0x55A7, 22), 8), "01 00 00 16 06 1E 1C 00");
    EXPECT_EQ(Ask(Request(0xCD, 0, 4), 4), "00 00 00 04");
    EXPECT_THROW(adapter.PlugServo(852), std::invalid_argument);
    EXPECT_EQ(adapter.Servo()->Family(), 438);
}

TEST_F(SimulatedAdapterTest, Family438TakesOnlyACorrectWriteFrame)
{
    std::vector<std::uint8_t> frame{0xA9};
    for (std::uint8_t i = 1; i <= 21; ++i)
        frame.push_back(i);
    frame.push_back(0xE7);
    struct Case {
        const char* description;
        std::uint16_t address;
        std::vector<std::uint8_t> frame;
        const char* acknowledge;
        const char* block;
    };
    auto wrongSum = frame;
    wrongSum[22] = 0xE6;
    auto wrongStart = frame;
    wrongStart[0] = 0xAA;
    const Case cases[] = {
        {"wrong sum", 0x55A9, wrongSum, "00", "06 1E 1C 00"},
        {"wrong first byte", 0x55A9, wrongStart, "00", "06 1E 1C 00"},
        {"wrong address", 0x55A7, frame, "00", "06 1E 1C 00"},
        {"correct", 0x55A9, frame, "01", "01 02 03 04"},
    };
    SimulatedServo& servo = adapter.PlugServo(438);
    for (const Case& c : cases) {
        EXPECT_EQ(Ask(Request(0xCB, c.address, 23, c.frame), 1), c.acknowledge) << c.description;
        EXPECT_EQ(Hex(servo.Block(), 4), c.block) << c.description;
    }
    EXPECT_EQ(Hex(servo.Block().data() + 18, 4), "13 14 15 00") << "byte 21 is not written";
}

TEST_F(SimulatedAdapterTest, RestoreBankBringsBackTheFactoryBlock)
{
    SimulatedServo& servo = adapter.PlugServo(850);
    EXPECT_EQ(Ask(Request(0xCB, 4, 2, {30, 30}), 1), "01");
    EXPECT_EQ(servo.Block()[4], 30);
    EXPECT_EQ(Ask(Request(0x5A, 0, 1), 5), "01 00 00 01 AA");
    EXPECT_EQ(servo.Block(), SimulatedServo::FactoryBlock(850));
}

TEST_F(SimulatedAdapterTest, ConfigurationIsSetThroughTheAddressHighByte)
{
    adapter.SetConfigured(false);
    EXPECT_EQ(Ask(Request(0x91, 0, 32), 5), "01 00 00 20 00");
    EXPECT_EQ(Ask(Request(0x90, 0x1300, 32), 1), "01");
    EXPECT_EQ(Ask(Request(0x91, 0, 32), 5), "01 00 00 20 13");
    EXPECT_EQ(adapter.Configuration()[0], 19);
}

TEST_F(SimulatedAdapterTest, BootloaderCommandsCanBeAddedByBank)
{
    SimulatedServo& servo = adapter.PlugServo(850);
    servo.SetHandler(0x80, [](const Report&) {
        Report answer{};
        answer[1] = 1;
        answer[5] = 'V';
        return answer;
    });
    EXPECT_EQ(Ask(Request(0x80, 0, 4), 5), "01 00 00 00 56");
}

TEST_F(SimulatedAdapterTest, NotificationsArriveAtTheNextProcessEvents)
{
    RecordingListener listener;
    adapter.SetListener(&listener);
    EXPECT_TRUE(listener.events.empty());
    adapter.ProcessEvents();
    EXPECT_EQ(listener.events, std::vector<std::string>{"arrival sim:adapter0:1"});

    adapter.UnplugAdapter();
    Report report{};
    EXPECT_EQ(device->WriteReport(report), HidStatus::Gone);
    EXPECT_EQ(device->ReadReport(report, 0), HidStatus::Gone);
    adapter.PlugAdapter();
    adapter.PlugOtherDevice(0x046D, 0xC52B);
    adapter.ProcessEvents();
    EXPECT_EQ(listener.events, (std::vector<std::string>{"arrival sim:adapter0:1", "unplug sim:adapter0:1",
                                   "arrival sim:adapter0:2", "arrival sim:other0"}));
    EXPECT_EQ(listener.unplugged, device);
    adapter.Release(device);

    // An adapter nobody holds goes without a notification.
    adapter.UnplugAdapter();
    adapter.ProcessEvents();
    EXPECT_EQ(listener.events.size(), 4u);
}

TEST_F(SimulatedAdapterTest, UnplugOfAReleasedDeviceIsNotDeliveredForItsSuccessor)
{
    RecordingListener listener;
    adapter.SetListener(&listener);
    adapter.ProcessEvents();
    adapter.UnplugAdapter();
    adapter.Release(device);
    adapter.PlugAdapter();
    HidDevice* successor = adapter.Claim(kAdapterVendorId, kAdapterProductId).device;
    ASSERT_NE(successor, nullptr);
    adapter.ProcessEvents();
    EXPECT_EQ(listener.events, (std::vector<std::string>{"arrival sim:adapter0:1", "arrival sim:adapter0:2"}));
    Report report{};
    EXPECT_EQ(successor->WriteReport(report), HidStatus::Ok);
}

TEST_F(SimulatedAdapterTest, ClaimHandsOutEachPresentAdapterOnce)
{
    EXPECT_EQ(adapter.Claim(kAdapterVendorId, kAdapterProductId).error, ClaimError::NotFound);
    EXPECT_EQ(adapter.Claim(0x046D, 0xC52B).device, nullptr);
    const int second = adapter.AddAdapter();
    adapter.PlugAdapter(second);
    adapter.SetClaimError(ClaimError::PermissionDenied);
    EXPECT_EQ(adapter.Claim(kAdapterVendorId, kAdapterProductId).error, ClaimError::PermissionDenied);
    adapter.SetClaimError(ClaimError::None);
    const ClaimResult claim = adapter.Claim(kAdapterVendorId, kAdapterProductId);
    ASSERT_NE(claim.device, nullptr);
    EXPECT_EQ(claim.device->Info().path, "sim:adapter1:1");
    EXPECT_TRUE(claim.device->Info().simulated);
    adapter.Release(device);
    EXPECT_EQ(adapter.Claim(kAdapterVendorId, kAdapterProductId).device, device);
}

TEST_F(SimulatedAdapterTest, UnplugFaultPullsTheAdapterDuringTheExchange)
{
    RecordingListener listener;
    adapter.SetListener(&listener);
    adapter.ProcessEvents();
    adapter.InjectFault(Fault::Unplug);
    Report report = Request(0x91, 0, 32);
    EXPECT_EQ(device->WriteReport(report), HidStatus::Ok);
    EXPECT_EQ(device->ReadReport(report, 100), HidStatus::Gone);
    EXPECT_FALSE(adapter.AdapterPlugged());
    adapter.ProcessEvents();
    EXPECT_EQ(listener.unplugged, device);
}

TEST_F(SimulatedAdapterTest, FaultsHappenOnceAtTheirExchange)
{
    adapter.PlugServo(850);
    adapter.InjectFault(Fault::ProbeRefused, 2);
    adapter.InjectFault(Fault::Garbage, 3);
    const Report probe = Request(0x8A, 0, 4);
    EXPECT_EQ(Ask(probe, 5), "01 00 00 04 03");
    EXPECT_EQ(Ask(probe, 5), "01 02 00 04 00");
    EXPECT_NE(Ask(probe, 5), "01 00 00 04 03");
    EXPECT_EQ(Ask(probe, 5), "01 00 00 04 03");
    ASSERT_EQ(adapter.Exchanges().size(), 4u);
    EXPECT_EQ(Hex(adapter.Exchanges()[1].answer.value(), 3), "04 01 02");
}

TEST_F(SimulatedAdapterTest, MemoryImageGoesToAFileAndBack)
{
    const auto path = (std::filesystem::temp_directory_path() / "servoprog-link-memory.bin").string();
    SimulatedServo& servo = adapter.PlugServo(438);
    servo.Block()[0] = 0x42;
    std::string error;
    ASSERT_TRUE(servo.SaveMemoryFile(path, error)) << error;
    EXPECT_EQ(std::filesystem::file_size(path), 35u);

    SimulatedServo copy(438);
    ASSERT_TRUE(copy.LoadMemoryFile(path, error)) << error;
    EXPECT_EQ(copy.MemoryImage(), servo.MemoryImage());

    SimulatedServo other(850);
    EXPECT_FALSE(other.LoadMemoryFile(path, error));
    EXPECT_EQ(error, path + " does not hold a memory image of family 850 (95 bytes)");
    EXPECT_EQ(other.Block(), SimulatedServo::FactoryBlock(850));
    EXPECT_FALSE(other.LoadMemoryFile(path + ".missing", error));
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace servoprog::link
