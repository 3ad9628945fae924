#include "crypto/OpensslAes.h"

#include <dlfcn.h>
#include <openssl/evp.h>
#include <openssl/opensslv.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <optional>
#include <string>

#include "crypto/PortableAes.h"

namespace servoprog::crypto {
namespace {

#define SERVOPROG_LIBCRYPTO_TEXT(major) #major
#define SERVOPROG_LIBCRYPTO_FILE(major) "libcrypto.so." SERVOPROG_LIBCRYPTO_TEXT(major)
// The libcrypto whose functions have the types the headers declare: the one of their major version.
constexpr const char* kLibcryptoFile = SERVOPROG_LIBCRYPTO_FILE(OPENSSL_VERSION_MAJOR);
#undef SERVOPROG_LIBCRYPTO_FILE
#undef SERVOPROG_LIBCRYPTO_TEXT

// What the backend takes from libcrypto: its functions, typed as the headers declare them, and
// the provider's ECB ciphers, fetched once (fetching on every call would cost more than a 512-byte
// buffer takes to decipher). All of it lives until the program ends.
struct Libcrypto {
    decltype(&EVP_CIPHER_fetch) cipherFetch = nullptr;
    decltype(&EVP_CIPHER_CTX_new) contextNew = nullptr;
    decltype(&EVP_CIPHER_CTX_free) contextFree = nullptr;
    decltype(&EVP_CipherInit_ex) cipherInit = nullptr;
    decltype(&EVP_CIPHER_CTX_set_padding) setPadding = nullptr;
    decltype(&EVP_CipherUpdate) cipherUpdate = nullptr;
    // AES-128, AES-192 and AES-256
    std::array<EVP_CIPHER*, 3> ecb{};

    const EVP_CIPHER* EcbCipherFor(int keyLen) const
    {
        if (keyLen != 16 && keyLen != 24 && keyLen != 32)
            return nullptr;
        return ecb[static_cast<std::size_t>(keyLen / 8 - 2)];
    }
};

std::string& LibcryptoFile()
{
    static std::string file = kLibcryptoFile;
    return file;
}

std::atomic<bool> loadTried{false};

template <typename Function>
bool Resolve(void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(::dlsym(library, name));
    return function != nullptr;
}

// Loads libcrypto and takes from it what the backend needs; nothing when any of it is missing.
// The library is never unloaded.
std::optional<Libcrypto> Load()
{
    loadTried = true;
    void* library = ::dlopen(LibcryptoFile().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return std::nullopt;
    Libcrypto lib;
    if (!Resolve(library, "EVP_CIPHER_fetch", lib.cipherFetch) ||
        !Resolve(library, "EVP_CIPHER_CTX_new", lib.contextNew) ||
        !Resolve(library, "EVP_CIPHER_CTX_free", lib.contextFree) ||
        !Resolve(library, "EVP_CipherInit_ex", lib.cipherInit) ||
        !Resolve(library, "EVP_CIPHER_CTX_set_padding", lib.setPadding) ||
        !Resolve(library, "EVP_CipherUpdate", lib.cipherUpdate))
        return std::nullopt;
    lib.ecb = {
        lib.cipherFetch(nullptr, "AES-128-ECB", nullptr),
        lib.cipherFetch(nullptr, "AES-192-ECB", nullptr),
        lib.cipherFetch(nullptr, "AES-256-ECB", nullptr),
    };
    if (std::find(lib.ecb.begin(), lib.ecb.end(), nullptr) != lib.ecb.end())
        return std::nullopt;
    return lib;
}

// The process's libcrypto, loaded at the first call; null when it could not be loaded whole.
const Libcrypto* ProcessLibcrypto()
{
    static const std::optional<Libcrypto> lib = Load();
    return lib ? &*lib : nullptr;
}

class OpensslAes final : public BlockCipher {
public:
    bool Schedule(const std::uint8_t* key, int keyLen, CipherDirection direction) override
    {
        scheduled_ = false;
        // The first schedule decides what this cipher runs on.
        if (!lib_ && !portable_) {
            lib_ = ProcessLibcrypto();
            if (!lib_)
                portable_ = std::make_unique<PortableAes>();
        }
        if (portable_)
            return portable_->Schedule(key, keyLen, direction);

        const EVP_CIPHER* cipher = lib_->EcbCipherFor(keyLen);
        if (!cipher || !key)
            return false;
        if (!evp_)
            evp_.reset(lib_->contextNew());
        if (!evp_)
            return false;
        const int encrypt = direction == CipherDirection::Encrypt ? 1 : 0;
        if (lib_->cipherInit(evp_.get(), cipher, nullptr, key, nullptr, encrypt) != 1)
            return false;
        lib_->setPadding(evp_.get(), 0);
        scheduled_ = true;
        return true;
    }

    bool Blocks(const std::uint8_t* in, std::uint8_t* out, std::size_t count) const override
    {
        if (portable_)
            return portable_->Blocks(in, out, count);
        if (!scheduled_)
            return false;
        // EVP counts bytes in int; larger runs go through in pieces.
        constexpr std::size_t kMaxPiece = std::size_t{1} << 30;
        std::size_t len = count * kAesBlock;
        while (len > 0) {
            const std::size_t piece = std::min(len, kMaxPiece);
            int written = 0;
            if (lib_->cipherUpdate(evp_.get(), out, &written, in, static_cast<int>(piece)) != 1 ||
                written != static_cast<int>(piece))
                return false;
            in += piece;
            out += piece;
            len -= piece;
        }
        return true;
    }

private:
    // A context exists only once the process's libcrypto is loaded.
    struct FreeEvp {
        void operator()(EVP_CIPHER_CTX* evp) const { ProcessLibcrypto()->contextFree(evp); }
    };
    const Libcrypto* lib_ = nullptr;
    std::unique_ptr<EVP_CIPHER_CTX, FreeEvp> evp_;
    std::unique_ptr<PortableAes> portable_;  // in place of libcrypto where it could not be loaded
    bool scheduled_ = false;
};

}  // namespace

std::unique_ptr<BlockCipher> NewOpensslAes()
{
    return std::make_unique<OpensslAes>();
}

bool SetLibcryptoFile(const char* file)
{
    if (loadTried || !file)
        return false;
    LibcryptoFile() = file;
    return true;
}

bool LibcryptoLoaded()
{
    return ProcessLibcrypto() != nullptr;
}

}  // namespace servoprog::crypto
