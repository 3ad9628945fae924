#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "FirmwareTestSupport.h"
#include "crypto/Xaes.h"
#include "firmware/ImageCipher.h"

namespace servoprog::firmware {
namespace {

using testing::Bytes;
using testing::TempFolder;

Bytes ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes Content(std::size_t size)
{
    Bytes content(size);
    for (std::size_t i = 0; i < size; ++i)
        content[i] = static_cast<std::uint8_t>(i * 31 + 7);
    return content;
}

TEST(ImageCipherTest, KeyIsSixteenCopiesOfTheKeyByte)
{
    const FirmwareKey key = MakeFirmwareKey(0x6B);
    EXPECT_EQ(Bytes(key.begin(), key.end()), Bytes(16, 0x6B));
}

// The image maker writes what the component's file encipher writes, byte for byte.
TEST(ImageCipherTest, EncipheredBytesEqualTheComponentsFile)
{
    TempFolder folder;
    TXAes xs1;
    const FirmwareKey key = MakeFirmwareKey(0x6B);
    for (std::size_t size : {0u, 15u, 16u, 17u, 1000u}) {
        const std::string plain = folder.Write("plain.txt", Content(size));
        const auto sfw = folder.Path() / "image.sfw";
        ASSERT_TRUE(xs1.AESEncFile(plain, sfw, key.data()));
        EXPECT_EQ(EncipherFramedBytes(xs1, Content(size), key.data()), ReadAll(sfw)) << size << " bytes";
    }
}

// The in-memory decipher gives what the component's file decipher gives: result and content.
TEST(ImageCipherTest, DecipheringInMemoryMatchesTheComponentsFileDecipher)
{
    TempFolder folder;
    TXAes xs1;
    const FirmwareKey key = MakeFirmwareKey(0x6B);
    const FirmwareKey otherKey = MakeFirmwareKey(0x6C);
    const Bytes whole = EncipherFramedBytes(xs1, Content(40), key.data());  // 16 + 48 bytes
    ASSERT_EQ(whole.size(), 64u);

    struct Case {
        const char* description;
        Bytes file;
        const FirmwareKey& key;
        int result;
        std::size_t contentSize;
    };
    const Case cases[] = {
        {"whole file", whole, key, 1, 40},
        {"empty content", EncipherFramedBytes(xs1, Bytes{}, key.data()), key, 1, 0},
        {"another key", whole, otherKey, -1, 0},
        {"not whole blocks", Bytes(whole.begin(), whole.end() - 1), key, -2, 0},
        {"shorter than the header block", Bytes(whole.begin(), whole.begin() + 15), key, -2, 0},
        {"last block missing, still as long as the stored length", Bytes(whole.begin(), whole.end() - 16), key, -3,
            32},
        {"only the header block", Bytes(whole.begin(), whole.begin() + 16), key, -2, 0},
    };
    for (const Case& c : cases) {
        const std::string source = folder.Write("image.sfw", c.file);
        const auto destination = folder.Path() / "plain.txt";
        const int fileResult = xs1.AESDecFile(source, destination, c.key.data());

        Bytes content{1, 2, 3};
        EXPECT_EQ(DecipherFramedBytes(xs1, c.file, content, c.key.data()), c.result) << c.description;
        EXPECT_EQ(fileResult, c.result) << c.description;
        EXPECT_EQ(content.size(), c.contentSize) << c.description;
        EXPECT_EQ(content, ReadAll(destination)) << c.description;
    }
}

TEST(ImageCipherTest, DecipherOfTheComponentUsesSixteenByteKeys)
{
    TXAes xs1;
    xs1.SetKeyLen(32);
    const FirmwareKey key = MakeFirmwareKey(0x6B);
    TXAes maker;
    const Bytes file = EncipherFramedBytes(maker, Content(100), key.data());
    Bytes content;
    EXPECT_EQ(DecipherWith(xs1)(file, content, key.data()), 1);
    EXPECT_EQ(xs1.KeyLen(), 16);
    EXPECT_EQ(content, Content(100));
}

}  // namespace
}  // namespace servoprog::firmware
