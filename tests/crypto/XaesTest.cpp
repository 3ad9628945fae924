/*
 * Checks TXAes's block and buffer primitives against published vectors, and its parameter checks.
 * The members AESEncBlk, AESDecBlk, AESEncBuf and AESDecBuf take the raw key on every call and
 * read as many key bytes as SetKeyLen last accepted, 16 by default. The static aes_enc_key and
 * aes_dec_key build an aes_ctx for a single direction that aes_enc_blk and aes_dec_blk then use,
 * each returning 1 or 0. Buffers are CBC over whole 16-byte blocks, and HexToStr and StrToHex
 * convert between bytes and hex text.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/Xaes.h"
#include "HexBytes.h"

namespace servoprog {
namespace {

using testing::Bytes;
using testing::FromHex;

const Bytes kFipsPlain = FromHex("00112233445566778899aabbccddeeff");

struct BlockVector {
    const char* name;
    std::string key;
    std::string cipher;
    // Round count the context must report through aes_ctx::Rounds: 10, 12 or 14 for keys of 16, 24
    // or 32 bytes.
    int rounds;
};

// FIPS-197 Appendix C.
const BlockVector kBlockVectors[] = {
    {"AES-128", "000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a", 10},
    {"AES-192", "000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191", 12},
    {"AES-256", "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
     "8ea2b7ca516745bfeafc49904b496089", 14},
};

TEST(TXAes, SingleBlocksFollowFips197)
{
    for (const auto& v : kBlockVectors) {
        SCOPED_TRACE(v.name);
        const Bytes key = FromHex(v.key);
        const Bytes cipher = FromHex(v.cipher);
        // A new TXAes for each vector, so a key length set for one vector cannot affect the next.
        TXAes aes;
        ASSERT_TRUE(aes.SetKeyLen(static_cast<int>(key.size())));

        Bytes out(16);
        ASSERT_TRUE(aes.AESEncBlk(kFipsPlain.data(), out.data(), key.data()));
        EXPECT_EQ(out, cipher);
        // Input and output are the same pointer, so deciphering must work in place.
        ASSERT_TRUE(aes.AESDecBlk(out.data(), out.data(), key.data()));  // in place
        EXPECT_EQ(out, kFipsPlain);

        // The same vector again through the context primitives, which also report the round count
        // and a 16-byte block size.
        aes_ctx enc;
        ASSERT_EQ(TXAes::aes_enc_key(key.data(), static_cast<int>(key.size()), enc), 1);
        EXPECT_EQ(enc.Rounds(), v.rounds);
        EXPECT_EQ(enc.BlockSize(), 16);
        ASSERT_EQ(TXAes::aes_enc_blk(kFipsPlain.data(), out.data(), enc), 1);
        EXPECT_EQ(out, cipher);
        aes_ctx dec;
        ASSERT_EQ(TXAes::aes_dec_key(key.data(), static_cast<int>(key.size()), dec), 1);
        ASSERT_EQ(TXAes::aes_dec_blk(cipher.data(), out.data(), dec), 1);
        EXPECT_EQ(out, kFipsPlain);
    }
}

TEST(TXAes, PrimitivesRefuseBadLengthsAndTheWrongDirection)
{
    const Bytes key(32, 0x11);
    Bytes out(16, 0xEE);
    // A default-built context holds no key, so enciphering with it returns 0.
    aes_ctx cx;
    EXPECT_EQ(TXAes::aes_enc_blk(kFipsPlain.data(), out.data(), cx), 0);  // never built
    for (int keyLen : {0, 15, 20, 33}) {
        EXPECT_EQ(TXAes::aes_enc_key(key.data(), keyLen, cx), 0) << keyLen;
        EXPECT_EQ(TXAes::aes_dec_key(key.data(), keyLen, cx), 0) << keyLen;
    }
    ASSERT_EQ(TXAes::aes_enc_key(key.data(), 16, cx), 1);
    // A context built for one direction refuses the other: an enciphering context with aes_dec_blk
    // here, and a deciphering context with aes_enc_blk below.
    EXPECT_EQ(TXAes::aes_dec_blk(kFipsPlain.data(), out.data(), cx), 0);
    ASSERT_EQ(TXAes::aes_dec_key(key.data(), 16, cx), 1);
    EXPECT_EQ(TXAes::aes_enc_blk(kFipsPlain.data(), out.data(), cx), 0);
    // None of the refused calls wrote to out.
    EXPECT_EQ(out, Bytes(16, 0xEE));
}

// NIST SP 800-38A F.2.1 to F.2.6: the same plaintext and vector under three keys.
const Bytes kSp800Plain = FromHex(
    "6bc1bee22e409f96e93d7e117393172a"
    "ae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52ef"
    "f69f2445df4f9b17ad2b417be66c3710");
// The one vector shared by all three keys.
const Bytes kSp800Vector = FromHex("000102030405060708090a0b0c0d0e0f");

struct CbcVector {
    const char* name;
    std::string key;
    std::string cipher;
};

const CbcVector kCbcVectors[] = {
    {"CBC-AES128", "2b7e151628aed2a6abf7158809cf4f3c",
     "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
     "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
    {"CBC-AES192", "8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b",
     "4f021db243bc633d7178183a9fa071e8b4d9ada9ad7dedf4e5e738763f69145a"
     "571b242012fb7ae07fa9baac3df102e008b0e27988598881d920a9e64f5615cd"},
    {"CBC-AES256", "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
     "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
     "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b"},
};

TEST(TXAes, BuffersFollowSp800_38aCbc)
{
    for (const auto& v : kCbcVectors) {
        SCOPED_TRACE(v.name);
        const Bytes key = FromHex(v.key);
        const Bytes cipher = FromHex(v.cipher);
        const Bytes iv = kSp800Vector;
        TXAes aes;
        ASSERT_TRUE(aes.SetKeyLen(static_cast<int>(key.size())));

        Bytes out(kSp800Plain.size());
        // The four blocks are enciphered in CBC in a single call and must match the 64-byte
        // ciphertext.
        ASSERT_TRUE(aes.AESEncBuf(kSp800Plain.data(), kSp800Plain.size(), out.data(), key.data(), iv.data()));
        EXPECT_EQ(out, cipher);
        ASSERT_TRUE(aes.AESDecBuf(cipher.data(), cipher.size(), out.data(), key.data(), iv.data()));
        EXPECT_EQ(out, kSp800Plain);
        // The vector passed in still holds its first value after both calls.
        EXPECT_EQ(iv, kSp800Vector);

        // In place, deciphering must keep each ciphertext block before overwriting it, since the
        // next block's XOR needs it.
        Bytes inPlace = kSp800Plain;
        ASSERT_TRUE(aes.AESEncBuf(inPlace.data(), inPlace.size(), inPlace.data(), key.data(), iv.data()));
        EXPECT_EQ(inPlace, cipher);
        ASSERT_TRUE(aes.AESDecBuf(inPlace.data(), inPlace.size(), inPlace.data(), key.data(), iv.data()));
        EXPECT_EQ(inPlace, kSp800Plain);
    }
}

// With a zero vector the XOR leaves the first block unchanged, so one CBC block must equal
// AESEncBlk's output.
TEST(TXAes, OneCbcBlockFromAZeroVectorIsTheBlockCipher)
{
    TXAes aes;
    const Bytes key = FromHex("2b7e151628aed2a6abf7158809cf4f3c");
    const Bytes zeroVector(16, 0);
    Bytes viaBuf(16);
    Bytes viaBlk(16);
    ASSERT_TRUE(aes.AESEncBuf(kSp800Plain.data(), 16, viaBuf.data(), key.data(), zeroVector.data()));
    ASSERT_TRUE(aes.AESEncBlk(kSp800Plain.data(), viaBlk.data(), key.data()));
    EXPECT_EQ(viaBuf, viaBlk);
    // SP 800-38A F.1.1, ECB-AES128 first block.
    EXPECT_EQ(viaBlk, FromHex("3ad77bb40d7a3660a89ecaf32466ef97"));
}

TEST(TXAes, BuffersRefuseLengthsThatAreNotWholeBlocks)
{
    TXAes aes;
    const Bytes key(16, 0x42);
    const Bytes iv(16, 0);
    const Bytes in(32, 0x33);
    // Lengths must be a positive multiple of 16: 0, 15 and 17 are all refused.
    for (std::size_t len : {0u, 15u, 17u}) {
        Bytes out(32, 0xEE);
        EXPECT_FALSE(aes.AESEncBuf(in.data(), len, out.data(), key.data(), iv.data())) << len;
        EXPECT_FALSE(aes.AESDecBuf(in.data(), len, out.data(), key.data(), iv.data())) << len;
        // A refused call leaves out untouched.
        EXPECT_EQ(out, Bytes(32, 0xEE)) << len;
    }
}

TEST(TXAes, SpanBuffersRefuseShortOutputKeyOrVector)
{
    TXAes aes;
    const Bytes key(16, 0x42);
    const Bytes iv(16, 0);
    const Bytes in(32, 0x33);
    Bytes out(32);
    Bytes small(16);
    // The span overloads check sizes: output shorter than the input, a 15-byte key or an 8-byte
    // vector is refused.
    EXPECT_TRUE(aes.AESEncBuf(in, out, key, iv));
    // Deciphers with out as both input and output.
    EXPECT_TRUE(aes.AESDecBuf(out, out, key, iv));
    EXPECT_EQ(out, in);
    EXPECT_FALSE(aes.AESEncBuf(in, small, key, iv));
    EXPECT_FALSE(aes.AESDecBuf(in, small, key, iv));
    EXPECT_FALSE(aes.AESEncBuf(in, out, std::span(key).first(15), iv));
    EXPECT_FALSE(aes.AESDecBuf(in, out, key, std::span(iv).first(8)));
    ASSERT_TRUE(aes.SetKeyLen(32));
    // After SetKeyLen(32) a 16-byte key span is too short, so the key size is checked against the
    // current length.
    EXPECT_FALSE(aes.AESDecBuf(in, out, key, iv));  // 16 key bytes no longer enough
}

TEST(TXAes, SetKeyLenAcceptsOnlyAesLengths)
{
    // A new object starts at the AES-128 length.
    EXPECT_EQ(TXAes().KeyLen(), 16);
    struct Case {
        const char* name;
        int keyLen;
        bool accepted;
    };
    const Case cases[] = {
        {"AES-128", 16, true}, {"AES-192", 24, true}, {"AES-256", 32, true},  {"zero", 0, false},
        {"one short", 15, false}, {"between", 20, false}, {"one over", 33, false}, {"negative", -16, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TXAes aes;
        // Starting from 24 shows that a refused length leaves the previous one rather than the
        // default.
        ASSERT_TRUE(aes.SetKeyLen(24));
        EXPECT_EQ(aes.SetKeyLen(c.keyLen), c.accepted);
        EXPECT_EQ(aes.KeyLen(), c.accepted ? c.keyLen : 24);
    }
    // The exact message text is pinned by the test.
    EXPECT_EQ(TXAes::kKeyLenError, "密钥长度只能为16，24，32");
}

TEST(TXAes, HexToStrWritesUpperCaseDigitsAndNul)
{
    const Bytes in = FromHex("0aff");
    char out[6] = {'x', 'x', 'x', 'x', 'x', 'x'};
    // Each byte becomes two upper-case digits, then a NUL ends the text; the function returns the
    // output pointer.
    EXPECT_EQ(TXAes::HexToStr(in.data(), out, 2), out);
    EXPECT_EQ(std::string_view(out, 5), std::string_view("0AFF\0", 5));
    // The sixth char keeps its filler, so nothing past 2 * count + 1 chars is written.
    EXPECT_EQ(out[5], 'x');
    // A count of zero writes only the NUL.
    EXPECT_STREQ(TXAes::HexToStr(in.data(), out, 0), "");
}

TEST(TXAes, StrToHexParsesLeftPaddedText)
{
    struct Case {
        const char* name;
        std::string text;
        int count;
        bool ok;
        std::string bytes;  // expected output; unchanged filler when refused
    };
    // Text shorter than 2 * count digits is padded with zeros on the left, so "abc" for two bytes
    // reads as 0abc, the bytes 0a bc. Text longer than 2 * count digits, or with any bad digit,
    // leaves the output untouched, so every digit is checked before anything is written.
    const Case cases[] = {
        {"left-padded", "abc", 2, true, "0abc"},
        {"mixed case", "aBcD", 2, true, "abcd"},
        {"exact length", "0102", 2, true, "0102"},
        {"empty text", "", 2, true, "0000"},
        {"too long", "ABCDE", 2, false, "eeee"},
        {"bad digit", "0g", 1, false, "ee"},
        {"bad digit late", "12 4", 2, false, "eeee"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes out(c.bytes.size() / 2, 0xEE);
        EXPECT_EQ(TXAes::StrToHex(c.text.data(), static_cast<int>(c.text.size()), out.data(), c.count), c.ok);
        EXPECT_EQ(out, FromHex(c.bytes));
    }
    std::uint8_t untouched = 0xEE;
    // A negative text length or a negative byte count is refused without writing.
    EXPECT_FALSE(TXAes::StrToHex("1", -1, &untouched, 1));
    EXPECT_FALSE(TXAes::StrToHex("1", 1, &untouched, -1));
    EXPECT_EQ(untouched, 0xEE);
}

}  // namespace
}  // namespace servoprog
