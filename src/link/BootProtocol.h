#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace servoprog::link {

// The servo bootloader's commands. A frame is [0]=4 report number, [1]=command, [2]=payload length,
// [3..]=payload; a reply has [1]=acknowledge (non-zero), [2]=status (0) and its payload from [5].
inline constexpr std::uint8_t kBootQuery = 0x80;  // query pattern -> "V", 3 version characters, identity (2)
inline constexpr std::uint8_t kBootMask = 0x81;   // 22 random bytes -> 22 bytes; the XOR of both is the mask
inline constexpr std::uint8_t kBootWrite = 0x82;  // masked erase or data payload -> 0x55 or the record checksum
inline constexpr std::uint8_t kBootLeave = 0x83;  // exit pattern in bytes 0..2 of 22 -> one byte
inline constexpr std::size_t kBootPayloadSize = 22;
inline constexpr std::uint8_t kBootEraseHead = 0x0A;
inline constexpr std::uint8_t kBootDataHead = 0x3A;  // ':'
inline constexpr std::uint8_t kBootErased = 0x55;

// What a site's bootloaders expect: the firmware images' key byte and the two fixed patterns. They
// are settings (firmwareKeyByte, bootQueryPattern, bootExitPattern); these are the defaults, and
// the simulated servo's bootloader uses the same values.
struct BootSettings {
    std::uint8_t firmwareKeyByte = 0x6B;
    std::array<std::uint8_t, 4> queryPattern{0x5A, 0xA5, 0x3C, 0xC3};
    std::array<std::uint8_t, 3> exitPattern{0x55, 0xAA, 0x0F};
};

}  // namespace servoprog::link
