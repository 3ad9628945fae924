#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "crypto/BlockCipher.h"
#include "crypto/OpensslAes.h"
#include "HexBytes.h"

namespace servoprog::crypto {
namespace {

using testing::Bytes;
using testing::FromHex;

// Whether a cipher of the OpenSSL backend enciphers the FIPS-197 appendix C block under each of
// the appendix's three keys to its bytes, and deciphers them back.
bool FollowsAppendixC()
{
    struct Vector {
        const char* key;
        const char* cipher;
    };
    const Vector vectors[] = {
        {"000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {"000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "8ea2b7ca516745bfeafc49904b496089"},
    };
    const Bytes plain = FromHex("00112233445566778899aabbccddeeff");
    auto cipher = NewBlockCipher(AesBackend::Openssl);
    for (const auto& v : vectors) {
        const Bytes key = FromHex(v.key);
        const int keyLen = static_cast<int>(key.size());
        Bytes block = plain;
        if (!cipher->Schedule(key.data(), keyLen, CipherDirection::Encrypt) ||
            !cipher->Blocks(block.data(), block.data(), 1) || block != FromHex(v.cipher) ||
            !cipher->Schedule(key.data(), keyLen, CipherDirection::Decrypt) ||
            !cipher->Blocks(block.data(), block.data(), 1) || block != plain)
            return false;
    }
    return true;
}

TEST(OpensslLoading, RunsOnLibcryptoWhereItLoads)
{
    EXPECT_TRUE(FollowsAppendixC());
    EXPECT_TRUE(LibcryptoLoaded());
}

// libcrypto is loaded once per process, so a missing one is tried in a process of its own: the
// test program started again for this test alone, which reports on its standard error.
TEST(OpensslLoading, FallsBackToPortableWithoutLibcrypto)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const bool set = SetLibcryptoFile("libcrypto.so.0-absent");
            const bool follows = FollowsAppendixC();
            const bool loaded = LibcryptoLoaded();
            std::fprintf(stderr, "file set: %s, appendix C: %s, runs on: %s\n", set ? "yes" : "no",
                         follows ? "followed" : "not followed", loaded ? "libcrypto" : "portable");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "file set: yes, appendix C: followed, runs on: portable");
}

}  // namespace
}  // namespace servoprog::crypto
