#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace servoprog {
class TXAes;
}

namespace servoprog::firmware {

inline constexpr int kFirmwareKeyLen = 16;
using FirmwareKey = std::array<std::uint8_t, kFirmwareKeyLen>;

// All 16 bytes of the firmware key are the site's key byte.
FirmwareKey MakeFirmwareKey(std::uint8_t keyByte);

// Deciphers the bytes of an enciphered file (the cipher component's framed format) into its
// content, in memory: the plain image never touches the disk. Results as the component's file
// decipher: 1 deciphered; 0 not deciphered at all; -1 marker wrong (another key or another
// format), content empty; -2 too short for its header or stored length, or not whole blocks,
// content empty; -3 cut short, content holds what could be deciphered.
using ImageDecipher =
    std::function<int(std::span<const std::uint8_t> file, std::vector<std::uint8_t>& content, const std::uint8_t* key)>;

// The decipher of the main window's component xs1, with KeyLen set to 16 for every image.
ImageDecipher DecipherWith(TXAes& xs1);

// The framed format deciphered in memory with the component's block and buffer operations.
int DecipherFramedBytes(const TXAes& xs1, std::span<const std::uint8_t> file, std::vector<std::uint8_t>& content,
    const std::uint8_t* key);

// The framed format written in memory, byte for byte what the component's file encipher writes:
// the image maker's half. Empty when the key does not fit KeyLen or the content is too long for
// the length field.
std::vector<std::uint8_t> EncipherFramedBytes(const TXAes& xs1, std::span<const std::uint8_t> content,
    const std::uint8_t* key);

}  // namespace servoprog::firmware
