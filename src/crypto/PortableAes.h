#pragma once

#include <array>
#include <cstdint>

#include "crypto/BlockCipher.h"

namespace servoprog::crypto {

// AES as FIPS-197 defines it (key expansion for 128-, 192- and 256-bit keys, the cipher and the
// inverse cipher) in plain C++, for builds without OpenSSL such as the WebAssembly one, and for the
// OpenSSL backend where libcrypto cannot be loaded.
//
// It is bitsliced: the state of up to four blocks is held as eight 64-bit planes, plane b holding
// bit b of every byte, and every step is a fixed sequence of word operations. SubBytes computes
// the S-box from its definition (the inverse in GF(2^8), then the affine map), so no table is
// indexed by key or data bytes.
class PortableAes final : public BlockCipher {
public:
    using Planes = std::array<std::uint64_t, 8>;

    bool Schedule(const std::uint8_t* key, int keyLen, CipherDirection direction) override;
    bool Blocks(const std::uint8_t* in, std::uint8_t* out, std::size_t count) const override;

private:
    // Round keys in plane form, the same key in each of the four blocks' places.
    std::array<Planes, 15> roundKeys_{};
    int rounds_ = 0;  // 0 while there is no schedule
    CipherDirection direction_ = CipherDirection::Encrypt;
};

}  // namespace servoprog::crypto
