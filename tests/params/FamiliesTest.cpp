/*
 * Checks the family table that FindFamily searches by family number: each family's code byte, read
 * and write places and lengths, and editor page. It also checks the 438 write frame and the byte
 * order of single fields within a block.
 */
#include "params/Families.h"

#include <gtest/gtest.h>

#include <array>

#include "BlockBytes.h"

namespace servoprog::params {
namespace {

using testing::Hex;

// 851 reads 43 bytes but writes 24, and 438 reads 22 bytes at 0x55A7 but writes 23 at 0x55A9;
// numbers not in the table give null.
TEST(Families, TableGivesPlaceAndPagePerCode)
{
    const struct {
        int family;
        int code;
        std::uint16_t readAddress;
        std::size_t readLength, writeLength;
        bool editor;
    } cases[] = {
        {850, 3, 0, 95, 95, true},   {851, 51, 0, 43, 24, true},         {855, 4, 0, 95, 95, true},
        {438, 165, 0x55A7, 22, 23, true}, {760, 2, 0, 95, 95, false},
    };
    for (const auto& c : cases) {
        const FamilyInfo* info = FindFamily(c.family);
        ASSERT_NE(info, nullptr) << c.family;
        EXPECT_EQ(info->codeByte, c.code);
        EXPECT_EQ(info->readAddress, c.readAddress);
        EXPECT_EQ(info->readLength, c.readLength);
        EXPECT_EQ(info->writeLength, c.writeLength);
        EXPECT_EQ(info->hasEditor, c.editor);
    }
    EXPECT_EQ(FindFamily(855)->page, EditorPage::Reduced);
    EXPECT_EQ(FindFamily(438)->writeAddress, 0x55A9);
    EXPECT_FALSE(FindFamily(760)->page.has_value());
    EXPECT_EQ(FindFamily(0), nullptr);
    EXPECT_EQ(FindFamily(999), nullptr);
}

TEST(Families, WriteFrame438)
{
    std::array<std::uint8_t, 23> block{};
    for (std::size_t i = 0; i < 22; ++i)
        block[i] = static_cast<std::uint8_t>(i + 1);
    // The 22 data bytes move one place on, 0xA9 leads the frame and 0xE7 fills the 23rd byte.
    BuildWriteFrame438(block);
    const auto expected = Hex("A9 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 15 E7");
    EXPECT_EQ(std::vector<std::uint8_t>(block.begin(), block.end()), expected);
}

// PulseMax is stored high byte first at offset 0 (15312 is 3B D0), while the 851 neutral is stored
// low byte first at 22. ReadField gives an unsigned value, so the cast is what restores -10.
TEST(Families, FieldsReadAndWriteInTheirByteOrder)
{
    std::array<std::uint8_t, 95> block{};
    WriteField(block.data(), layout850::PulseMax, 15312);
    WriteField(block.data(), layout851::Neutral, -10);
    EXPECT_EQ(Hex("3B D0"), std::vector<std::uint8_t>(block.begin(), block.begin() + 2));
    EXPECT_EQ(Hex("F6 FF"), std::vector<std::uint8_t>(block.begin() + 22, block.begin() + 24));
    EXPECT_EQ(ReadField(block.data(), layout850::PulseMax), 15312u);
    EXPECT_EQ(static_cast<std::int16_t>(ReadField(block.data(), layout851::Neutral)), -10);
}

}  // namespace
}  // namespace servoprog::params
