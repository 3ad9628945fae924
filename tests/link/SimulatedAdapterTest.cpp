/*
 * Exercises SimulatedAdapter on its own: claiming and releasing adapters, the reports a plugged
 * servo answers for each family, injected faults, queued plug notifications and their event
 * descriptor, answer latency on the virtual clock, and a memory image kept in a file. The fixture
 * claims the adapter present at start. Ask writes one request and reads one answer back as hex.
 * Request and Parse build the reports, with byte 0 the report number and bytes 1 to 4 the bank,
 * address high, address low and count. Cases that share a servo run in order, each seeing what
 * earlier cases wrote.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <utility>

#include <poll.h>
#include <unistd.h>

#include "LinkTestSupport.h"
#include "core/Clock.h"
#include "link/sim/SimulatedAdapter.h"

namespace servoprog::link {
namespace {

using testing::Hex;
using Fault = SimulatedAdapter::Fault;

// Records each notification as text and keeps the last unplugged device, so a test can release it
// or compare it with the one it holds.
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

// The address goes out high byte first: Request(0x90, 0x1300, 32) gives the header "04 90 13 00
// 20". Data starts at byte 5, and bytes not given stay 0, so a write whose count exceeds its data
// sends zeros for the rest.
Report Request(std::uint8_t bank, std::uint16_t address, std::uint8_t count, std::vector<std::uint8_t> data = {})
{
    Report request{kReportNumber, bank, static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address), count};
    std::copy(data.begin(), data.end(), request.begin() + 5);
    return request;
}

// A request from the hex bytes 1 onward: "CD 00 3B 24" is bank 0xCD, address 0x003B, count 36.
Report Parse(const char* hex)
{
    Report request{kReportNumber};
    std::size_t at = 1;
    // Each pair is two digits and a space, so p moves 3 characters, or 2 at the last pair, where
    // p[2] is the terminator. The text must be single-spaced pairs; more bytes than the report
    // holds make at() throw.
    for (const char* p = hex; *p != '\0'; p += p[2] == '\0' ? 2 : 3)
        request.at(at++) = static_cast<std::uint8_t>(std::stoul(std::string(p, 2), nullptr, 16));
    return request;
}

class SimulatedAdapterTest : public ::testing::Test {
protected:
    // Holds adapter0 from the start, so a later Claim finds it taken and returns NotFound until it
    // is released.
    SimulatedAdapterTest() { device = adapter.Claim(kAdapterVendorId, kAdapterProductId).device; }

    // One exchange; the answer's bytes 1 to count+4 as hex.
    std::string Ask(const Report& request, std::size_t bytes)
    {
        Report answer{};
        // EXPECT rather than ASSERT, so a failed write or read still returns a string and the
        // caller's comparison reports the case. The read may wait up to 100 ms of the virtual
        // clock.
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

// Count 4 is the short probe and 254 (0xFE) the long one. In each answer byte 1 is the acknowledge
// and byte 4 repeats the count. 850, 851, 855 and 760 acknowledge only the short probe and 438
// only the long one; with no servo, both probes come back unacknowledged with zero data.
INSTANTIATE_TEST_SUITE_P(Families, SimulatedProbeTest,
    ::testing::Values(ProbeCase{850, 4, "01 00 00 04 03 01 13 05"}, ProbeCase{851, 4, "01 00 00 04 33 02 13 01"},
        ProbeCase{855, 4, "01 00 00 04 04 01 13 07"}, ProbeCase{760, 4, "01 00 00 04 02 01 13 02"},
        ProbeCase{438, 4, "00 00 00 04 00 00 00 00"}, ProbeCase{850, 254, "00 00 00 FE 00 00 00 00"},
        ProbeCase{438, 254, "01 00 00 FE A5 00 00 00"}, ProbeCase{0, 4, "00 00 00 04 00 00 00 00"},
        ProbeCase{0, 254, "00 00 00 FE 00 00 00 00"}));

// Blocks are 95 bytes for 850, 855 and 760, 43 for 851 and 22 for 438, whose 13-byte identity is
// kept apart from the block. The rows compare slices, such as the 850 date bytes 07 03 15 at
// offset 48, which ByteManufactureText turns into 2021/3/7.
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

// The exchanges of the Read, Write and Default commands, one servo per family, run in order: a row
// sees what the rows above it wrote. Requests and answers are bytes 1 onward of the report.
TEST_F(SimulatedAdapterTest, AnswersEveryBankOfTheCommandsPerFamily)
{
    struct Case {
        const char* description;
        int family;  // a fresh servo is plugged when this changes
        const char* request;
        const char* answer;
    };
    // The 850 second chunk starts at 0x3B = 59, so its sixth data byte is block byte 64. Five
    // zeros and three bytes written there land at 64 to 66, which are read back at 0x40. A write
    // at 0x5A = 90 of 8 bytes would end at 98, past 95, and is refused. The 438 frame is 0xA9, the
    // bytes 1 to 21, and their sum 231 = 0xE7, so count 0x17 = 23; the 21 bytes land in block
    // bytes 0 to 20.
    const Case cases[] = {
        {"850 identity record", 850, "8A 00 00 04", "01 00 00 04 03 01 13 05"},
        {"850 block, first chunk", 850, "CD 00 00 3B", "01 00 00 3B 3B D0 0B F6 64 64 80 03"},
        {"850 block, second chunk with the name", 850, "CD 00 3B 24",
            "01 00 00 24 00 00 00 00 00 44 53 38 35 30 00 00 00"},
        {"850 write of the second chunk", 850, "CB 00 3B 24 00 00 00 00 00 4E 45 57", "01"},
        {"850 read shows the written chunk", 850, "CD 00 40 08", "01 00 00 08 4E 45 57 00 00 00 00 00"},
        {"850 write past the block's end is refused", 850, "CB 00 5A 08 01 01 01 01 01 01 01 01", "00"},
        {"850 and stores nothing", 850, "CD 00 5A 05", "01 00 00 05 00 00 00 00 00"},
        {"850 factory restore", 850, "5A 00 00 01", "01 00 00 01 AA"},
        {"850 name is back", 850, "CD 00 40 08", "01 00 00 08 44 53 38 35 30 00 00 00"},

        {"851 identity record", 851, "8A 00 00 04", "01 00 00 04 33 02 13 01"},
        {"851 block of 43 bytes", 851, "CD 00 00 2B",
            "01 00 00 2B 06 28 32 00 00 00 C8 0A 64 64 03 00 99 66 4A 14 41 82 00 00 40 00 00 00 "
            "00 00 00 00 00 00 00 0F 06 16 44 53 38 35 31 00 00 00 00"},
        {"851 write of the first 24 bytes", 851,
            "CB 00 00 18 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 15 16 17 18", "01"},
        {"851 read: 24 bytes written, date and name kept", 851, "CD 00 00 2B",
            "01 00 00 2B 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 15 16 17 18 "
            "00 00 00 00 00 00 00 0F 06 16 44 53 38 35 31 00 00 00 00"},
        {"851 factory restore", 851, "5A 00 00 01", "01 00 00 01 AA"},
        {"851 block is back", 851, "CD 00 00 04", "01 00 00 04 06 28 32 00"},

        {"855 identity record", 855, "8A 00 00 04", "01 00 00 04 04 01 13 07"},
        {"855 block, second chunk with the name", 855, "CD 00 3B 24",
            "01 00 00 24 00 00 00 00 00 44 53 38 35 35 00 00 00"},
        {"855 write of the first chunk", 855, "CB 00 00 3B 11 22", "01"},
        {"855 read shows it", 855, "CD 00 00 04", "01 00 00 04 11 22 00 00"},
        {"855 factory restore", 855, "5A 00 00 01", "01 00 00 01 AA"},

        {"760 identity record", 760, "8A 00 00 04", "01 00 00 04 02 01 13 02"},
        {"760 block, first chunk", 760, "CD 00 00 04", "01 00 00 04 3B D0 0B F6"},
        {"760 block written back, second chunk", 760, "CB 00 3B 24 00 00 00 00 00 44 53 37 36 30", "01"},
        {"760 factory restore", 760, "5A 00 00 01", "01 00 00 01 AA"},

        {"438 does not answer the identity record", 438, "8A 00 00 04", "00 00 00 04 00 00 00 00"},
        {"438 answers the long probe", 438, "8A 00 00 FE", "01 00 00 FE A5 00 00 00"},
        {"438 identity block at 0x55AA", 438, "CD 55 AA 0D",
            "01 00 00 0D 44 53 34 33 38 00 00 00 2E B4 01 02 00"},
        {"438 block at 0x55A7", 438, "CD 55 A7 16",
            "01 00 00 16 06 1E 1C 00 F0 2F C8 0A B4 B4 03 00 99 14 66 41 4A 82 00 00 20 00"},
        {"438 has no block at 0", 438, "CD 00 00 04", "00 00 00 04 00 00 00 00"},
        {"438 write frame: A9, 21 bytes, their sum", 438,
            "CB 55 A9 17 A9 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 15 E7", "01"},
        {"438 block holds the 21 bytes, byte 21 kept", 438, "CD 55 A7 16",
            "01 00 00 16 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 15 00"},
        {"438 factory restore", 438, "5A 00 00 01", "01 00 00 01 AA"},
        {"438 block is back", 438, "CD 55 A7 04", "01 00 00 04 06 1E 1C 00"},
        {"438 identity block untouched", 438, "CD 55 AA 05", "01 00 00 05 44 53 34 33 38"},
    };
    // 0 matches no row, so the first row plugs its servo as well.
    int family = 0;
    for (const Case& c : cases) {
        if (c.family != family)
            adapter.PlugServo(family = c.family);
        // Pairs take 3 characters except the last, which takes 2: "01" gives (2 + 1) / 3 = 1 byte,
        // and "01 00 00 01 AA" gives (14 + 1) / 3 = 5.
        const std::size_t answerBytes = (std::strlen(c.answer) + 1) / 3;
        EXPECT_EQ(Ask(Parse(c.request), answerBytes), c.answer) << c.description;
    }
}

TEST_F(SimulatedAdapterTest, FactoryRestoreCanBeRefused)
{
    struct Case {
        const char* description;
        bool refused;
        bool faulted;
        const char* answer;
        bool restored;
    };
    const Case cases[] = {
        {"restored", false, false, "01 00 00 01 AA", true},
        {"the servo refuses", true, false, "00 00 00 01 00", false},
        {"acknowledge 0 injected at the exchange", false, true, "00 00 00 01 00", false},
    };
    // Each case plugs a fresh 850, so a refusal set in one case does not reach the next. A refusal
    // answers acknowledge 0 and no data.
    for (const Case& c : cases) {
        SimulatedServo& servo = adapter.PlugServo(850);
        // Byte 4 of the 850 factory block is 0x64 = 100, so setting 30 shows whether the restore
        // ran.
        servo.Block()[4] = 30;
        servo.SetFactoryRestoreRefused(c.refused);
        if (c.faulted)
            adapter.InjectFault(Fault::Refused);
        EXPECT_EQ(Ask(Parse("5A 00 00 01"), 5), c.answer) << c.description;
        EXPECT_EQ(servo.Block()[4], c.restored ? 100 : 30) << c.description;
    }
}

TEST_F(SimulatedAdapterTest, Family438TakesOnlyACorrectWriteFrame)
{
    // The correct frame: start byte 0xA9, the bytes 1 to 21, and their sum 1 + 2 + ... + 21 = 231
    // = 0xE7.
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
    // The cases share one servo in order, so each refusal is checked against the factory start 06
    // 1E 1C 00 and only the last case changes it. 0x55A7 is where the block is read, not where a
    // frame is taken.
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

// A two-byte write at address 4 changes the block, and bank 0x5A then brings back the whole
// factory block, not just those two bytes.
TEST_F(SimulatedAdapterTest, RestoreBankBringsBackTheFactoryBlock)
{
    SimulatedServo& servo = adapter.PlugServo(850);
    EXPECT_EQ(Ask(Request(0xCB, 4, 2, {30, 30}), 1), "01");
    EXPECT_EQ(servo.Block()[4], 30);
    EXPECT_EQ(Ask(Request(0x5A, 0, 1), 5), "01 00 00 01 AA");
    EXPECT_EQ(servo.Block(), SimulatedServo::FactoryBlock(850));
}

// The value travels in the address high byte of a bank 0x90 write, where 0x1300 gives 0x13 = 19. A
// bank 0x91 read returns it as its first data byte.
TEST_F(SimulatedAdapterTest, ConfigurationIsSetThroughTheAddressHighByte)
{
    adapter.SetConfigured(false);
    EXPECT_EQ(Ask(Request(0x91, 0, 32), 5), "01 00 00 20 00");
    EXPECT_EQ(Ask(Request(0x90, 0x1300, 32), 1), "01");
    EXPECT_EQ(Ask(Request(0x91, 0, 32), 5), "01 00 00 20 13");
    EXPECT_EQ(adapter.Configuration()[0], 19);
}

// The handler's report goes back as it is, so byte 4 stays 0 rather than repeating the count, and
// 'V' shows as 0x56 in byte 5.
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

// The adapter present at start is announced only at the first ProcessEvents. After UnplugAdapter
// the device answers Gone at once, before the unplug is notified. The queued notifications then
// come in call order, and the replugged adapter arrives with path number 2.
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

// The device is released between its unplug and ProcessEvents, so the queued unplug is dropped and
// the successor claimed meanwhile keeps working.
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

// NotFound because the fixture already holds adapter0, and ids other than the adapter's give no
// device. A set claim error is returned even with adapter1 free; once it is cleared, adapter1 is
// handed out, and after its release adapter0 is handed out again.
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

// The write goes through, the read finds the adapter gone, and the unplug reaches the listener at
// the next ProcessEvents.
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

// Faults count exchanges from 1 and each fires once: exchange 2 is refused, 3 gets garbage, and 4
// is normal again. A recorded answer starts at byte 0, the report number 04.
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

// A 438 image is 35 bytes, its 22-byte block plus its 13-byte identity. A failed load of another
// family's image leaves that servo's factory block, and a missing file also fails.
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

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
// With a zero timeout poll returns at once, so this checks readability now without blocking.
bool Readable(int fd)
{
    pollfd entry{fd, POLLIN, 0};
    return poll(&entry, 1, 0) == 1 && (entry.revents & POLLIN) != 0;
}

// The descriptor is readable exactly while notifications wait, and plugging a servo queues none.
// Each case's action queues one event, and ProcessEvents empties the queue.
TEST_F(SimulatedAdapterTest, EventDescriptorIsReadableWhileNotificationsWait)
{
    RecordingListener listener;
    adapter.SetListener(&listener);
    const int fd = adapter.EventFd();
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(Readable(fd)) << "the adapter present at start";
    adapter.ProcessEvents();
    EXPECT_FALSE(Readable(fd));

    adapter.PlugServo(850);
    EXPECT_FALSE(Readable(fd)) << "a servo is seen by the poll, not notified";

    struct Case {
        const char* description;
        std::function<void()> action;
        const char* event;
    };
    const Case cases[] = {
        {"adapter pulled out", [this] { adapter.UnplugAdapter(); }, "unplug sim:adapter0:1"},
        {"adapter plugged in", [this] { adapter.PlugAdapter(); }, "arrival sim:adapter0:2"},
        {"fault that unplugs", [this] {
             adapter.InjectFault(Fault::Unplug);
             Report request = Parse("91 00 00 20");
             // The claim takes adapter0:2, so its unplug is notified, and the write alone is
             // enough for the fault to pull the adapter.
             adapter.Claim(kAdapterVendorId, kAdapterProductId).device->WriteReport(request);
         }, "unplug sim:adapter0:2"},
        {"other device plugged in", [this] { adapter.PlugOtherDevice(0x046D, 0xC52B); }, "arrival sim:other0"},
    };
    for (const Case& c : cases) {
        c.action();
        EXPECT_TRUE(Readable(fd)) << c.description;
        adapter.ProcessEvents();
        EXPECT_FALSE(Readable(fd)) << c.description;
        EXPECT_EQ(listener.events.back(), c.event) << c.description;
        if (listener.unplugged != nullptr)
            adapter.Release(std::exchange(listener.unplugged, nullptr));
    }
}

// A listener that plugs an adapter while it is being notified leaves the descriptor readable.
TEST_F(SimulatedAdapterTest, EventRaisedDuringProcessEventsKeepsTheDescriptorReadable)
{
    struct Replugging : RecordingListener {
        void OnUnplug(HidDevice& device) override
        {
            RecordingListener::OnUnplug(device);
            adapter->PlugAdapter();
        }
        SimulatedAdapter* adapter = nullptr;
    } listener;
    listener.adapter = &adapter;
    adapter.SetListener(&listener);
    adapter.ProcessEvents();
    adapter.UnplugAdapter();
    adapter.ProcessEvents();
    EXPECT_TRUE(Readable(adapter.EventFd()));
    // The second call, not the first, delivers the arrival queued inside OnUnplug.
    adapter.ProcessEvents();
    EXPECT_FALSE(Readable(adapter.EventFd()));
    EXPECT_EQ(listener.events.back(), "arrival sim:adapter0:2");
}
#endif

TEST_F(SimulatedAdapterTest, LateAnswerStaysQueuedAndComesInRequestOrder)
{
    adapter.PlugServo(850);
    adapter.SetLatencyJitter(20, 80, 7);
    Report answer{};

    // The reader gives up before the answer is due; the answer waits for a later read.
    ASSERT_EQ(device->WriteReport(Parse("8A 00 00 04")), HidStatus::Ok);
    // The jitter is at least 20 ms, so a 10 ms wait times out and the answer stays queued.
    EXPECT_EQ(device->ReadReport(answer, 10), HidStatus::Timeout);
    ASSERT_EQ(device->WriteReport(Parse("91 00 00 20")), HidStatus::Ok);
    // 200 ms passes the 80 ms upper bound, so both answers are due and reads that do not wait
    // return them in request order. Byte 5 is the first data byte: 03 from the probe, then 0x13
    // from the configuration.
    clock.Advance(200);
    ASSERT_EQ(device->ReadReport(answer, 0), HidStatus::Ok);
    EXPECT_EQ(Hex(answer, 6), "04 01 00 00 04 03") << "the probe's answer first";
    ASSERT_EQ(device->ReadReport(answer, 0), HidStatus::Ok);
    EXPECT_EQ(Hex(answer, 6), "04 01 00 00 20 13") << "then the configuration's";
    EXPECT_EQ(device->ReadReport(answer, 0), HidStatus::Timeout);
}

TEST_F(SimulatedAdapterTest, JitterGivesEachAnswerItsOwnDelayWithinTheRange)
{
    // Each delay is measured on the virtual clock, which the read advances while it waits. Sixteen
    // answers must spread over more than four values within 5 to 40 ms, and the same seed must
    // repeat them while another seed changes them.
    auto delays = [this](std::uint32_t seed) {
        adapter.SetLatencyJitter(5, 40, seed);
        std::vector<std::int64_t> waited;
        Report answer{};
        for (int i = 0; i < 16; ++i) {
            const std::int64_t sent = clock.NowMs();
            EXPECT_EQ(device->WriteReport(Parse("91 00 00 20")), HidStatus::Ok);
            EXPECT_EQ(device->ReadReport(answer, 1000), HidStatus::Ok);
            waited.push_back(clock.NowMs() - sent);
        }
        return waited;
    };
    const auto first = delays(1);
    for (std::int64_t delay : first) {
        EXPECT_GE(delay, 5);
        EXPECT_LE(delay, 40);
    }
    EXPECT_GT(std::set<std::int64_t>(first.begin(), first.end()).size(), 4u);
    EXPECT_EQ(delays(1), first) << "a seed gives the same delays";
    EXPECT_NE(delays(2), first);

    adapter.SetLatencyMs(12);
    Report answer{};
    const std::int64_t sent = clock.NowMs();
    ASSERT_EQ(device->WriteReport(Parse("91 00 00 20")), HidStatus::Ok);
    ASSERT_EQ(device->ReadReport(answer, 1000), HidStatus::Ok);
    EXPECT_EQ(clock.NowMs() - sent, 12) << "a fixed latency ends the jitter";
}

TEST_F(SimulatedAdapterTest, MemoryListenerHearsEveryChangeOfTheServo)
{
    int heard = 0;
    adapter.SetMemoryListener([&heard] { ++heard; });
    struct Case {
        const char* description;
        std::function<void()> action;
        int heard;  // calls of the listener by this action
    };
    // The cases run in order on one 438. The first frame is refused because the bytes left out are
    // 0, so its sum byte is 0 although its data sums to 1. The stored frame is 0x01 and twenty
    // zeros, ending in their sum 1. Reads and refused or faulted changes are not heard; a plug, a
    // stored write, a restore and an unplug are each heard once.
    const Case cases[] = {
        {"servo plugged in", [this] { adapter.PlugServo(438); }, 1},
        {"read", [this] { Ask(Parse("CD 55 A7 16"), 1); }, 0},
        {"refused write frame", [this] { Ask(Parse("CB 55 A9 17 A9 01"), 1); }, 0},
        {"stored write frame", [this] { Ask(Parse("CB 55 A9 17 A9 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01"), 1); }, 1},
        {"factory restore", [this] { Ask(Parse("5A 00 00 01"), 1); }, 1},
        {"refused factory restore", [this] {
             adapter.Servo()->SetFactoryRestoreRefused(true);
             Ask(Parse("5A 00 00 01"), 1);
         }, 0},
        {"write with acknowledge 0 injected", [this] {
             adapter.InjectFault(Fault::Refused);
             Ask(Parse("CB 55 A9 17 A9 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01"), 1);
         }, 0},
        {"servo pulled out", [this] { adapter.UnplugServo(); }, 1},
    };
    for (const Case& c : cases) {
        heard = 0;
        c.action();
        EXPECT_EQ(heard, c.heard) << c.description;
    }
}

class SimulatedMemoryFileTest : public SimulatedAdapterTest {
protected:
    // Removes the file before and after each test, so no test starts from a file a previous run
    // left.
    SimulatedMemoryFileTest() { std::filesystem::remove(path); }
    ~SimulatedMemoryFileTest() override { std::filesystem::remove(path); }

    // The whole file as bytes, empty if the file does not exist.
    std::vector<std::uint8_t> FileBytes() const
    {
        std::ifstream file(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }

    // One file per test and process, as tests may run side by side.
    const std::string path = (std::filesystem::temp_directory_path()
        / ("servoprog-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-"
            + std::to_string(getpid()) + ".bin"))
                                 .string();
    std::string error;
};

TEST_F(SimulatedMemoryFileTest, AMissingFileIsWrittenAtTheFirstChangeAndLoadedNextTime)
{
    adapter.PlugServo(851);
    ASSERT_TRUE(adapter.SetMemoryFile(path, error)) << error;
    EXPECT_FALSE(std::filesystem::exists(path)) << "nothing changed yet";

    // Count 0x18 = 24 writes 5A 5B and then 22 zeros, as the report's unused bytes are 0. The
    // expected image below rebuilds that from the 43-byte factory block.
    EXPECT_EQ(Ask(Parse("CB 00 00 18 5A 5B"), 1), "01");
    auto image = SimulatedServo::FactoryBlock(851);
    image[0] = 0x5A;
    image[1] = 0x5B;
    std::fill(image.begin() + 2, image.begin() + 24, 0);
    EXPECT_EQ(FileBytes(), image);
    EXPECT_EQ(adapter.MemoryFileError(), "");

    // Another run starts from the file, loaded when the servo is plugged in after the option.
    SimulatedAdapter next(clock);
    ASSERT_TRUE(next.SetMemoryFile(path, error)) << error;
    EXPECT_EQ(next.PlugServo(851).Block(), image);
}

TEST_F(SimulatedMemoryFileTest, AFileOfAnotherFamilyIsNeitherLoadedNorOverwritten)
{
    // The 438 restore writes its 35-byte image. Plugging an 850 then keeps the factory block and
    // records an error, an 850 write leaves the file at 35 bytes, and choosing the file again
    // fails with that same error. With the 438 back, an empty path turns the file off, so the file
    // keeps 0x06, the first byte of the restored block.
    adapter.PlugServo(438);
    ASSERT_TRUE(adapter.SetMemoryFile(path, error));
    EXPECT_EQ(Ask(Parse("5A 00 00 01"), 1), "01");
    ASSERT_EQ(std::filesystem::file_size(path), 35u);

    adapter.PlugServo(850);
    EXPECT_EQ(adapter.Servo()->Block(), SimulatedServo::FactoryBlock(850));
    EXPECT_EQ(adapter.MemoryFileError(), path + " does not hold a memory image of family 850 (95 bytes)");
    EXPECT_EQ(Ask(Parse("CB 00 00 01 77"), 1), "01");
    EXPECT_EQ(std::filesystem::file_size(path), 35u);

    EXPECT_FALSE(adapter.SetMemoryFile(path, error));
    EXPECT_EQ(error, adapter.MemoryFileError());

    adapter.PlugServo(438);
    EXPECT_EQ(adapter.MemoryFileError(), "") << "the file fits again";
    ASSERT_TRUE(adapter.SetMemoryFile("", error));
    EXPECT_EQ(Ask(Parse("CB 55 A9 17 A9 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01"), 1), "01");
    EXPECT_EQ(FileBytes()[0], 0x06) << "no file any more: the write stays in memory";
}

}  // namespace
}  // namespace servoprog::link
