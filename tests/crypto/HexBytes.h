#pragma once

#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace servoprog::testing {

using Bytes = std::vector<std::uint8_t>;

// Bytes from hex text as printed in the published vectors; kept apart from the code under test.
inline Bytes FromHex(std::string_view hex)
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
    if (hex.size() % 2 != 0)
        throw std::invalid_argument("odd hex length");
    Bytes bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(nibble(hex[i]) << 4 | nibble(hex[i + 1])));
    return bytes;
}

}  // namespace servoprog::testing
