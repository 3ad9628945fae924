#include "params/ParamCodec.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace servoprog::params {
namespace {

// What decode followed by encode, with no control touched, must leave as it was: bytes the editor
// does not own, flag bits it does not own, and the overload level bytes.
struct Kept {
    int family;
    std::size_t size;
    std::vector<std::pair<std::size_t, std::size_t>> ranges;  // [first, last] byte offsets
    std::size_t flagsOffset;
    std::uint8_t flagsKeptMask;
};

const Kept kKept[] = {
    {850, 95, {{13, 14}, {16, 16}, {24, 24}, {31, 36}, {38, 38}, {45, 94}}, 37, 0x00},
    {851, 43, {{3, 5}, {11, 19}, {21, 21}, {24, 42}}, 20, 0x26},
    {438, 22, {{3, 3}, {11, 19}, {21, 21}}, 20, 0xCE},
    {855, 95, {{0, 17}, {19, 36}, {38, 53}, {55, 94}}, 37, 0xFC},
};

TEST(RoundTrip, DecodeThenEncodeKeepsWhatTheEditorDoesNotChange)
{
    int family = 0;
    EditorModel editor([&family] { return family; });
    ShellState shell;
    std::mt19937 random(20240512);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<std::size_t> which(0, std::size(kKept) - 1);

    // One editor for all blocks, in a random order of families, as the program runs.
    for (int round = 0; round < 4000; ++round) {
        const Kept& kept = kKept[which(random)];
        std::vector<std::uint8_t> original(kept.size);
        for (auto& b : original)
            b = static_cast<std::uint8_t>(byte(random));
        family = kept.family;
        ASSERT_TRUE(ShowParams(family, editor, shell, original));
        std::vector<std::uint8_t> written = original;
        ASSERT_TRUE(CollectParams(family, editor, written));

        for (const auto& [first, last] : kept.ranges) {
            for (std::size_t i = first; i <= last; ++i)
                ASSERT_EQ(written[i], original[i]) << "family " << family << " byte " << i << " round " << round;
        }
        ASSERT_EQ(written[kept.flagsOffset] & kept.flagsKeptMask, original[kept.flagsOffset] & kept.flagsKeptMask)
            << "family " << family << " round " << round;
    }
}

}  // namespace
}  // namespace servoprog::params
