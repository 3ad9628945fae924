#pragma once

#include <cstdint>
#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace servoprog::params::testing {

// Bytes from hex text such as "A9 01 02"; whitespace separates bytes.
inline std::vector<std::uint8_t> Hex(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::uint8_t> bytes;
    std::string byte;
    while (in >> byte)
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(byte, nullptr, 16)));
    return bytes;
}

// A zero block of the given size with some bytes set: {{offset, value}, ...}.
inline std::vector<std::uint8_t> Block(std::size_t size, std::initializer_list<std::pair<std::size_t, std::uint8_t>> bytes = {})
{
    std::vector<std::uint8_t> block(size);
    for (const auto& [offset, value] : bytes)
        block.at(offset) = value;
    return block;
}

// The bytes of a block from offset on, count of them.
inline std::vector<std::uint8_t> Slice(const std::vector<std::uint8_t>& block, std::size_t offset, std::size_t count)
{
    return {block.begin() + static_cast<std::ptrdiff_t>(offset), block.begin() + static_cast<std::ptrdiff_t>(offset + count)};
}

}  // namespace servoprog::params::testing
