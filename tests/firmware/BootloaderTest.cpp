/*
 * Tests how bootloader payloads are built and framed, and how Bootloader sends them through a
 * link::Transport. Payload builders fill unused bytes from a RandomSource, each value taken modulo
 * 255, and MaskFrom and Masked XOR payloads byte by byte. A fixture connects a virtual clock, a
 * simulated adapter with a servo plugged in, a SimulatedBootloader attached to that servo and a
 * Bootloader on top, then reads the frames the adapter received. The simulated bootloader refuses
 * mask agreement and writes that come before the version query.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>

#include "../link/LinkTestSupport.h"
#include "core/Clock.h"
#include "firmware/Bootloader.h"
#include "link/sim/SimulatedAdapter.h"
#include "link/sim/SimulatedBootloader.h"
#include "link/Transport.h"

namespace servoprog::firmware {
namespace {

using link::Report;
using link::SimulatedAdapter;
using link::SimulatedBootloader;
using link::testing::Hex;
using Fault = SimulatedAdapter::Fault;

// Hands out the given numbers in turn, then counts on from the last.
RandomSource Sequence(std::deque<std::uint32_t> numbers)
{
    // The lambda owns its list and counter, and next becomes the last number handed out plus one,
    // so Sequence({5}) yields 5, 6, 7 and Sequence({}) yields 0, 1, 2.
    return [numbers = std::move(numbers), next = std::uint32_t{0}]() mutable {
        if (numbers.empty())
            return next++;
        next = numbers.front() + 1;
        const std::uint32_t number = numbers.front();
        numbers.pop_front();
        return number;
    };
}

// Filler drawn from this is FE 00 01 00 EB 07 2D FE 00 01 0C 0D ...: each value modulo 255.
RandomSource KnownFiller()
{
    // Worked values: 1000 % 255 = 235 (EB), 300 % 255 = 45 (2D) and 0xFFFFFFFF % 255 = 0; after 12
    // the source counts on, giving 0D, 0E and so on.
    return Sequence({254, 255, 256, 0xFFFFFFFF, 1000, 7, 300, 509, 510, 511, 12});
}

Payload PayloadOf(std::initializer_list<std::uint8_t> bytes)
{
    Payload payload{};
    std::copy(bytes.begin(), bytes.end(), payload.begin());
    return payload;
}

// The checksum is stored apart from the bytes, so tests can show that DataPayload leaves it out.
DataRecord Record(std::initializer_list<std::uint8_t> sent, std::uint8_t checksum)
{
    DataRecord record;
    std::copy(sent.begin(), sent.end(), record.bytes.begin());
    record.checksum = checksum;
    return record;
}

// Fills an exit payload after its three pattern bytes: 3 + 19 = 22.
const std::string kZeros19 = "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00";

TEST(BootPayloadTest, PayloadsCarryTheirHeadAndFreshFillerModulo255)
{
    struct Case {
        const char* description;
        std::function<Payload(RandomSource&)> build;
        std::string bytes;
    };
    // In the 16-byte record, 1 + 4 + 16 = 21 bytes come before the filler, so byte 21 gets the
    // first filler value FE instead of the checksum 0x89.
    const Case cases[] = {
        {"erase: 0A, the two parameters, filler from byte 3",
            [](RandomSource& random) { return ErasePayload({0x02, 0x04}, random); },
            "0A 02 04 FE 00 01 00 EB 07 2D FE 00 01 0C 0D 0E 0F 10 11 12 13 14"},
        {"data of 4 bytes: ':', LL, address, type, data, filler from byte 9; no checksum",
            [](RandomSource& random) {
                return DataPayload(Record({0x04, 0x00, 0x10, 0x00, 0x11, 0x22, 0x33, 0x44}, 0x42), random);
            },
            "3A 04 00 10 00 11 22 33 44 FE 00 01 00 EB 07 2D FE 00 01 0C 0D 0E"},
        {"data of 16 bytes: one filler byte where the checksum would be",
            [](RandomSource& random) {
                return DataPayload(Record({0x10, 0xFF, 0xF0, 0x00, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
                                       0x89),
                    random);
            },
            "3A 10 FF F0 00 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F FE"},
        {"mask agreement: 22 filler bytes",
            [](RandomSource& random) { return RandomPayload(random); },
            "FE 00 01 00 EB 07 2D FE 00 01 0C 0D 0E 0F 10 11 12 13 14 15 16 17"},
        {"exit: the pattern, then zeros", [](RandomSource&) { return ExitPayload({}); },
            "55 AA 0F " + kZeros19},
    };
    for (const Case& c : cases) {
        RandomSource random = KnownFiller();
        EXPECT_EQ(Hex(c.build(random), 22), c.bytes) << c.description;
    }
}

TEST(BootPayloadTest, EveryPayloadDrawsItsOwnFiller)
{
    RandomSource random = Sequence({});
    const Payload first = ErasePayload({0, 0}, random);
    const Payload second = ErasePayload({0, 0}, random);
    // An erase payload draws 19 filler values for bytes 3 to 21, so when counting from 0 the
    // second payload's filler starts at 19, which is 0x13.
    EXPECT_EQ(Hex(first, 6), "0A 00 00 00 01 02");
    EXPECT_EQ(Hex(second, 6), "0A 00 00 13 14 15");
}

TEST(BootPayloadTest, MaskIsTheXorOfSentAndReplyAndMasksEveryByte)
{
    const Payload sent = PayloadOf({0x00, 0x0B, 0x16, 0x21, 0x2C, 0x37, 0x42, 0x4D, 0x58, 0x63, 0x6E, 0x79, 0x84, 0x8F,
        0x9A, 0xA5, 0xB0, 0xBB, 0xC6, 0xD1, 0xDC, 0xE7});
    const Payload reply = PayloadOf({0xF0, 0xED, 0xEA, 0xE7, 0xE4, 0xE1, 0xDE, 0xDB, 0xD8, 0xD5, 0xD2, 0xCF, 0xCC, 0xC9,
        0xC6, 0xC3, 0xC0, 0xBD, 0xBA, 0xB7, 0xB4, 0xB1});
    // Byte by byte: 00 ^ F0 = F0 and 0B ^ ED = E6.
    EXPECT_EQ(Hex(MaskFrom(sent, reply), 22), "F0 E6 FC C6 C8 D6 9C 96 80 B6 BC B6 48 46 5C 66 70 06 7C 66 68 56");

    const Payload mask = PayloadOf({0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x8D,
        0x8E, 0x8F, 0x90, 0x91, 0x92, 0x93, 0x94, 0x95});
    RandomSource random = KnownFiller();
    const Payload data = DataPayload(Record({0x04, 0x00, 0x10, 0x00, 0x11, 0x22, 0x33, 0x44}, 0x42), random);
    // Every byte is masked, the ':' head included: 3A ^ 80 = BA and 04 ^ 81 = 85.
    EXPECT_EQ(Hex(Masked(data, mask), 22), "BA 85 82 93 84 94 A4 B4 CC 77 8A 8A 8C 66 89 A2 6E 91 93 9F 99 9B");
}

// Frames over a simulated adapter with a servo whose bootloader answers.
class BootloaderTest : public ::testing::Test {
protected:
    BootloaderTest()
    {
        bootloader = SimulatedBootloader::Attach(adapter.PlugServo(850));
        state.HidDevice = adapter.Claim(link::kAdapterVendorId, link::kAdapterProductId).device;
        state.AdapterReady = true;
    }
    const Report& LastRequest() const { return adapter.Exchanges().back().request; }
    // Bytes from..from+count of the last request.
    std::string Sent(std::size_t from, std::size_t count) const { return Hex(LastRequest().data() + from, count); }
    bool RestIsZero(std::size_t from) const
    {
        return std::all_of(LastRequest().begin() + static_cast<std::ptrdiff_t>(from), LastRequest().end(),
            [](std::uint8_t byte) { return byte == 0; });
    }

    // Members are built in declaration order and later ones take references to earlier ones, so
    // clock must come before adapter and transport, and state, transport and settings must come
    // before boot.
    VirtualClock clock;
    SimulatedAdapter adapter{clock};
    link::LinkState state;
    link::Transport transport{state, clock};
    link::BootSettings settings;
    Bootloader boot{transport, state, settings};
    std::shared_ptr<SimulatedBootloader> bootloader;
};

TEST_F(BootloaderTest, QueryFrameCarriesThePatternAndTheReplyWaitsFiveMilliseconds)
{
    // The 0xEE fill shows that the query frame zeroes everything past its seven bytes.
    transport.OutReport.fill(0xEE);
    std::array<std::uint8_t, 6> reply{};
    ASSERT_TRUE(boot.QueryVersion(clock, reply));
    // The frame is 04, command 0x80, a length of 4 and then the four pattern bytes.
    EXPECT_EQ(Sent(0, 7), "04 80 04 5A A5 3C C3");
    EXPECT_TRUE(RestIsZero(7));
    EXPECT_EQ(Hex(reply, 6), "56 31 2E 32 10 01");
    EXPECT_EQ(clock.NowMs(), 5);
    EXPECT_TRUE(bootloader->Active());
}

TEST_F(BootloaderTest, ExitFrameCarriesThePatternUnmaskedAndItsReplyIsRead)
{
    std::array<std::uint8_t, 6> reply{};
    ASSERT_TRUE(boot.QueryVersion(clock, reply));
    boot.LeaveBootloader();
    // Command 0x83 with length 0x16, which is 22, and the exit payload sent as built, with no
    // mask.
    EXPECT_EQ(Sent(0, 25), "04 83 16 55 AA 0F " + kZeros19);
    EXPECT_TRUE(RestIsZero(25));
    EXPECT_EQ(bootloader->Leaves(), 1);
    EXPECT_FALSE(bootloader->Active());
    EXPECT_EQ(adapter.ExchangeCount(), 2);
}

TEST_F(BootloaderTest, WriteReportCopiesCountBytesExceptForTheQueryForm)
{
    struct Case {
        const char* description;
        std::size_t count;
        const char* frame;
    };
    // Only count 5 is treated apart: its first payload byte is dropped and the length byte says 4.
    const Case cases[] = {
        {"count 5 skips the first byte and sends 4", 5, "04 81 04 02 03 04 05"},
        {"count 4", 4, "04 81 04 01 02 03 04"},
        {"count 6", 6, "04 81 06 01 02 03 04 05 06"},
        {"count 1", 1, "04 81 01 01"},
    };
    const std::uint8_t payload[] = {1, 2, 3, 4, 5, 6};
    for (const Case& c : cases) {
        EXPECT_TRUE(boot.BootWriteReport(0x81, payload, c.count)) << c.description;
        const std::string frame = c.frame;
        // Each byte takes three characters except the last, so "04 81 01 01" has 11 characters and
        // (11 + 1) / 3 = 4 bytes.
        const std::size_t length = (frame.size() + 1) / 3;
        EXPECT_EQ(Sent(0, length), frame) << c.description;
        EXPECT_TRUE(RestIsZero(length)) << c.description;
    }
}

TEST_F(BootloaderTest, ReadReportNeedsAcknowledgeAndStatusZero)
{
    struct Case {
        const char* description;
        std::function<Report()> answer;
        std::optional<Fault> fault;
        std::size_t result;
    };
    // The acknowledge goes in byte 1, the status in byte 2 and the two returned data bytes in
    // bytes 5 and 6.
    auto answer = [](std::uint8_t acknowledge, std::uint8_t status) {
        return [=] {
            Report report{};
            report[1] = acknowledge;
            report[2] = status;
            report[3] = 0x77;  // not examined
            report[5] = 0xA1;
            report[6] = 0xB2;
            return report;
        };
    };
    const Case cases[] = {
        {"acknowledged, status 0", answer(1, 0), std::nullopt, 2},
        {"any non-zero acknowledge", answer(0x80, 0), std::nullopt, 2},
        {"acknowledge 0", answer(0, 0), std::nullopt, 0},
        {"a status", answer(1, 4), std::nullopt, 0},
        {"the read fails", answer(1, 0), Fault::ReadFails, 0},
        {"the answer comes too late", answer(1, 0), Fault::ReadTimesOut, 0},
    };
    for (const Case& c : cases) {
        adapter.Servo()->SetHandler(0x81, [&](const Report&) { return c.answer(); });
        if (c.fault)
            adapter.InjectFault(*c.fault);
        std::array<std::uint8_t, 2> buffer{0xCC, 0xCC};
        ASSERT_TRUE(boot.BootWriteReport(0x81, buffer.data(), 2)) << c.description;
        EXPECT_EQ(boot.BootReadReport(buffer.data(), 2), c.result) << c.description;
        // Only a success copies bytes 5 and 6 of the answer; on any failure the buffer keeps its
        // 0xCC bytes.
        EXPECT_EQ(Hex(buffer, 2), c.result ? "A1 B2" : "CC CC") << c.description;
    }
}

TEST_F(BootloaderTest, NothingIsSentOrReadWhileNoAdapterIsReady)
{
    // While no adapter is ready, every call fails without an exchange, and WritePayload clears its
    // reply to 0.
    state.AdapterReady = false;
    std::uint8_t byte = 0x11;
    EXPECT_FALSE(boot.BootWriteReport(0x80, &byte, 1));
    EXPECT_EQ(boot.BootReadReport(&byte, 1), 0u);
    boot.LeaveBootloader();
    std::uint8_t reply = 0x99;
    EXPECT_FALSE(boot.WritePayload(Payload{}, reply));
    EXPECT_EQ(reply, 0);
    EXPECT_EQ(adapter.ExchangeCount(), 0);
}

TEST_F(BootloaderTest, ShortAdapterFrameSetsThreeBytesAndGoesOutEvenWhenNotReady)
{
    state.AdapterReady = false;
    // The 0x5C fill shows that only three bytes are written: 04, command 0x90 and the selector.
    transport.OutReport.fill(0x5C);
    boot.SendAdapterSelector(Bootloader::kSelectorBefore);
    EXPECT_EQ(Sent(0, 6), "04 90 00 5C 5C 5C");
    EXPECT_EQ(adapter.Configuration()[0], 0x00);
    boot.SendAdapterSelector(Bootloader::kSelectorAfter);
    EXPECT_EQ(Sent(0, 4), "04 90 13 5C");
    EXPECT_EQ(adapter.Configuration()[0], 0x13);
    EXPECT_EQ(adapter.ExchangeCount(), 2);
}

TEST_F(BootloaderTest, SimulatedBootloaderProgramsUnmaskedRecordsAndAnswersTheirChecksum)
{
    std::array<std::uint8_t, 6> version{};
    // The query goes first, because the simulated bootloader refuses anything before it.
    ASSERT_TRUE(boot.QueryVersion(clock, version));
    RandomSource random = KnownFiller();
    const Payload sent = RandomPayload(random);
    Payload reply{};
    // The mask worked out here from sent and reply must equal the one the simulated bootloader
    // holds.
    ASSERT_TRUE(boot.ExchangeMaskBytes(sent, reply));
    const Payload mask = MaskFrom(sent, reply);
    EXPECT_EQ(mask, bootloader->Mask());

    std::uint8_t answer = 0;
    // Bytes 01 10 of the record are the address, so the four data bytes land at 0x0110 to 0x0113,
    // and the answer is the record's checksum 0x41.
    const DataRecord record = Record({0x04, 0x01, 0x10, 0x00, 0x11, 0x22, 0x33, 0x44}, 0x41);
    ASSERT_TRUE(boot.WritePayload(Masked(DataPayload(record, random), mask), answer));
    EXPECT_EQ(answer, 0x41);
    EXPECT_EQ(bootloader->Flash(), (std::map<std::uint16_t, std::uint8_t>{
                                       {0x0110, 0x11}, {0x0111, 0x22}, {0x0112, 0x33}, {0x0113, 0x44}}));

    // Erase answers 0x55; first parameter 0 leaves the four bytes in place, while first parameter
    // 1 clears them.
    ASSERT_TRUE(boot.WritePayload(Masked(ErasePayload({0x00, 0x01}, random), mask), answer));
    EXPECT_EQ(answer, 0x55);
    EXPECT_EQ(bootloader->Flash().size(), 4u) << "page 0 holds none of them";
    ASSERT_TRUE(boot.WritePayload(Masked(ErasePayload({0x01, 0x01}, random), mask), answer));
    EXPECT_TRUE(bootloader->Flash().empty());
    using Erase = std::pair<std::uint8_t, std::uint8_t>;
    EXPECT_EQ(bootloader->EraseRequests(), (std::vector<Erase>{{0x00, 0x01}, {0x01, 0x01}}));
}

TEST_F(BootloaderTest, SimulatedBootloaderRefusesWhatItDoesNotExpect)
{
    struct Case {
        const char* description;
        std::function<bool()> exchange;
    };
    std::array<std::uint8_t, 6> version{};
    std::uint8_t answer = 0;
    const Case cases[] = {
        {"mask agreement before the query",
            [&] {
                Payload reply{};
                return boot.ExchangeMaskBytes(Payload{}, reply);
            }},
        {"a write before the query", [&] { return boot.WritePayload(Payload{}, answer); }},
        {"a wrong query pattern",
            [&] {
                link::BootSettings other;
                other.queryPattern = {0x5A, 0xA5, 0x3C, 0xC4};
                return Bootloader(transport, state, other).QueryVersion(clock, version);
            }},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(c.exchange()) << c.description;
        // Byte 1 of each refusing answer, its acknowledge, is 0.
        EXPECT_EQ(adapter.Exchanges().back().answer.value()[1], 0) << c.description;
    }
    // None of the three activated the bootloader or counted as a query, not even the one with the
    // wrong pattern.
    EXPECT_FALSE(bootloader->Active());
    EXPECT_EQ(bootloader->Queries(), 0);
}

}  // namespace
}  // namespace servoprog::firmware
