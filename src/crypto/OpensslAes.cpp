#include "crypto/OpensslAes.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>

namespace servoprog::crypto {
namespace {

// The provider's ECB ciphers, fetched once: fetching on every call would cost more than a
// 512-byte buffer takes to decipher. They live until the program ends.
const EVP_CIPHER* EcbCipherFor(int keyLen)
{
    static const std::array<EVP_CIPHER*, 3> ciphers = {
        EVP_CIPHER_fetch(nullptr, "AES-128-ECB", nullptr),
        EVP_CIPHER_fetch(nullptr, "AES-192-ECB", nullptr),
        EVP_CIPHER_fetch(nullptr, "AES-256-ECB", nullptr),
    };
    if (keyLen != 16 && keyLen != 24 && keyLen != 32)
        return nullptr;
    return ciphers[static_cast<std::size_t>(keyLen / 8 - 2)];
}

class OpensslAes final : public BlockCipher {
public:
    bool Schedule(const std::uint8_t* key, int keyLen, CipherDirection direction) override
    {
        scheduled_ = false;
        const EVP_CIPHER* cipher = EcbCipherFor(keyLen);
        if (!cipher || !key || !evp_)
            return false;
        const int encrypt = direction == CipherDirection::Encrypt ? 1 : 0;
        if (EVP_CipherInit_ex(evp_.get(), cipher, nullptr, key, nullptr, encrypt) != 1)
            return false;
        EVP_CIPHER_CTX_set_padding(evp_.get(), 0);
        scheduled_ = true;
        return true;
    }

    bool Blocks(const std::uint8_t* in, std::uint8_t* out, std::size_t count) const override
    {
        if (!scheduled_)
            return false;
        // EVP counts bytes in int; larger runs go through in pieces.
        constexpr std::size_t kMaxPiece = std::size_t{1} << 30;
        std::size_t len = count * kAesBlock;
        while (len > 0) {
            const std::size_t piece = std::min(len, kMaxPiece);
            int written = 0;
            if (EVP_CipherUpdate(evp_.get(), out, &written, in, static_cast<int>(piece)) != 1 ||
                written != static_cast<int>(piece))
                return false;
            in += piece;
            out += piece;
            len -= piece;
        }
        return true;
    }

private:
    struct FreeEvp {
        void operator()(EVP_CIPHER_CTX* evp) const { EVP_CIPHER_CTX_free(evp); }
    };
    std::unique_ptr<EVP_CIPHER_CTX, FreeEvp> evp_{EVP_CIPHER_CTX_new()};
    bool scheduled_ = false;
};

}  // namespace

std::unique_ptr<BlockCipher> NewOpensslAes()
{
    return std::make_unique<OpensslAes>();
}

}  // namespace servoprog::crypto
