/*
 * Reads and writes single block fields where their Field descriptions place them, and frames a
 * family-438 block for writing.
 */
#include "params/Families.h"

#include <algorithm>
#include <numeric>

namespace servoprog::params {

unsigned ReadField(const std::uint8_t* block, const Field& field)
{
    const std::uint8_t* bytes = block + field.offset;
    if (field.size == 1)
        return bytes[0];
    // The result stays unsigned, so a caller that wants a signed value casts it.
    if (field.encoding == Encoding::SignedLittleEndian)
        return bytes[0] | (bytes[1] << 8);
    return (bytes[0] << 8) | bytes[1];
}

void WriteField(std::uint8_t* block, const Field& field, long long value)
{
    std::uint8_t* bytes = block + field.offset;
    // Negative values store their two's-complement low bits: -10 writes 0xF6, with 0xFF as the
    // high byte.
    const auto low = static_cast<std::uint8_t>(value & 0xFF);
    const auto high = static_cast<std::uint8_t>((value >> 8) & 0xFF);
    if (field.size == 1) {
        bytes[0] = low;
    } else if (field.encoding == Encoding::SignedLittleEndian) {
        bytes[0] = low;
        bytes[1] = high;
    } else {
        bytes[0] = high;
        bytes[1] = low;
    }
}

void BuildWriteFrame438(std::span<std::uint8_t, layout438::kFrameLength> block)
{
    const auto params = block.first<layout438::kFrameParamBytes>();
    // The sum is taken before the bytes move. copy_backward shifts them one place right without
    // overwriting unread bytes, because source and destination overlap.
    const unsigned sum = std::accumulate(params.begin(), params.end(), 0u);
    std::copy_backward(params.begin(), params.end(), block.begin() + 1 + layout438::kFrameParamBytes);
    block[0] = layout438::kFrameHead;
    block[layout438::kFrameLength - 1] = static_cast<std::uint8_t>(sum & 0xFF);
}

}  // namespace servoprog::params
