/*
 * Checks, loads and produces the bare parameter-block bytes of a parameter file for each family.
 * OpenParamFile first compares the size with ParamFileSize, then copies the file into the block
 * and only afterwards checks the 851 marker, so a file of family 850 or 851 refused by its marker
 * has still overwritten the block. SaveParamFile writes that marker into the block for family 851
 * before slicing out the family's bytes.
 */
#include "files/ParamFile.h"

#include <algorithm>

namespace servoprog::files {
namespace {

using params::kFamily438;
using params::kFamily850;
using params::kFamily851;
using params::kFamily855;

// Reads bytes 93 and 94, and is only asked for families 850 and 851, whose files are 95 bytes.
bool HasMarker851(const params::ParamBlock& block)
{
    return block.bytes[kMarkerOffset851] == kMarker851[0] && block.bytes[kMarkerOffset851 + 1] == kMarker851[1];
}

}  // namespace

std::size_t ParamFileSize(int family)
{
    return family == kFamily438 ? kParamFileSize438 : kParamFileSize;
}

OpenResult OpenParamFile(int family, std::span<const std::uint8_t> file, params::ParamBlock& block)
{
    if (file.size() != ParamFileSize(family))
        return {OpenAction::Refuse, false};
    // For family 438 only bytes 0 to 21 are copied, and the rest of the block keeps its values.
    std::copy(file.begin(), file.end(), block.bytes.begin());

    switch (family) {
    case kFamily850:
        return {HasMarker851(block) ? OpenAction::Refuse : OpenAction::Decode, true};
    case kFamily851:
        return {HasMarker851(block) ? OpenAction::Decode : OpenAction::Refuse, true};
    case kFamily855:
    case kFamily438:
        return {OpenAction::Decode, true};
    default:  // 760, none
        return {OpenAction::Keep, true};
    }
}

std::vector<std::uint8_t> SaveParamFile(int family, params::ParamBlock& block)
{
    switch (family) {
    case kFamily851:
        block.bytes[kMarkerOffset851] = kMarker851[0];
        block.bytes[kMarkerOffset851 + 1] = kMarker851[1];
        // Family 851 then takes the same 95-byte slice as 850, now with the marker in it.
        [[fallthrough]];
    case kFamily850:
    case kFamily855:
    case kFamily438: {
        const auto size = static_cast<std::ptrdiff_t>(ParamFileSize(family));
        return {block.bytes.begin(), block.bytes.begin() + size};
    }
    default:  // 760, none
        return {};
    }
}

}  // namespace servoprog::files
