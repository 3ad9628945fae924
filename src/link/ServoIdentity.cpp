/*
 * Turns raw servo bytes into the label texts for name, manufacture date and firmware version;
 * every function is pure and returns a new string.
 */
#include "link/ServoIdentity.h"

#include <cstdio>

namespace servoprog::link {

// nameBytes must be readable up to its first zero byte or its eighth byte, whichever comes first.
std::string ServoNameText(const std::uint8_t* nameBytes)
{
    std::string name;
    for (int i = 0; i < 8 && nameBytes[i] != 0; ++i) {
        const std::uint8_t byte = nameBytes[i];
        if (byte == '*')
            name += ' ';
        else if (byte < 0x20 || byte > 0x7E)
            name += '?';
        else
            name += static_cast<char>(byte);
    }
    return name;
}

std::string ManufactureText(int year, int month, int day)
{
    return std::to_string(year) + "/" + std::to_string(month) + "/" + std::to_string(day);
}

std::string ByteManufactureText(std::uint8_t dayByte, std::uint8_t monthByte, std::uint8_t yearByte)
{
    return ManufactureText(2000 + yearByte, static_cast<int>(monthByte), static_cast<int>(dayByte));
}

std::string PackedManufactureText(std::uint8_t high, std::uint8_t low)
{
    // Example: high 0x2A and low 0x67 pack to 0x2A67, giving year 21+2000, month 3 and day 7,
    // which reads 2021/3/7.
    const unsigned packed = static_cast<unsigned>(high) << 8 | low;
    return ManufactureText(2000 + static_cast<int>(packed >> 9), static_cast<int>((packed >> 5) & 15),
        static_cast<int>(packed & 31));
}

std::string HexFirmwareText(std::uint8_t a, std::uint8_t b, std::uint8_t c)
{
    char text[16];
    std::snprintf(text, sizeof text, "V%.2X%.2X%.2X", a, b, c);
    return text;
}

std::string DecimalFirmwareText(std::uint8_t major, std::uint8_t minor)
{
    char text[16];
    // Each byte is promoted to int, so %.2d pads single digits: major 1, minor 2 gives V0102.
    std::snprintf(text, sizeof text, "V%.2d%.2d", major, minor);
    return text;
}

}  // namespace servoprog::link
