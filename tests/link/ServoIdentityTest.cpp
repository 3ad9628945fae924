/*
 * Checks the helpers that turn servo bytes into the name, manufacture date and firmware texts
 * shown as labels.
 */
#include <gtest/gtest.h>

#include <array>

#include "link/ServoIdentity.h"

namespace servoprog::link {
namespace {

TEST(ServoIdentityTest, NameEndsAtZeroOrAfterEightBytesWithStarsAsBlanks)
{
    struct Case {
        std::array<std::uint8_t, 9> bytes;
        const char* name;
    };
    // The name stops at a zero byte or after eight bytes, so the ninth byte never shows. A star
    // becomes a blank, and bytes such as 0x0A, 0xFF and 0x7F each become "?".
    const Case cases[] = {
        {{0x41, 0x42, 0x2A, 0x43, 0x00, 0x44, 0x45, 0x46, 0x47}, "AB C"},
        {{0x44, 0x53, 0x38, 0x35, 0x30, 0x2D, 0x31, 0x32, 0x33}, "DS850-12"},
        {{0x00, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48}, ""},
        {{0x41, 0x0A, 0xFF, 0x7F, 0x42, 0x00, 0x00, 0x00, 0x00}, "A???B"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ServoNameText(c.bytes.data()), c.name);
}

TEST(ServoIdentityTest, DatesAndFirmwareTexts)
{
    EXPECT_EQ(ByteManufactureText(7, 3, 21), "2021/3/7");
    EXPECT_EQ(ByteManufactureText(31, 12, 255), "2255/12/31");
    EXPECT_EQ(PackedManufactureText(0x2E, 0xB4), "2023/5/20");
    EXPECT_EQ(PackedManufactureText(0xFF, 0xFF), "2127/15/31");
    EXPECT_EQ(HexFirmwareText(0x01, 0x13, 0x05), "V011305");
    EXPECT_EQ(HexFirmwareText(0xAB, 0x00, 0xFF), "VAB00FF");
    EXPECT_EQ(DecimalFirmwareText(1, 2), "V0102");
    EXPECT_EQ(DecimalFirmwareText(123, 45), "V12345");
}

}  // namespace
}  // namespace servoprog::link
