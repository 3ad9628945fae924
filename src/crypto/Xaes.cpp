#include "crypto/Xaes.h"

#include <openssl/evp.h>

#include <algorithm>
#include <sys/types.h>
#include <vector>

#include "core/Person.h"

namespace servoprog {
namespace {

// Files are read and written in pieces of this size (a multiple of the block size).
constexpr std::size_t kFileChunk = 64 * 1024;

// The provider's ciphers, fetched once: fetching on every call would cost more than a 512-byte
// buffer takes to decipher. They live until the program ends.
const EVP_CIPHER* CipherFor(int keyLen, bool chained)
{
    static const std::array<EVP_CIPHER*, 6> ciphers = {
        EVP_CIPHER_fetch(nullptr, "AES-128-ECB", nullptr), EVP_CIPHER_fetch(nullptr, "AES-192-ECB", nullptr),
        EVP_CIPHER_fetch(nullptr, "AES-256-ECB", nullptr), EVP_CIPHER_fetch(nullptr, "AES-128-CBC", nullptr),
        EVP_CIPHER_fetch(nullptr, "AES-192-CBC", nullptr), EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr),
    };
    if (keyLen != 16 && keyLen != 24 && keyLen != 32)
        return nullptr;
    return ciphers[(chained ? 3 : 0) + static_cast<std::size_t>(keyLen / 8 - 2)];
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File OpenFile(const std::filesystem::path& path, const char* mode)
{
    return File(std::fopen(path.c_str(), mode));
}

// Closes a file that was written to, reporting whether everything reached it.
bool CloseWritten(File& file)
{
    return std::fclose(file.release()) == 0;
}

std::size_t RoundUpToBlock(std::size_t n)
{
    return (n + TXAes::kBlockSize - 1) / TXAes::kBlockSize * TXAes::kBlockSize;
}

}  // namespace

aes_ctx::aes_ctx() : evp_(EVP_CIPHER_CTX_new()) {}

aes_ctx::~aes_ctx() = default;

void aes_ctx::FreeEvp::operator()(evp_cipher_ctx_st* evp) const
{
    EVP_CIPHER_CTX_free(evp);
}

void TXAes::SetKeyLen(int keyLen)
{
    if (keyLen == 16 || keyLen == 24 || keyLen == 32) {
        keyLen_ = keyLen;
        return;
    }
    if (person_)
        person_->ShowError("密钥长度只能为16，24，32");
}

int TXAes::BuildSchedule(const std::uint8_t* key, int keyLen, aes_ctx& cx, AesDirection direction,
                         const std::uint8_t* iv)
{
    cx.direction_ = AesDirection::None;
    cx.rounds_ = 0;
    const EVP_CIPHER* cipher = CipherFor(keyLen, iv != nullptr);
    if (!cipher || !key || !cx.evp_)
        return 0;
    const int encrypt = direction == AesDirection::Encrypt ? 1 : 0;
    if (EVP_CipherInit_ex(cx.evp_.get(), cipher, nullptr, key, iv, encrypt) != 1)
        return 0;
    EVP_CIPHER_CTX_set_padding(cx.evp_.get(), 0);
    cx.rounds_ = keyLen / 4 + 6;
    cx.direction_ = direction;
    return 1;
}

bool TXAes::Transform(const aes_ctx& cx, const std::uint8_t* in, std::uint8_t* out, std::size_t len)
{
    // EVP counts in int; larger buffers go through in pieces, the chaining carried in the context.
    constexpr std::size_t kMaxPiece = std::size_t{1} << 30;
    while (len > 0) {
        const std::size_t piece = std::min(len, kMaxPiece);
        int written = 0;
        if (EVP_CipherUpdate(cx.evp_.get(), out, &written, in, static_cast<int>(piece)) != 1 ||
            written != static_cast<int>(piece))
            return false;
        in += piece;
        out += piece;
        len -= piece;
    }
    return true;
}

int TXAes::aes_enc_key(const std::uint8_t* key, int keyLen, aes_ctx& cx)
{
    return BuildSchedule(key, keyLen, cx, AesDirection::Encrypt, nullptr);
}

int TXAes::aes_dec_key(const std::uint8_t* key, int keyLen, aes_ctx& cx)
{
    return BuildSchedule(key, keyLen, cx, AesDirection::Decrypt, nullptr);
}

int TXAes::aes_enc_blk(const std::uint8_t* in, std::uint8_t* out, const aes_ctx& cx)
{
    if (cx.direction_ != AesDirection::Encrypt || !in || !out)
        return 0;
    return Transform(cx, in, out, kBlockSize) ? 1 : 0;
}

int TXAes::aes_dec_blk(const std::uint8_t* in, std::uint8_t* out, const aes_ctx& cx)
{
    if (cx.direction_ != AesDirection::Decrypt || !in || !out)
        return 0;
    return Transform(cx, in, out, kBlockSize) ? 1 : 0;
}

bool TXAes::AESEncBlk(const std::uint8_t* in, std::uint8_t* out, const std::uint8_t* key) const
{
    aes_ctx cx;
    return aes_enc_key(key, keyLen_, cx) == 1 && aes_enc_blk(in, out, cx) == 1;
}

bool TXAes::AESDecBlk(const std::uint8_t* in, std::uint8_t* out, const std::uint8_t* key) const
{
    aes_ctx cx;
    return aes_dec_key(key, keyLen_, cx) == 1 && aes_dec_blk(in, out, cx) == 1;
}

bool TXAes::AESEncBuf(const std::uint8_t* in, std::size_t len, std::uint8_t* out, const std::uint8_t* key,
                      const std::uint8_t* iv) const
{
    if (len == 0 || len % kBlockSize != 0 || !in || !out || !iv)
        return false;
    aes_ctx cx;
    return BuildSchedule(key, keyLen_, cx, AesDirection::Encrypt, iv) == 1 && Transform(cx, in, out, len);
}

bool TXAes::AESDecBuf(const std::uint8_t* in, std::size_t len, std::uint8_t* out, const std::uint8_t* key,
                      const std::uint8_t* iv) const
{
    if (len == 0 || len % kBlockSize != 0 || !in || !out || !iv)
        return false;
    aes_ctx cx;
    return BuildSchedule(key, keyLen_, cx, AesDirection::Decrypt, iv) == 1 && Transform(cx, in, out, len);
}

bool TXAes::AESEncBuf(std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                      std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv) const
{
    if (out.size() < in.size() || key.size() < static_cast<std::size_t>(keyLen_) || iv.size() < kBlockSize)
        return false;
    return AESEncBuf(in.data(), in.size(), out.data(), key.data(), iv.data());
}

bool TXAes::AESDecBuf(std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                      std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv) const
{
    if (out.size() < in.size() || key.size() < static_cast<std::size_t>(keyLen_) || iv.size() < kBlockSize)
        return false;
    return AESDecBuf(in.data(), in.size(), out.data(), key.data(), iv.data());
}

std::int32_t TXAes::GetFileSize(std::FILE* file)
{
    if (!file)
        return -1;
    const off_t here = ::ftello(file);
    if (here < 0 || ::fseeko(file, 0, SEEK_END) != 0)
        return -1;
    const off_t size = ::ftello(file);
    if (::fseeko(file, here, SEEK_SET) != 0 || size < 0 || size > INT32_MAX)
        return -1;
    return static_cast<std::int32_t>(size);
}

bool TXAes::AESEncFile(const std::filesystem::path& source, const std::filesystem::path& destination,
                       const std::uint8_t* key)
{
    // Opened for update as well, so a source the user may not change is refused.
    File in = OpenFile(source, "r+b");
    if (!in)
        return false;
    const std::int32_t length = GetFileSize(in.get());
    if (length < 0)
        return false;
    File out = OpenFile(destination, "wb");
    if (!out)
        return false;

    aes_ctx headerCx;
    if (aes_enc_key(key, keyLen_, headerCx) != 1)
        return false;
    const auto stored = static_cast<std::uint32_t>(length);
    for (int i = 0; i < 4; ++i)
        header_[i] = static_cast<std::uint8_t>(stored >> (8 * i));
    std::fill(header_.begin() + 4, header_.end(), kFileMarker);
    std::array<std::uint8_t, kBlockSize> headerBlock{};
    if (aes_enc_blk(header_.data(), headerBlock.data(), headerCx) != 1 ||
        std::fwrite(headerBlock.data(), 1, kBlockSize, out.get()) != kBlockSize)
        return false;

    const std::array<std::uint8_t, kBlockSize> zeroVector{};
    aes_ctx bodyCx;
    if (BuildSchedule(key, keyLen_, bodyCx, AesDirection::Encrypt, zeroVector.data()) != 1)
        return false;
    auto remaining = static_cast<std::size_t>(length);
    std::vector<std::uint8_t> buffer(std::min(kFileChunk, RoundUpToBlock(remaining)));
    while (remaining > 0) {
        const std::size_t want = std::min(remaining, buffer.size());
        // A source that shrank since its size was taken would leave the body short of its header.
        if (std::fread(buffer.data(), 1, want, in.get()) != want)
            return false;
        const std::size_t padded = RoundUpToBlock(want);
        std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(want),
                  buffer.begin() + static_cast<std::ptrdiff_t>(padded), 0);
        if (!Transform(bodyCx, buffer.data(), buffer.data(), padded) ||
            std::fwrite(buffer.data(), 1, padded, out.get()) != padded)
            return false;
        remaining -= want;
    }
    return CloseWritten(out);
}

int TXAes::AESDecFile(const std::filesystem::path& source, const std::filesystem::path& destination,
                      const std::uint8_t* key)
{
    File in = OpenFile(source, "rb");
    if (!in)
        return 0;
    File out = OpenFile(destination, "wb");
    if (!out)
        return 0;

    aes_ctx headerCx;
    if (aes_dec_key(key, keyLen_, headerCx) != 1)
        return 0;
    std::array<std::uint8_t, kBlockSize> headerBlock{};
    if (std::fread(headerBlock.data(), 1, kBlockSize, in.get()) != kBlockSize)
        return -2;
    if (aes_dec_blk(headerBlock.data(), header_.data(), headerCx) != 1)
        return 0;
    if (header_[4] != kFileMarker || header_[5] != kFileMarker)
        return -1;

    const std::int32_t length = static_cast<std::int32_t>(
        static_cast<std::uint32_t>(header_[0]) | static_cast<std::uint32_t>(header_[1]) << 8 |
        static_cast<std::uint32_t>(header_[2]) << 16 | static_cast<std::uint32_t>(header_[3]) << 24);
    const std::int32_t total = GetFileSize(in.get());
    if (length < 0 || total < 0 || total < length || total % static_cast<std::int32_t>(kBlockSize) != 0)
        return -2;

    const std::array<std::uint8_t, kBlockSize> zeroVector{};
    aes_ctx bodyCx;
    if (BuildSchedule(key, keyLen_, bodyCx, AesDirection::Decrypt, zeroVector.data()) != 1)
        return 0;
    auto remaining = static_cast<std::size_t>(length);
    std::vector<std::uint8_t> buffer(std::min(kFileChunk, RoundUpToBlock(remaining)));
    while (remaining > 0) {
        const std::size_t want = std::min(RoundUpToBlock(remaining), buffer.size());
        const std::size_t got = std::fread(buffer.data(), 1, want, in.get());
        const std::size_t whole = got / kBlockSize * kBlockSize;
        const std::size_t keep = std::min(whole, remaining);
        if (!Transform(bodyCx, buffer.data(), buffer.data(), whole) ||
            std::fwrite(buffer.data(), 1, keep, out.get()) != keep)
            return 0;
        remaining -= keep;
        if (got < want)
            return CloseWritten(out) ? -3 : 0;
    }
    return CloseWritten(out) ? 1 : 0;
}

char* TXAes::HexToStr(const std::uint8_t* in, char* out, int count)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    if (!out)
        return out;
    char* next = out;
    for (int i = 0; i < count && in; ++i) {
        *next++ = kDigits[in[i] >> 4];
        *next++ = kDigits[in[i] & 0x0F];
    }
    *next = '\0';
    return out;
}

namespace {

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

bool TXAes::StrToHex(const char* in, int len, std::uint8_t* out, int count)
{
    if (len < 0 || count < 0 || (len > 0 && !in) || (count > 0 && !out))
        return false;
    const std::int64_t digits = std::int64_t{2} * count;
    if (len > digits)
        return false;
    // The text is read as if left-padded with '0' to 2 * count digits.
    const std::int64_t pad = digits - len;
    for (int i = 0; i < len; ++i)
        if (HexDigitValue(in[i]) < 0)
            return false;
    auto digitAt = [&](std::int64_t index) { return index < pad ? 0 : HexDigitValue(in[index - pad]); };
    for (int i = 0; i < count; ++i)
        out[i] = static_cast<std::uint8_t>(digitAt(2 * std::int64_t{i}) << 4 | digitAt(2 * std::int64_t{i} + 1));
    return true;
}

}  // namespace servoprog
