#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "crypto/Xaes.h"
#include "HexBytes.h"

namespace servoprog {
namespace {

using testing::Bytes;
using testing::FromHex;

const Bytes kKey = FromHex("2b7e151628aed2a6abf7158809cf4f3c");

// Enciphered with the openssl command-line tool: the header 11000000 followed by twelve 5a bytes
// in ECB, then the 17 content bytes 00 to 10, zero-padded, in CBC from a zero vector.
const Bytes kContent17 = FromHex("000102030405060708090a0b0c0d0e0f10");
const Bytes kFile17 = FromHex(
    "d1f23339e160493fe88db374b0e11e21"
    "50fe67cc996d32b6da0937e99bafec60"
    "d64f87afe27f42c6d5dfd6d6b1847e64");
// The header 00000000 followed by twelve 5a bytes, alone.
const Bytes kFileEmpty = FromHex("983c372f4642753a9b84892681642c8a");

TEST(XaesBytes, EnciphersIntoTheFramedLayout)
{
    TXAes aes;
    std::vector<std::uint8_t> file{0xEE};
    ASSERT_TRUE(aes.AESEncBytes(kContent17, file, kKey.data()));
    EXPECT_EQ(file, kFile17);
    ASSERT_TRUE(aes.AESEncBytes({}, file, kKey.data()));
    EXPECT_EQ(file, kFileEmpty);
    EXPECT_FALSE(aes.AESEncBytes(kContent17, file, nullptr));
    EXPECT_TRUE(file.empty());
}

// An enciphered file under kKey whose header is the given plain bytes, followed by the given body.
Bytes Framed(const std::string& plainHeaderHex, const Bytes& body)
{
    Bytes file(16);
    EXPECT_TRUE(TXAes().AESEncBlk(FromHex(plainHeaderHex).data(), file.data(), kKey.data()));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

TEST(XaesBytes, DeciphersWithTheResultCodesOfTheFileFunction)
{
    const std::string marker = "5a5a5a5a5a5a5a5a5a5a5a5a";
    const Bytes otherKey(16, 0x01);
    struct Case {
        const char* name;
        Bytes file;
        const Bytes* key;
        int result;
        Bytes content;
    };
    const Case cases[] = {
        {"17 bytes", kFile17, &kKey, 1, kContent17},
        {"empty content", kFileEmpty, &kKey, 1, {}},
        {"extra blocks after the body are ignored", [] { Bytes f = kFile17; f.resize(80, 0x77); return f; }(),
         &kKey, 1, kContent17},
        {"one body block missing", Bytes(kFile17.begin(), kFile17.begin() + 32), &kKey, -3,
         Bytes(kContent17.begin(), kContent17.begin() + 16)},
        {"whole body missing", Framed("10000000" + marker, {}), &kKey, -3, {}},
        {"wrong key", kFile17, &otherKey, -1, {}},
        {"stored length beyond the file", Framed("21000000" + marker, Bytes(16)), &kKey, -2, {}},
        {"size not whole blocks", [] { Bytes f = kFile17; f.push_back(0); return f; }(), &kKey, -2, {}},
        {"negative stored length", Framed("ffffffff" + marker, Bytes(16)), &kKey, -2, {}},
        {"shorter than a header", Bytes(kFile17.begin(), kFile17.begin() + 15), &kKey, -2, {}},
        {"no key", kFile17, nullptr, 0, {}},
    };
    TXAes aes;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> content(5, 0xEE);
        EXPECT_EQ(aes.AESDecBytes(c.file, content, c.key ? c.key->data() : nullptr), c.result);
        EXPECT_EQ(content, c.content);
    }
}

// A file of 16 + 16 * ceil(L / 16) bytes must stay a signed 32-bit size and whole blocks, so at
// most 2 147 483 632 bytes.
TEST(XaesBytes, ContentFitsTheFileUpToTheLargestReadableFile)
{
    struct Case {
        const char* name;
        std::uint64_t length;
        bool fits;
    };
    const Case cases[] = {
        {"empty", 0, true},
        {"largest: a file of 2 147 483 632 bytes", 2'147'483'616, true},
        {"one more would need 2 147 483 648 bytes", 2'147'483'617, false},
        {"largest signed 32-bit length", 2'147'483'647, false},
        {"beyond 32 bits, wrapping to 5", (std::uint64_t{1} << 32) + 5, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TXAes::ContentFitsFile(c.length), c.fits);
    }
}

}  // namespace
}  // namespace servoprog
