/*
 * Checks how OpenParamFile and SaveParamFile treat parameter files for each servo family: which
 * sizes and which bytes 93 and 94 a family takes, refuses or keeps, and how much of the block goes
 * into the file or comes back from it. The table cases start from a block filled with a known
 * byte, so any byte a call did not write stays visible. A last test writes an 851 file to a
 * temporary folder with WriteFileAtomically, reads it back with ReadFileBytes and opens it under
 * two families.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "HexBytes.h"
#include "files/FileIo.h"
#include "files/ParamFile.h"

namespace servoprog::files {
namespace {

using params::ParamBlock;
using testing::Bytes;
using testing::FromHex;

// The block is filled with this before each open, so any byte that still holds it afterwards was
// not written by OpenParamFile.
constexpr std::uint8_t kUntouched = 0xEE;

ParamBlock FilledBlock(std::uint8_t value)
{
    ParamBlock block;
    block.bytes.fill(value);
    return block;
}

// A file of the given size whose byte i is i + 1, with bytes 93 and 94 set when it reaches them.
Bytes FileOf(std::size_t size, std::uint8_t at93 = 0x5E, std::uint8_t at94 = 0x5F)
{
    Bytes file(size);
    for (std::size_t i = 0; i < size; ++i)
        file[i] = static_cast<std::uint8_t>(i + 1);
    // With the defaults these two bytes keep the counting pattern (byte 93 would be 94, which is
    // 0x5E), so FileOf(95) carries no marker, while FileOf(95, 'V', '3') puts 0x56 0x33 there.
    if (size > 94) {
        file[93] = at93;
        file[94] = at94;
    }
    return file;
}

struct OpenCase {
    const char* description;
    int family;
    Bytes file;
    OpenAction action;
    // True when the file's bytes are expected at the front of the block afterwards, which some
    // refusals also bring about.
    bool blockChanged;
};

// A refusal on size leaves the block untouched, but a refusal on the marker still copies all 95
// bytes in; family 760 and family 0 keep a 95-byte file without decoding it.
const OpenCase kOpenCases[] = {
    {"850 takes a 95-byte file without the 851 marker", 850, FileOf(95), OpenAction::Decode, true},
    {"850 refuses a file with the 851 marker, which stays in the block", 850, FileOf(95, 'V', '3'),
     OpenAction::Refuse, true},
    {"850 takes a file with only half the marker", 850, FileOf(95, 'V', '4'), OpenAction::Decode, true},
    {"851 takes a 95-byte file with the marker", 851, FileOf(95, 'V', '3'), OpenAction::Decode, true},
    {"851 refuses a file without the marker, which stays in the block", 851, FileOf(95), OpenAction::Refuse, true},
    {"851 refuses the marker bytes swapped", 851, FileOf(95, '3', 'V'), OpenAction::Refuse, true},
    {"851 refuses a lower-case marker", 851, FileOf(95, 'v', '3'), OpenAction::Refuse, true},
    {"851 refuses a file of its 43-byte block", 851, FileOf(43), OpenAction::Refuse, false},
    {"855 cannot tell files apart and takes any 95 bytes", 855, FileOf(95, 'V', '3'), OpenAction::Decode, true},
    {"438 takes 22 bytes", 438, FileOf(22), OpenAction::Decode, true},
    {"438 refuses 95 bytes", 438, FileOf(95), OpenAction::Refuse, false},
    {"438 refuses 23 bytes", 438, FileOf(23), OpenAction::Refuse, false},
    {"850 refuses 22 bytes", 850, FileOf(22), OpenAction::Refuse, false},
    {"855 refuses 94 bytes", 855, FileOf(94), OpenAction::Refuse, false},
    {"855 refuses 96 bytes", 855, FileOf(96), OpenAction::Refuse, false},
    {"an empty file is refused", 850, {}, OpenAction::Refuse, false},
    {"760 keeps 95 bytes silently", 760, FileOf(95), OpenAction::Keep, true},
    {"no family keeps any 95 bytes silently, marker or not", 0, FileOf(95, 'V', '3'), OpenAction::Keep, true},
    {"no family refuses 22 bytes", 0, FileOf(22), OpenAction::Refuse, false},
};

TEST(OpenParamFile, AcceptsOrRefusesByFamilySizeAndMarker)
{
    // Pins the exact text of the refusal message constant.
    EXPECT_EQ(kIncorrectConfigFile, "Incorrect config file,please check it.");
    for (const OpenCase& c : kOpenCases) {
        SCOPED_TRACE(c.description);
        ParamBlock block = FilledBlock(kUntouched);
        const OpenResult result = OpenParamFile(c.family, c.file, block);
        EXPECT_EQ(result.action, c.action);
        EXPECT_EQ(result.blockChanged, c.blockChanged);

        // The file lands at byte 0; what lies beyond it keeps its value.
        Bytes expected(params::kParamBlockSize, kUntouched);
        // After a size refusal the expected block stays all 0xEE; otherwise its first file.size()
        // bytes are the file, e.g. 22 bytes for family 438, with 0xEE from byte 22 on.
        if (c.blockChanged)
            std::copy(c.file.begin(), c.file.end(), expected.begin());
        EXPECT_EQ(Bytes(block.bytes.begin(), block.bytes.end()), expected);
    }
}

const char* const kBlock0To94 =
    "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F "
    "20 21 22 23 24 25 26 27 28 29 2A 2B 2C 2D 2E 2F 30 31 32 33 34 35 36 37 38 39 3A 3B 3C 3D 3E 3F "
    "40 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 51 52 53 54 55 56 57 58 59 5A 5B 5C 5D 5E";
// The same block with bytes 93 and 94 replaced by 0x56 0x33, the 'V' '3' marker.
const char* const kBlock0To92Marked =
    "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F "
    "20 21 22 23 24 25 26 27 28 29 2A 2B 2C 2D 2E 2F 30 31 32 33 34 35 36 37 38 39 3A 3B 3C 3D 3E 3F "
    "40 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 51 52 53 54 55 56 57 58 59 5A 5B 5C 56 33";
const char* const kBlock0To21 = "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 15";

// blockAfter differs from file when a family writes fewer bytes than the block holds, or when the
// call also marks the block.
struct SaveCase {
    const char* description;
    int family;
    const char* file;        // hex of the bytes written
    const char* blockAfter;  // hex of the whole block afterwards
};

const SaveCase kSaveCases[] = {
    {"850 writes bytes 0 to 94 as they are", 850, kBlock0To94, kBlock0To94},
    {"855 writes bytes 0 to 94 as they are", 855, kBlock0To94, kBlock0To94},
    {"851 marks bytes 93 and 94 'V' '3' in the block and writes 95 bytes", 851, kBlock0To92Marked,
     kBlock0To92Marked},
    {"438 writes bytes 0 to 21", 438, kBlock0To21, kBlock0To94},
    {"760 writes nothing: an empty file", 760, "", kBlock0To94},
    {"no family writes nothing: an empty file", 0, "", kBlock0To94},
};

TEST(SaveParamFile, WritesTheFamilysBytes)
{
    for (const SaveCase& c : kSaveCases) {
        SCOPED_TRACE(c.description);
        ParamBlock block;
        // Byte i is i, so kBlock0To94 describes the block before the call.
        for (std::size_t i = 0; i < block.bytes.size(); ++i)
            block.bytes[i] = static_cast<std::uint8_t>(i);
        EXPECT_EQ(SaveParamFile(c.family, block), FromHex(c.file));
        // Only family 851 changes the block: the marker goes into it as well as into the returned
        // file.
        EXPECT_EQ(Bytes(block.bytes.begin(), block.bytes.end()), FromHex(c.blockAfter));
    }
}

// Save and Open meet through a real file: an 851 file is refused while family 850 is identified.
TEST(ParamFileOnDisk, An851FileOpensOnlyFor851)
{
    // mkdtemp replaces the trailing XXXXXX in place, so folderTemplate then names the created
    // folder.
    char folderTemplate[] = "/tmp/servoprog-svo-XXXXXX";
    ASSERT_NE(::mkdtemp(folderTemplate), nullptr);
    const std::filesystem::path folder = folderTemplate;
    const std::filesystem::path path = folder / "servo.svo";

    ParamBlock saved = FilledBlock(0x11);
    const Bytes bytes = SaveParamFile(851, saved);
    ASSERT_TRUE(WriteFileAtomically(path, bytes).Ok());

    const FileBytes read = ReadFileBytes(path, kParamFileSize + 1);
    ASSERT_TRUE(read.status.Ok()) << read.status.message;
    ASSERT_EQ(read.bytes.size(), 95u);
    EXPECT_EQ(read.bytes[93], 0x56);
    EXPECT_EQ(read.bytes[94], 0x33);

    ParamBlock block;
    EXPECT_EQ(OpenParamFile(850, read.bytes, block).action, OpenAction::Refuse);
    // Resets the block, which the refused 850 open may have filled, so the next check sees only
    // what the 851 open writes.
    block = ParamBlock{};
    EXPECT_EQ(OpenParamFile(851, read.bytes, block).action, OpenAction::Decode);
    // SaveParamFile marked saved at bytes 93 and 94, so the decoded block equals saved including
    // the marker, not a plain 0x11 fill.
    EXPECT_EQ(block.bytes, saved.bytes);

    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace servoprog::files
