/*
 * Tests the transport's reads and writes of servo memory against a simulated adapter whose time
 * runs on a virtual clock, so pacing and timeouts show up as exact millisecond counts. Each test
 * gets a fixture that plugs a family 850 servo into the simulator and puts the adapter's claimed
 * HID device into the link state the transport uses. The tests inspect the request headers the
 * adapter recorded, the sleeps taken, the caller's buffer and the servo's memory. Faults are
 * injected on the adapter to cover refused, failed, late, silent and unplugged transfers.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "LinkTestSupport.h"
#include "core/Clock.h"
#include "link/LinkState.h"
#include "link/sim/SimulatedAdapter.h"
#include "link/Transport.h"

namespace servoprog::link {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::Hex;
using testing::RequestHeaders;
using Fault = SimulatedAdapter::Fault;

// Members are built in declaration order, so the clock must come before the adapter and the state
// before the transport that take them by reference. Only after that does the constructor body plug
// the servo and claim the device.
class TransportTest : public ::testing::Test {
protected:
    TransportTest()
    {
        servo = &adapter.PlugServo(850);
        state.HidDevice = adapter.Claim(kAdapterVendorId, kAdapterProductId).device;
    }

    VirtualClock clock;
    SimulatedAdapter adapter{clock};
    SimulatedServo* servo = nullptr;
    LinkState state;
    Transport transport{state, clock};
};

// Each case pairs a read range with the exact request headers it must produce. PrintTo makes gtest
// print the description instead of the raw fields.
struct ChunkCase {
    const char* description;
    std::uint16_t address;
    std::uint16_t length;
    std::vector<std::string> headers;
    friend void PrintTo(const ChunkCase& c, std::ostream* os) { *os << c.description; }
};

class TransportChunkTest : public TransportTest, public ::testing::WithParamInterface<ChunkCase> {};

TEST_P(TransportChunkTest, ReadWalksTheRangeInPacedChunks)
{
    const ChunkCase& c = GetParam();
    // The buffer is one byte longer than the read and filled with 0xEE, so the last byte catches
    // any write past the requested length.
    std::vector<std::uint8_t> buffer(c.length + 1, 0xEE);
    EXPECT_TRUE(transport.ReadServoMemory(0xCD, c.address, buffer.data(), c.length));
    EXPECT_EQ(RequestHeaders(adapter), c.headers);
    // One sleep per request and 25 ms of virtual time per request: each chunk is paced by a fixed
    // 25 ms wait before it goes out.
    EXPECT_EQ(clock.Sleeps(), static_cast<int>(c.headers.size()));
    EXPECT_EQ(clock.NowMs(), 25 * static_cast<int>(c.headers.size()));
    EXPECT_EQ(buffer[c.length], 0xEE) << "byte past the length";
}

// Chunks hold at most 59 (0x3B) bytes. For 95 bytes from 0 the headers are 59 at 0x0000 and then
// 36 (0x24) at 0x003B. From 0xFFE0, 0xFFE0 + 59 wraps past 0xFFFF to 0x001B, where the remaining
// 70 - 59 = 11 (0x0B) bytes are read.
INSTANTIATE_TEST_SUITE_P(Lengths, TransportChunkTest,
    ::testing::Values(ChunkCase{"nothing", 0, 0, {}},
        ChunkCase{"one full chunk", 0, 59, {"04 CD 00 00 3B"}},
        ChunkCase{"one byte more", 0, 60, {"04 CD 00 00 3B", "04 CD 00 3B 01"}},
        ChunkCase{"a 95-byte block", 0, 95, {"04 CD 00 00 3B", "04 CD 00 3B 24"}},
        ChunkCase{"across the top of the address space", 0xFFE0, 70, {"04 CD FF E0 3B", "04 CD 00 1B 0B"}},
        ChunkCase{"the whole address space", 0, 65535,
            [] {
                std::vector<std::string> headers;
                // 65535 bytes need 1111 chunks. The last one starts at 1110 × 59 = 65490 and
                // min(59, 65535 - 65490) gives it 45 bytes.
                for (unsigned address = 0; address < 65535; address += 59)
                    headers.push_back(Hex(std::vector<unsigned>{4, 0xCD, address >> 8, address & 0xFF,
                                              std::min(59u, 65535 - address)},
                        5));
                return headers;
            }()}),
    [](const auto& info) {
        std::string name = info.param.description;
        // Parameterised test names may only hold letters, digits and underscores, so "one full
        // chunk" becomes "one_full_chunk".
        std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
        return name;
    });

TEST_F(TransportTest, ReadHandsBackTheMemory)
{
    std::vector<std::uint8_t> buffer(95);
    ASSERT_TRUE(transport.ReadServoMemory(0xCD, 0, buffer.data(), 95));
    EXPECT_EQ(buffer, servo->Block());
    // The buffer must match the simulated servo's block byte for byte.
    EXPECT_EQ(Hex(buffer, 8), "3B D0 0B F6 64 64 80 03");
}

TEST_F(TransportTest, WriteSendsTheDataAndZerosTheRestOfTheReport)
{
    // The data runs 0x10, 0x11, and so on. The 60th byte, at offset 59, is 0x4B, so it goes alone
    // in a second chunk at address 0x3B with length 1.
    std::vector<std::uint8_t> data(60);
    std::iota(data.begin(), data.end(), 0x10);
    ASSERT_TRUE(transport.WriteServoMemory(0xCB, 0, data.data(), 60));
    ASSERT_EQ(adapter.Exchanges().size(), 2u);
    const Report& second = adapter.Exchanges()[1].request;
    EXPECT_EQ(Hex(second, 8), "04 CB 00 3B 01 4B 00 00");
    // The second report holds a 5-byte header and 1 data byte. Every byte from index 6 to the end
    // of the report must be zero rather than left over from the first chunk.
    EXPECT_TRUE(std::all_of(second.begin() + 6, second.end(), [](auto byte) { return byte == 0; }));
    EXPECT_EQ(Hex(adapter.Exchanges()[0].request, 8), "04 CB 00 00 3B 10 11 12");
    EXPECT_TRUE(std::equal(data.begin(), data.end(), servo->Block().begin()));
    EXPECT_EQ(clock.Sleeps(), 2);
}

TEST_F(TransportTest, WriteStopsAtTheFirstRefusedChunk)
{
    const std::vector<std::uint8_t> before = servo->Block();
    std::vector<std::uint8_t> data(95, 0x5A);
    // With the count 2, the refusal hits the second exchange. The first 59 bytes land, the
    // transfer stops there, and bytes 59 to 94 of the servo block keep their earlier values.
    adapter.InjectFault(Fault::Refused, 2);
    EXPECT_FALSE(transport.WriteServoMemory(0xCB, 0, data.data(), 95));
    EXPECT_EQ(adapter.Exchanges().size(), 2u);
    EXPECT_TRUE(std::all_of(servo->Block().begin(), servo->Block().begin() + 59, [](auto byte) { return byte == 0x5A; }));
    EXPECT_TRUE(std::equal(before.begin() + 59, before.end(), servo->Block().begin() + 59));
}

TEST_F(TransportTest, ReadIgnoresTheAcknowledge)
{
    std::vector<std::uint8_t> buffer(4, 0xEE);
    // The refusal makes the answer read "04 00". A read still returns true and copies the answer's
    // bytes, so the buffer comes back as zeros.
    adapter.InjectFault(Fault::Refused);
    EXPECT_TRUE(transport.ReadServoMemory(0xCD, 0, buffer.data(), 4));
    EXPECT_EQ(Hex(adapter.Exchanges()[0].answer.value(), 2), "04 00");
    EXPECT_EQ(Hex(buffer, 4), "00 00 00 00");
}

struct FailureCase {
    const char* description;
    Fault fault;
    friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.description; }
};

// Each read and write test below runs once for each of the four faults in the Faults suite.
class TransportFailureTest : public TransportTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(TransportFailureTest, FailedReadKeepsEarlierChunksAndLeavesTheRestUntouched)
{
    std::vector<std::uint8_t> buffer(95, 0xEE);
    // The fault hits the second of the two chunks a 95-byte transfer needs. The first 59 bytes
    // must hold the servo's data and the last 36 keep their 0xEE fill.
    adapter.InjectFault(GetParam().fault, 2);
    EXPECT_FALSE(transport.ReadServoMemory(0xCD, 0, buffer.data(), 95));
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 59, servo->Block().begin()));
    EXPECT_TRUE(std::all_of(buffer.begin() + 59, buffer.end(), [](auto byte) { return byte == 0xEE; }));
    EXPECT_EQ(adapter.ExchangeCount(), 2);
}

TEST_P(TransportFailureTest, FailedWriteReportsFalse)
{
    std::vector<std::uint8_t> data(95, 1);
    adapter.InjectFault(GetParam().fault, 2);
    EXPECT_FALSE(transport.WriteServoMemory(0xCB, 0, data.data(), 95));
    EXPECT_EQ(adapter.ExchangeCount(), 2);
}

INSTANTIATE_TEST_SUITE_P(Faults, TransportFailureTest,
    ::testing::Values(FailureCase{"WriteFails", Fault::WriteFails}, FailureCase{"ReadFails", Fault::ReadFails},
        FailureCase{"ReadTimesOut", Fault::ReadTimesOut}, FailureCase{"Unplug", Fault::Unplug}),
    [](const auto& info) { return std::string(info.param.description); });

// With no device, both calls return false before any exchange or pacing sleep happens.
TEST_F(TransportTest, NoDeviceMeansFalseWithoutTraffic)
{
    state.HidDevice = nullptr;
    std::uint8_t buffer[4] = {};
    EXPECT_FALSE(transport.ReadServoMemory(0xCD, 0, buffer, 4));
    EXPECT_FALSE(transport.WriteServoMemory(0xCB, 0, buffer, 4));
    EXPECT_EQ(adapter.ExchangeCount(), 0);
    EXPECT_EQ(clock.Sleeps(), 0);
}

// A read that times out costs the 25 ms pacing plus the 200 ms limit and leaves the buffer
// untouched. The next read of address 0 must get its own bytes, not the late answer to the request
// for address 64.
TEST_F(TransportTest, LateAnswerIsNotTakenForTheNextOne)
{
    transport.SetReadTimeoutMs(200);
    std::vector<std::uint8_t> name(8, 0xEE);
    adapter.InjectFault(Fault::ReadTimesOut);
    EXPECT_FALSE(transport.ReadServoMemory(0xCD, 64, name.data(), 8));
    EXPECT_EQ(clock.NowMs(), 25 + 200);
    EXPECT_EQ(Hex(name, 2), "EE EE");

    std::vector<std::uint8_t> pulse(4);
    ASSERT_TRUE(transport.ReadServoMemory(0xCD, 0, pulse.data(), 4));
    EXPECT_EQ(Hex(pulse, 4), "3B D0 0B F6");
}

TEST_F(TransportTest, SilentAdapterEndsInAFailedReadAfterTheTimeLimit)
{
    adapter.SetSilent(true);
    std::uint8_t buffer[4] = {};
    EXPECT_FALSE(transport.ReadServoMemory(0xCD, 0, buffer, 4));
    // With no answer at all, the read gives up after the pacing plus the default limit.
    EXPECT_EQ(clock.NowMs(), 25 + kDefaultReadTimeoutMs);
}

TEST_F(TransportTest, AnswerWithinTheTimeLimitIsWaitedFor)
{
    // A 40 ms latency is within the 100 ms limit, so the read succeeds at 25 + 40 = 65 ms. A 150
    // ms latency exceeds the limit and fails.
    transport.SetReadTimeoutMs(100);
    std::uint8_t buffer[4] = {};
    adapter.SetLatencyMs(40);
    EXPECT_TRUE(transport.ReadServoMemory(0xCD, 0, buffer, 4));
    EXPECT_EQ(clock.NowMs(), 25 + 40);
    adapter.SetLatencyMs(150);
    EXPECT_FALSE(transport.ReadServoMemory(0xCD, 0, buffer, 4));
}

TEST_F(TransportTest, UnpluggedAdapterFailsEveryTransfer)
{
    // Once the adapter is unplugged, both the chunked read and a bare Exchange fail without
    // reaching the adapter at all.
    adapter.UnplugAdapter();
    std::uint8_t buffer[4] = {};
    EXPECT_FALSE(transport.ReadServoMemory(0xCD, 0, buffer, 4));
    Report answer{};
    EXPECT_FALSE(transport.Exchange(Report{}, answer));
    EXPECT_EQ(adapter.ExchangeCount(), 0);
}

}  // namespace
}  // namespace servoprog::link
