#pragma once

#include <cstdio>
#include <string>

namespace servoprog::bench {

// The text of a firmware image of the given number of lines for the simulated bootloader and a
// DS850: header, one erase of the whole flash, records of 16 bytes, the end-of-file record.
inline std::string BenchImageText(std::size_t lines)
{
    std::string text = "@1001DS850\r\n$0000\r\n";
    char line[64];
    for (std::size_t i = 0; i + 3 < lines; ++i) {
        const auto address = static_cast<unsigned>(i * 16 & 0xFFFF);
        unsigned sum = 16 + (address >> 8) + (address & 0xFF);
        int at = std::snprintf(line, sizeof line, ":10%04X00", address);
        for (unsigned k = 0; k < 16; ++k) {
            const unsigned byte = (i * 7 + k * 13) & 0xFF;
            sum += byte;
            at += std::snprintf(line + at, sizeof line - static_cast<std::size_t>(at), "%02X", byte);
        }
        std::snprintf(line + at, sizeof line - static_cast<std::size_t>(at), "%02X\r\n", (0x100 - (sum & 0xFF)) & 0xFF);
        text += line;
    }
    return text + ":00000001FF\r\n";
}

}  // namespace servoprog::bench
