#pragma once

// Inside the AES component: the block cipher that backs TXAes, and cipher block chaining written
// once above it. Not for use outside src/crypto, its tests and benchmarks.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace servoprog::crypto {

inline constexpr std::size_t kAesBlock = 16;

enum class CipherDirection { Encrypt, Decrypt };

// AES on whole 16-byte blocks (electronic code book) under one key schedule, built for one
// direction. Bytes are in the order of FIPS-197: the first byte of a block is the first byte of
// the state, and keys likewise.
class BlockCipher {
public:
    virtual ~BlockCipher() = default;
    // Expands a key of keyLen bytes for the direction. False, leaving no usable schedule, when
    // keyLen is not 16, 24 or 32 or key is null.
    virtual bool Schedule(const std::uint8_t* key, int keyLen, CipherDirection direction) = 0;
    // Transforms count blocks in the direction of the schedule; out may equal in. False when no
    // schedule was built.
    virtual bool Blocks(const std::uint8_t* in, std::uint8_t* out, std::size_t count) const = 0;
};

enum class AesBackend { Openssl, Portable };

// The backend chosen for this build (SERVOPROG_AES_BACKEND); TXAes runs on it. The OpenSSL
// backend's ciphers run on the portable code where libcrypto cannot be loaded (OpensslAes.h).
AesBackend ActiveBackend();
// A cipher of the given backend without a schedule, or null when that backend is not built in.
std::unique_ptr<BlockCipher> NewBlockCipher(AesBackend backend);

// CBC over len bytes (a multiple of 16, possibly 0) from a 16-byte initial vector, which is left
// unchanged, with a cipher scheduled for the matching direction. out may equal in.
bool CbcEncrypt(const BlockCipher& cipher, const std::uint8_t* iv, const std::uint8_t* in, std::uint8_t* out,
                std::size_t len);
bool CbcDecrypt(const BlockCipher& cipher, const std::uint8_t* iv, const std::uint8_t* in, std::uint8_t* out,
                std::size_t len);

}  // namespace servoprog::crypto
