/*
 * Checks the parameter encoders. Each test sets controls on an EditorModel through its Set calls.
 * CollectParams, or CollectParams850 directly, then writes those controls into a byte block that
 * starts filled with a marker such as 0xA5. The test compares the result byte by byte, so bytes
 * still holding the marker show what the encoder left as it came. The fixture keeps one editor
 * whose family callback reads the fixture's family field, so Collect sets that field before each
 * encode. Some cases decode the written block again with ShowParams850.
 */
#include "params/ParamCodec.h"

#include <gtest/gtest.h>

#include "BlockBytes.h"

namespace servoprog::params {
namespace {

using C = ControlId;
using testing::Block;
using testing::Hex;
using testing::Slice;

class Encode : public ::testing::Test {
protected:
    int family = 850;
    // The lambda reads the family field when the model calls it, so assigning family later changes
    // the family the model sees.
    EditorModel editor{[this] { return family; }};
    ShellState shell;

    // Takes the block by value, makes code the family the editor sees, encodes into the copy and
    // returns it; a false result from CollectParams is recorded as a failure, but the block is
    // still returned.
    std::vector<std::uint8_t> Collect(int code, std::vector<std::uint8_t> block)
    {
        family = code;
        EXPECT_TRUE(CollectParams(code, editor, block));
        return block;
    }
};

TEST_F(Encode, Family850WholeBlock)
{
    editor.SetItemIndex(C::cbbsoftstart, 4);
    editor.SetChecked(C::ckInv, true);
    editor.SetChecked(C::ckOLpro, true);
    editor.SetItemIndex(C::cbbLostPPM, 1);
    editor.SetPosition(C::rztrNeutral, -3);
    // Bytes still 0xA5 here were left as they came; bytes 4 and 5 both hold 0x15, byte 6 holds the
    // neutral as 0x80 - 3 = 0x7D, and byte 7 holds 0x05 for soft start index 4.
    const auto block = Collect(850, std::vector<std::uint8_t>(95, 0xA5));
    const auto expected = Hex(
        "A5 A5 A5 A5 15 15 7D 05 00 06 00 32 20 A5 A5 50"
        " A5 64 64 64 09 01 01 01 A5 00 06 00 06 00 06 A5"
        " A5 A5 A5 A5 A5 D2 A5 00 32 00 32 00 32 A5 A5 A5"
        " A5 A5 A5 A5 A5 99 0E 66 31 49 66 A5 A5 A5 A5 A5"
        " A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5"
        " A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5");
    EXPECT_EQ(block, expected);
}

TEST_F(Encode, Family851WholeBlock)
{
    family = 851;
    editor.SetPosition(C::rztrNeutral, -10);
    editor.SetChecked(C::ckInv, true);
    editor.SetChecked(C::ckNB, true);
    editor.SetItemIndex(C::cbbLostPPM, 2);
    editor.SetItemIndex(C::cbbsoftstart, 10);
    // Neutral -10 lands at bytes 22 and 23 as F6 FF, low byte first, soft start index 10 gives
    // 0xFF at byte 10, and bytes 24 onward stay 0xA5.
    const auto block = Collect(851, std::vector<std::uint8_t>(43, 0xA5));
    const auto expected = Hex(
        "06 32 32 A5 A5 A5 64 01 15 15 FF A5 99 66 49 13"
        " 40 88 A5 A5 7D A5 F6 FF A5 A5 A5 A5 A5 A5 A5 A5"
        " A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5");
    EXPECT_EQ(block, expected);
}

TEST_F(Encode, Family438WholeBlock)
{
    family = 438;
    editor.SetPosition(C::rztrAngle, 200);
    editor.SetPosition(C::rztrNeutral, -14);
    editor.SetChecked(C::ckNB, true);
    editor.SetItemIndex(C::cbbLostPPM, 1);
    const auto block = Collect(438, std::vector<std::uint8_t>(22, 0xA5));
    // Angle 200 appears twice as C8 at bytes 8 and 9, and neutral -14 appears as E2 21 at bytes 4
    // and 5 (see Family438Neutral).
    EXPECT_EQ(block, Hex("06 32 1C A5 E2 21 64 01 C8 C8 00 A5 99 13 66 40 49 88 A5 A5 B4 A5"));
}

TEST_F(Encode, Family855WholeBlock)
{
    editor.SetChecked(C::ck1, true);
    editor.SetPosition(C::rztr3, 200);
    auto expected = std::vector<std::uint8_t>(95, 0xA5);
    // 0xA5 has bit 0x02 clear; ck1 sets it, and because that bit changed its companion 0x01 flips
    // off, so 0xA5 becomes 0xA7 and then 0xA6. Byte 18 takes rztr3's 200.
    expected[18] = 0xC8;
    expected[37] = 0xA6;
    expected[54] = 0x3C;
    EXPECT_EQ(Collect(855, std::vector<std::uint8_t>(95, 0xA5)), expected);
}

// Bytes 0 to 3 hold PulseMax and PulseMin and byte 37 the mode flags. Each case starts from one
// pulse pair and flag byte, then checks what the encoder leaves for the chosen Narrow Band and SSR
// boxes.
TEST_F(Encode, Family850PulseLimits)
{
    const struct {
        const char* what;
        bool nb, ssr;
        const char* before;  // PulseMax, PulseMin, and ModeFlags
        std::uint8_t flagsBefore;
        const char* after;
        std::uint8_t flagsAfter;
    } cases[] = {
        {"standard after narrow band limits", false, false, "19 1F 0A C4", 0x00, "3B D0 0B F6", 0x10},
        {"standard keeps 900 to 2100 us", false, false, "32 3E 15 88", 0x00, "32 3E 15 88", 0x10},
        {"narrow band over SSR flags", true, false, "0B 3E 03 1C", 0x04, "19 1F 0A C4", 0x18},
        {"SSR over narrow band flags", false, true, "19 1F 0A C4", 0x08, "0B 3E 03 1C", 0x14},
    };
    for (const auto& c : cases) {
        // A fresh model for each case, so no box set in an earlier case carries into the next.
        EditorModel fresh([] { return 850; });
        fresh.SetChecked(C::ckNB, c.nb);
        fresh.SetChecked(C::ckSSR, c.ssr);
        auto block = Block(95, {{37, c.flagsBefore}});
        const auto before = Hex(c.before);
        // The pulse bytes go over the start of the block after Block has placed the flag byte at
        // 37.
        std::copy(before.begin(), before.end(), block.begin());
        CollectParams850(fresh, block.data());
        EXPECT_EQ(Slice(block, 0, 4), Hex(c.after)) << c.what;
        EXPECT_EQ(block[37], c.flagsAfter) << c.what;

        // For an SSR case, decoding the written block must tick SSR and clear Narrow Band again.
        if (c.ssr) {
            ShellState shell;
            EditorModel shown([] { return 850; });
            ShowParams850(shown, shell, block.data());
            EXPECT_TRUE(shown.Checked(C::ckSSR));
            EXPECT_FALSE(shown.Checked(C::ckNB));
        }
    }
}

// Bit 0x02 of byte 37 follows the reverse box, and bit 0x01 flips only when 0x02 changes. With the
// box off, 0x02 is cleared and 0x01 flips on. 0xFC already has 0x02 clear, so nothing flips. With
// ck1 on, 0xFE keeps 0x02 and its 0x01 stays clear.
TEST_F(Encode, ReverseRuleInvertsTheCompanionBitOnlyOnAChange)
{
    EXPECT_EQ(Collect(850, Block(95, {{37, 0x02}}))[37], 0x11);
    EXPECT_EQ(Collect(855, Block(95, {{37, 0x02}}))[37], 0x01);
    EXPECT_EQ(Collect(855, Block(95, {{37, 0xFC}}))[37], 0xFC);
    editor.SetChecked(C::ck1, true);
    EXPECT_EQ(Collect(855, Block(95, {{37, 0xFE}}))[37], 0xFE);
}

// With overload protection off, the flag byte loses 0x80 and carries 0x10, as every 850 result in
// this file does, yet bytes 53 to 58 keep the levels they held.
TEST_F(Encode, Family850OverloadOffKeepsTheLevelBytes)
{
    editor.SetChecked(C::ckOLpro, false);
    const auto block = Collect(850, Block(95, {{37, 0x80}, {53, 1}, {54, 2}, {55, 3}, {56, 4}, {57, 5}, {58, 6}}));
    EXPECT_EQ(block[37], 0x10);
    EXPECT_EQ(Slice(block, 53, 6), Hex("01 02 03 04 05 06"));
}

// The rows fit byte 20 = min + 8 capped at 255, byte 21 = min, byte 22 = min - 4 and byte 23 = min
// - 8, each at least 1. For example, min 10 gives 18, 10, 6, 2 and min 8 gives 16, 8, 4, 1.
TEST_F(Encode, Family850ParameterSets)
{
    const struct {
        double minPower;
        const char* bytes20to23;
    } cases[] = {{1, "09 01 01 01"}, {10, "12 0A 06 02"}, {4, "0C 04 01 01"}, {5, "0D 05 01 01"},
                 {8, "10 08 04 01"}, {9, "11 09 05 01"}, {255, "FF FF FB F7"}};
    for (const auto& c : cases) {
        editor.SetValue(C::tb_min, c.minPower);
        EXPECT_EQ(Slice(Collect(850, Block(95)), 20, 4), Hex(c.bytes20to23)) << c.minPower;
    }
    // SysAmp 300 is written as 00 FF and damping 600 as 02 58, high byte first, each at four
    // offsets.
    editor.SetValue(C::tb_samp, 300);
    editor.SetPosition(C::rztrDamping, 600);
    const auto block = Collect(850, Block(95));
    for (std::size_t offset : {8u, 25u, 27u, 29u})
        EXPECT_EQ(Slice(block, offset, 2), Hex("00 FF")) << offset;
    for (std::size_t offset : {10u, 39u, 41u, 43u})
        EXPECT_EQ(Slice(block, offset, 2), Hex("02 58")) << offset;
    // These bytes come from controls the test never set.
    EXPECT_EQ(block[15], 80);
    EXPECT_EQ(block[17], 100);
    EXPECT_EQ(block[18], 100);
    EXPECT_EQ(block[19], 100);
}

// The rows fit sensitivity byte = (position + 1) × 16 and neutral byte = 128 + position; the 0x25
// preset at byte 12 does not survive, so the whole byte is rewritten.
TEST_F(Encode, Family850NeutralAndSensitivity)
{
    const struct {
        ControlId control;
        int position;
        std::size_t offset;
        std::uint8_t byte;
    } cases[] = {
        {C::rztrSensi, 0, 12, 0x10}, {C::rztrSensi, 3, 12, 0x40}, {C::rztrSensi, 1, 12, 0x20},
        {C::rztrNeutral, -1, 6, 0x7F}, {C::rztrNeutral, 127, 6, 0xFF}, {C::rztrNeutral, -127, 6, 0x01},
    };
    for (const auto& c : cases) {
        editor.SetPosition(c.control, c.position);
        EXPECT_EQ(Collect(850, Block(95, {{12, 0x25}}))[c.offset], c.byte) << ControlName(c.control) << c.position;
    }
}

// Both neutral bytes move with the position from F0 2F at zero: -14 gives 0xF0 - 14 = 0xE2 and
// 0x2F - 14 = 0x21.
TEST_F(Encode, Family438Neutral)
{
    const struct {
        int neutral;
        const char* bytes;
    } cases[] = {{-14, "E2 21"}, {0, "F0 2F"}, {14, "FE 3D"}};
    for (const auto& c : cases) {
        editor.SetPosition(C::rztrNeutral, c.neutral);
        EXPECT_EQ(Slice(Collect(438, Block(22)), 4, 2), Hex(c.bytes)) << c.neutral;
    }
}

// Soft start index 0 gives 1 (index 4 gave 5 above), index 10 gives 0xFF and no choice (-1) gives
// 0, at the family's own offset in all three families.
TEST_F(Encode, SoftStartAndLostSignal)
{
    const struct {
        int index;
        std::uint8_t byte;
    } levels[] = {{10, 0xFF}, {0, 0x01}, {-1, 0x00}};
    for (const auto& c : levels) {
        editor.SetItemIndex(C::cbbsoftstart, c.index);
        EXPECT_EQ(Collect(850, Block(95))[7], c.byte);
        EXPECT_EQ(Collect(851, Block(43))[10], c.byte);
        EXPECT_EQ(Collect(438, Block(22))[10], c.byte);
    }

    const struct {
        int index;
        std::uint8_t flags850, flags851, flags438;
    } lost[] = {{0, 0x10, 0x00, 0x00}, {1, 0x50, 0x40, 0x20}, {2, 0x70, 0x48, 0x00}};
    // The lost-signal choice sets bits 0x40 and 0x20 of the 850 flag byte, where both start
    // preset, and bits 0x48 of the 851 flag byte; the 438 byte keeps 0x20 only for choice 1.
    for (const auto& c : lost) {
        editor.SetItemIndex(C::cbbLostPPM, c.index);
        EXPECT_EQ(Collect(850, Block(95, {{37, 0x60}}))[37], c.flags850) << c.index;
        EXPECT_EQ(Collect(851, Block(43, {{20, 0x48}}))[20] & 0x48, c.flags851) << c.index;
        EXPECT_EQ(Collect(438, Block(22, {{20, 0x20}}))[20], c.flags438) << c.index;
    }
}

// For 850 the bytes fit percent × 2.55 and seconds / 0.102 with the fraction dropped: 60.5 % gives
// 154 (0x9A), 29 % gives 73 (0x49), 1.5 s gives 14 (0x0E) and 0.2 s gives 1. Families 851 and 438
// use other orders and other time bytes for the same values.
TEST_F(Encode, OverloadLevelsGoToEachFamilysBytes)
{
    editor.SetValue(C::edtL1PWM, 60.5);
    editor.SetValue(C::edtL2PWM, 29.0);
    editor.SetValue(C::edtL3PWM, 100.0);
    editor.SetValue(C::edtL1Time, 1.5);
    editor.SetValue(C::edtL2Time, 0.2);
    editor.SetValue(C::edtL3Time, 19.6);
    editor.SetChecked(C::ckOLpro, true);
    EXPECT_EQ(Slice(Collect(850, Block(95)), 53, 6), Hex("9A 0E 49 01 FF C0"));  // 19.6 s is 192 units of 0.102 s
    EXPECT_EQ(Slice(Collect(851, Block(43)), 12, 6), Hex("9A 49 FF 13 02 FE"));
    EXPECT_EQ(Slice(Collect(438, Block(22)), 12, 6), Hex("9A 13 49 02 FF FE"));
}

}  // namespace
}  // namespace servoprog::params
