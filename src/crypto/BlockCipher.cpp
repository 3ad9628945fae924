#include "crypto/BlockCipher.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "crypto/PortableAes.h"
#if SERVOPROG_AES_OPENSSL
#include "crypto/OpensslAes.h"
#endif

namespace servoprog::crypto {
namespace {

// Deciphering goes through the cipher this many bytes at a time, so that a backend can work on
// several independent blocks at once.
constexpr std::size_t kDecryptChunk = 1024;

}  // namespace

AesBackend ActiveBackend()
{
#if SERVOPROG_AES_OPENSSL
    return AesBackend::Openssl;
#else
    return AesBackend::Portable;
#endif
}

std::unique_ptr<BlockCipher> NewBlockCipher(AesBackend backend)
{
    switch (backend) {
    case AesBackend::Portable:
        return std::make_unique<PortableAes>();
    case AesBackend::Openssl:
#if SERVOPROG_AES_OPENSSL
        return NewOpensslAes();
#else
        return nullptr;
#endif
    }
    return nullptr;
}

bool CbcEncrypt(const BlockCipher& cipher, const std::uint8_t* iv, const std::uint8_t* in, std::uint8_t* out,
                std::size_t len)
{
    if (len % kAesBlock != 0 || !iv || (len > 0 && (!in || !out)))
        return false;
    std::array<std::uint8_t, kAesBlock> chain;
    std::copy_n(iv, kAesBlock, chain.begin());
    // Each block depends on the one before, so they go one by one.
    for (std::size_t at = 0; at < len; at += kAesBlock) {
        for (std::size_t i = 0; i < kAesBlock; ++i)
            chain[i] ^= in[at + i];
        if (!cipher.Blocks(chain.data(), chain.data(), 1))
            return false;
        std::copy(chain.begin(), chain.end(), out + at);
    }
    return true;
}

bool CbcDecrypt(const BlockCipher& cipher, const std::uint8_t* iv, const std::uint8_t* in, std::uint8_t* out,
                std::size_t len)
{
    if (len % kAesBlock != 0 || !iv || (len > 0 && (!in || !out)))
        return false;
    std::array<std::uint8_t, kAesBlock> chain;
    std::copy_n(iv, kAesBlock, chain.begin());
    // The enciphered blocks are kept aside before out (possibly the same memory) is written, as
    // each one is the chaining block of the next.
    std::array<std::uint8_t, kDecryptChunk> kept;
    while (len > 0) {
        const std::size_t piece = std::min(len, kDecryptChunk);
        std::memcpy(kept.data(), in, piece);
        if (!cipher.Blocks(kept.data(), out, piece / kAesBlock))
            return false;
        for (std::size_t i = 0; i < kAesBlock; ++i)
            out[i] ^= chain[i];
        for (std::size_t i = kAesBlock; i < piece; ++i)
            out[i] ^= kept[i - kAesBlock];
        std::copy_n(kept.begin() + static_cast<std::ptrdiff_t>(piece - kAesBlock), kAesBlock, chain.begin());
        in += piece;
        out += piece;
        len -= piece;
    }
    return true;
}

}  // namespace servoprog::crypto
