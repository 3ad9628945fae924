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

// Deciphers the bytes of an enciphered image file into its content, in memory: the plain image
// never touches the disk. Results as TXAes::AESDecBytes: 1 deciphered; 0 not deciphered at all;
// -1 marker wrong (another key or another kind of file); -2 too short or not whole blocks; -3 cut
// short, content holds what could be deciphered.
using ImageDecipher =
    std::function<int(std::span<const std::uint8_t> file, std::vector<std::uint8_t>& content, const std::uint8_t* key)>;

// The decipher of the main window's component xs1, with KeyLen set to 16 for every image.
ImageDecipher DecipherWith(TXAes& xs1);

}  // namespace servoprog::firmware
