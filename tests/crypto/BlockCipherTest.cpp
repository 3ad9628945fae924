/*
 * Runs each AES block-cipher backend through the FIPS-197 appendix C vectors and the key-length
 * refusals, then checks the portable backend against the OpenSSL one on random data. EachBackend
 * is parameterised over both backends; its SetUp builds a cipher with NewBlockCipher and skips the
 * test when that gives null. Every use of a cipher follows one order: Schedule with a key, a
 * length and a direction, then Blocks over whole 16-byte blocks. CbcEncrypt and CbcDecrypt work on
 * top of a cipher already scheduled for their direction.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>

#include "crypto/BlockCipher.h"
#include "HexBytes.h"

namespace servoprog::crypto {
namespace {

using testing::Bytes;
using testing::FromHex;

// Label for test names; any backend other than Openssl is reported as Portable.
const char* Name(AesBackend backend)
{
    return backend == AesBackend::Openssl ? "Openssl" : "Portable";
}

// Name generator for INSTANTIATE_TEST_SUITE_P, so each test name ends in /Openssl or /Portable
// instead of an index.
std::string BackendName(const ::testing::TestParamInfo<AesBackend>& info)
{
    return Name(info.param);
}

// Every backend that can be built; one that is left out of this build is skipped.
class EachBackend : public ::testing::TestWithParam<AesBackend> {
protected:
    void SetUp() override
    {
        cipher_ = NewBlockCipher(GetParam());
        // GTEST_SKIP in SetUp stops the test body from running, so cipher_ is non-null inside
        // every test body.
        if (!cipher_)
            GTEST_SKIP() << "backend not built in";
    }
    // Owned by the fixture and built again for each test, so no schedule carries over from one
    // test to the next.
    std::unique_ptr<BlockCipher> cipher_;
};

INSTANTIATE_TEST_SUITE_P(Aes, EachBackend, ::testing::Values(AesBackend::Openssl, AesBackend::Portable),
                         BackendName);

TEST_P(EachBackend, FollowsFips197AppendixC)
{
    struct Vector {
        const char* name;
        std::string key;
        std::string cipher;
    };
    const Vector vectors[] = {
        {"C.1 AES-128", "000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {"C.2 AES-192", "000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {"C.3 AES-256", "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
         "8ea2b7ca516745bfeafc49904b496089"},
    };
    // One plaintext block serves all three appendix keys; only the key and its length change.
    const Bytes plain = FromHex("00112233445566778899aabbccddeeff");
    for (const auto& v : vectors) {
        SCOPED_TRACE(v.name);
        const Bytes key = FromHex(v.key);
        // Schedule takes an int length, so the 16, 24 or 32 byte size is narrowed here.
        const int keyLen = static_cast<int>(key.size());
        Bytes block = plain;
        ASSERT_TRUE(cipher_->Schedule(key.data(), keyLen, CipherDirection::Encrypt));
        // Input and output are the same pointer, so Blocks must allow enciphering in place.
        ASSERT_TRUE(cipher_->Blocks(block.data(), block.data(), 1));
        EXPECT_EQ(block, FromHex(v.cipher));
        // Scheduling again for Decrypt replaces the encrypt schedule; deciphering the ciphertext
        // in place must give the plaintext back.
        ASSERT_TRUE(cipher_->Schedule(key.data(), keyLen, CipherDirection::Decrypt));
        ASSERT_TRUE(cipher_->Blocks(block.data(), block.data(), 1));
        EXPECT_EQ(block, plain);
    }
}

TEST_P(EachBackend, RefusesKeysThatAreNotAesLengths)
{
    // 33 bytes cover the longest length tried, so no Schedule call here reads past the buffer.
    const Bytes key(33, 0x11);
    Bytes out(16, 0xEE);
    // A new cipher has no schedule, so Blocks must refuse; the key buffer only serves as some
    // input.
    EXPECT_FALSE(cipher_->Blocks(key.data(), out.data(), 1));  // never scheduled
    // Zero, a length between valid sizes, one over 32 and a negative length must all be refused.
    for (int keyLen : {0, 15, 20, 33, -16}) {
        SCOPED_TRACE(keyLen);
        // A valid schedule is set at the start of each round, so the next two lines show that a
        // refused Schedule also drops the earlier one.
        ASSERT_TRUE(cipher_->Schedule(key.data(), 16, CipherDirection::Encrypt));
        EXPECT_FALSE(cipher_->Schedule(key.data(), keyLen, CipherDirection::Encrypt));
        EXPECT_FALSE(cipher_->Blocks(key.data(), out.data(), 1));  // the old schedule is gone too
    }
    // A null key is refused even with a valid length.
    EXPECT_FALSE(cipher_->Schedule(nullptr, 16, CipherDirection::Decrypt));
    // None of the refused calls wrote to the output.
    EXPECT_EQ(out, Bytes(16, 0xEE));
}

Bytes RandomBytes(std::mt19937& random, std::size_t size)
{
    // The distribution is over int and each value is narrowed to a byte, since
    // uniform_int_distribution is not defined for the character types.
    std::uniform_int_distribution<int> byte(0, 255);
    Bytes bytes(size);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(byte(random));
    return bytes;
}

// The portable code against OpenSSL on random keys of every length, on many blocks at once and
// in CBC over several deciphering chunks with a ragged last one (323 blocks).
TEST(AesBackends, PortableAgreesWithOpenssl)
{
    auto openssl = NewBlockCipher(AesBackend::Openssl);
    if (!openssl)
        GTEST_SKIP() << "OpenSSL backend not built in";
    auto portable = NewBlockCipher(AesBackend::Portable);
    // A fixed seed gives the same keys and data on every run, so a failure can be reproduced.
    std::mt19937 random(20240517);
    for (int keyLen : {16, 24, 32}) {
        for (int trial = 0; trial < 3; ++trial) {
            SCOPED_TRACE(::testing::Message() << keyLen << "-byte key, trial " << trial);
            const Bytes key = RandomBytes(random, static_cast<std::size_t>(keyLen));
            const Bytes iv = RandomBytes(random, 16);
            const Bytes plain = RandomBytes(random, 323 * 16);
            // 323 * 16 = 5168 bytes, so blocks is 323.
            const std::size_t blocks = plain.size() / 16;

            ASSERT_TRUE(openssl->Schedule(key.data(), keyLen, CipherDirection::Encrypt));
            ASSERT_TRUE(portable->Schedule(key.data(), keyLen, CipherDirection::Encrypt));
            Bytes expected(plain.size());
            Bytes actual(plain.size());
            // Electronic code book: each backend enciphers all 323 blocks in one Blocks call.
            ASSERT_TRUE(openssl->Blocks(plain.data(), expected.data(), blocks));
            ASSERT_TRUE(portable->Blocks(plain.data(), actual.data(), blocks));
            EXPECT_EQ(actual, expected) << "electronic code book";

            // The ECB results in expected and actual are overwritten here by the CBC results, both
            // from the same vector.
            ASSERT_TRUE(CbcEncrypt(*openssl, iv.data(), plain.data(), expected.data(), plain.size()));
            ASSERT_TRUE(CbcEncrypt(*portable, iv.data(), plain.data(), actual.data(), plain.size()));
            EXPECT_EQ(actual, expected) << "CBC enciphered";

            ASSERT_TRUE(openssl->Schedule(key.data(), keyLen, CipherDirection::Decrypt));
            ASSERT_TRUE(portable->Schedule(key.data(), keyLen, CipherDirection::Decrypt));
            // Both copies start from the OpenSSL ciphertext, which actual was just checked to
            // equal, and each backend deciphers its own copy with one pointer for input and
            // output.
            Bytes viaOpenssl = expected;
            Bytes viaPortable = expected;
            ASSERT_TRUE(CbcDecrypt(*openssl, iv.data(), viaOpenssl.data(), viaOpenssl.data(), plain.size()));
            ASSERT_TRUE(CbcDecrypt(*portable, iv.data(), viaPortable.data(), viaPortable.data(), plain.size()));
            EXPECT_EQ(viaOpenssl, plain) << "CBC deciphered in place";
            EXPECT_EQ(viaPortable, plain) << "CBC deciphered in place";
        }
    }
}

}  // namespace
}  // namespace servoprog::crypto
