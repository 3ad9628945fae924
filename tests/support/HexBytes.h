#pragma once

#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace servoprog::testing {

using Bytes = std::vector<std::uint8_t>;

// Bytes from hex text such as "a752 e90b" or "A9 01" (blanks and line ends are ignored), written
// apart from the code under test so that expected bytes never come from our own parser.
inline Bytes FromHex(std::string_view text)
{
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        throw std::invalid_argument("not a hex digit");
    };
    Bytes bytes;
    int high = -1;
    for (const char c : text) {
        if (c == ' ' || c == '\n')
            continue;
        if (high < 0) {
            high = nibble(c);
        } else {
            bytes.push_back(static_cast<std::uint8_t>(high << 4 | nibble(c)));
            high = -1;
        }
    }
    if (high >= 0)
        throw std::invalid_argument("odd number of hex digits");
    return bytes;
}

}  // namespace servoprog::testing
