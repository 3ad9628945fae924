#pragma once

#include <cstdint>
#include <string>

namespace servoprog::link {

// Texts of the servo information labels, shared by detection and the Read command.

// The 8 name bytes up to the first zero byte, each '*' shown as a blank. Bytes that are not
// printable ASCII (noise from a faulty servo) become '?', so the name is always valid text.
std::string ServoNameText(const std::uint8_t* nameBytes);
// Year, month and day without leading zeros: 2021/3/7.
std::string ManufactureText(int year, int month, int day);
// From a day, month and year-since-2000 byte.
std::string ByteManufactureText(std::uint8_t dayByte, std::uint8_t monthByte, std::uint8_t yearByte);
// The packed 16-bit date of family 438: year-2000 in bits 15..9, month in 8..5, day in 4..0.
std::string PackedManufactureText(std::uint8_t high, std::uint8_t low);
// "V" and three bytes in upper-case hexadecimal: V011305.
std::string HexFirmwareText(std::uint8_t a, std::uint8_t b, std::uint8_t c);
// "V" and two bytes in decimal, at least two digits each: V0102 (family 438).
std::string DecimalFirmwareText(std::uint8_t major, std::uint8_t minor);

}  // namespace servoprog::link
