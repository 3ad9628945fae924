#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "params/Families.h"

namespace servoprog::files {

// A parameter file (*.svo) holds the bare bytes of a parameter block, without header, checksum
// or family: 22 bytes for family 438, 95 for every other family and for none. It is read for the
// family identified at the time. Files of family 851 end in the marker 'V' '3' (bytes 93 and 94),
// the only thing that tells them from files of family 850.
inline constexpr std::size_t kParamFileSize = params::kParamBlockSize;
inline constexpr std::size_t kParamFileSize438 = 22;
inline constexpr std::size_t kMarkerOffset851 = 93;
inline constexpr std::uint8_t kMarker851[2] = {0x56, 0x33};  // 'V', '3'

inline constexpr std::string_view kIncorrectConfigFile = "Incorrect config file,please check it.";

// The size a parameter file must have for a family (0 and unknown codes: 95).
std::size_t ParamFileSize(int family);

// What Open does with a file once its bytes are read.
enum class OpenAction {
    Decode,  // the bytes are in the block: show them with the family's decoder
    Keep,    // the bytes are in the block; nothing is shown or logged (family 760 and none)
    Refuse,  // log kIncorrectConfigFile; the editor keeps its values
};

struct OpenResult {
    OpenAction action = OpenAction::Refuse;
    // The file's bytes went into the block from byte 0 on; its other bytes are kept. True for
    // every file of the right size, also when Refuse follows from a wrong family marker.
    bool blockChanged = false;
};

// Opens a parameter file's bytes for a family: a file of the wrong size is refused and leaves the
// block alone; a file of the right size goes into the block, and is then refused for family 850
// when it carries the 851 marker and for family 851 when it does not.
OpenResult OpenParamFile(int family, std::span<const std::uint8_t> file, params::ParamBlock& block);

// The bytes Save writes for a family, taken from the block after the family's encoder ran: bytes
// 0 to 94, for family 438 bytes 0 to 21, for 760 and none no bytes at all (an empty file). For
// family 851 the marker is first set in the block itself, which keeps it.
std::vector<std::uint8_t> SaveParamFile(int family, params::ParamBlock& block);

}  // namespace servoprog::files
