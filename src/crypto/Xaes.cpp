/*
 * Carries out the TXAes operations on top of a cipher backend. Each keyed operation builds a local
 * aes_ctx, and BuildSchedule gets it a cipher from crypto::NewBlockCipher for the active backend
 * and schedules the key for one direction. Single blocks, or crypto::CbcEncrypt and CbcDecrypt,
 * then run through that context. The file format is layered on these: a header block plus a body
 * enciphered in CBC mode from a zero vector, handled in memory by AESEncBytes and AESDecBytes and
 * read whole from disk by AESEncFile and AESDecFile. Every key schedule is dropped with its
 * context when the call ends.
 */
#include "crypto/Xaes.h"

#include <algorithm>
#include <sys/types.h>

#include "core/HexText.h"
#include "crypto/BlockCipher.h"

namespace servoprog {
namespace {

using crypto::kAesBlock;

struct FileCloser {
    // unique_ptr calls its deleter only for a non-null pointer, so a failed fopen is never passed
    // to fclose.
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
    // release hands the stream over so the unique_ptr does not close it a second time. fclose
    // flushes buffered output, so a write error that fwrite did not report shows up here as a
    // non-zero result.
    return std::fclose(file.release()) == 0;
}

std::size_t RoundUpToBlock(std::size_t n)
{
    // Example: 20 gives (20 + 15) / 16 * 16 = 32, while 32 stays 32 and 0 stays 0. Callers keep n
    // within kMaxContentLength or a non-negative int32, far from overflow.
    return (n + kAesBlock - 1) / kAesBlock * kAesBlock;
}

// Serves as the initial vector of every file body, so the body's chaining does not depend on the
// header block.
constexpr std::array<std::uint8_t, kAesBlock> kZeroVector{};

}  // namespace

// Defined here, where BlockCipher is a complete type, because the unique_ptr member must be able
// to delete it.
aes_ctx::aes_ctx() = default;

aes_ctx::~aes_ctx() = default;

bool TXAes::SetKeyLen(int keyLen)
{
    // A refused length leaves keyLen_ as it was, which is 16 by default.
    if (keyLen != 16 && keyLen != 24 && keyLen != 32)
        return false;
    keyLen_ = keyLen;
    return true;
}

int TXAes::BuildSchedule(const std::uint8_t* key, int keyLen, aes_ctx& cx, AesDirection direction)
{
    // The context is marked unusable first, so if scheduling fails the block functions refuse it
    // instead of running a stale or half-built schedule.
    cx.direction_ = AesDirection::None;
    cx.rounds_ = 0;
    // A context that already holds a backend cipher reuses it; only its schedule is replaced.
    if (!cx.cipher_)
        cx.cipher_ = crypto::NewBlockCipher(crypto::ActiveBackend());
    const auto cipherDirection =
        direction == AesDirection::Encrypt ? crypto::CipherDirection::Encrypt : crypto::CipherDirection::Decrypt;
    if (!cx.cipher_ || !cx.cipher_->Schedule(key, keyLen, cipherDirection))
        return 0;
    // The round count comes from the key length in 32-bit words: 16 bytes give 16 / 4 + 6 = 10, 24
    // give 12 and 32 give 14.
    cx.rounds_ = keyLen / 4 + 6;
    cx.direction_ = direction;
    return 1;
}

int TXAes::aes_enc_key(const std::uint8_t* key, int keyLen, aes_ctx& cx)
{
    return BuildSchedule(key, keyLen, cx, AesDirection::Encrypt);
}

int TXAes::aes_dec_key(const std::uint8_t* key, int keyLen, aes_ctx& cx)
{
    return BuildSchedule(key, keyLen, cx, AesDirection::Decrypt);
}

int TXAes::aes_enc_blk(const std::uint8_t* in, std::uint8_t* out, const aes_ctx& cx)
{
    // direction_ is set only after a successful schedule, so passing this check also means cipher_
    // is non-null.
    if (cx.direction_ != AesDirection::Encrypt || !in || !out)
        return 0;
    return cx.cipher_->Blocks(in, out, 1) ? 1 : 0;
}

int TXAes::aes_dec_blk(const std::uint8_t* in, std::uint8_t* out, const aes_ctx& cx)
{
    if (cx.direction_ != AesDirection::Decrypt || !in || !out)
        return 0;
    return cx.cipher_->Blocks(in, out, 1) ? 1 : 0;
}

bool TXAes::AESEncBlk(const std::uint8_t* in, std::uint8_t* out, const std::uint8_t* key) const
{
    // The context is local, so the key is scheduled anew on every call.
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
    // Checked before the key is scheduled, so a bad length or a null pointer is refused without
    // touching the backend.
    if (len == 0 || len % kBlockSize != 0 || !in || !out || !iv)
        return false;
    aes_ctx cx;
    return aes_enc_key(key, keyLen_, cx) == 1 && crypto::CbcEncrypt(*cx.cipher_, iv, in, out, len);
}

bool TXAes::AESDecBuf(const std::uint8_t* in, std::size_t len, std::uint8_t* out, const std::uint8_t* key,
                      const std::uint8_t* iv) const
{
    if (len == 0 || len % kBlockSize != 0 || !in || !out || !iv)
        return false;
    aes_ctx cx;
    return aes_dec_key(key, keyLen_, cx) == 1 && crypto::CbcDecrypt(*cx.cipher_, iv, in, out, len);
}

bool TXAes::AESEncBuf(std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                      std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv) const
{
    // keyLen_ is the number of key bytes the schedule reads, so a shorter span is refused here.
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

bool TXAes::AESEncBytes(std::span<const std::uint8_t> content, std::vector<std::uint8_t>& file,
                        const std::uint8_t* key) const
{
    // Cleared first, so every false return leaves file empty.
    file.clear();
    aes_ctx cx;
    if (!ContentFitsFile(content.size()) || aes_enc_key(key, keyLen_, cx) != 1)
        return false;

    std::array<std::uint8_t, kBlockSize> header;
    const auto length = static_cast<std::uint32_t>(content.size());
    // The length is stored little-endian in bytes 0 to 3: 20 bytes of content give 14 00 00 00,
    // followed by twelve 0x5A bytes.
    for (std::size_t i = 0; i < 4; ++i)
        header[i] = static_cast<std::uint8_t>(length >> (8 * i));
    std::fill(header.begin() + 4, header.end(), kFileMarker);

    // The body is the content padded with zeros, enciphered where it lies.
    const std::size_t body = RoundUpToBlock(content.size());
    // resize after clear sets every byte to zero, and the copy overwrites only the first
    // content.size() body bytes, which leaves the padding zero. Example: 20 bytes give a body of
    // 32 and a file of 48.
    file.resize(kBlockSize + body);
    std::copy(content.begin(), content.end(), file.begin() + kBlockSize);
    // The header is enciphered as one block on its own, and the body is a separate CBC run from
    // kZeroVector, done in place.
    if (aes_enc_blk(header.data(), file.data(), cx) != 1 ||
        !crypto::CbcEncrypt(*cx.cipher_, kZeroVector.data(), file.data() + kBlockSize, file.data() + kBlockSize,
                            body)) {
        file.clear();
        return false;
    }
    return true;
}

int TXAes::AESDecBytes(std::span<const std::uint8_t> file, std::vector<std::uint8_t>& content,
                       const std::uint8_t* key) const
{
    // Cleared first, so every result other than 1 and -3 leaves content empty.
    content.clear();
    aes_ctx cx;
    if (aes_dec_key(key, keyLen_, cx) != 1)
        return 0;
    // Sizes no file of this format has; the larger ones are not even looked at.
    if (file.size() < kBlockSize || file.size() > static_cast<std::size_t>(INT32_MAX))
        return -2;

    std::array<std::uint8_t, kBlockSize> header;
    if (aes_dec_blk(file.data(), header.data(), cx) != 1)
        return 0;
    // Only two of the twelve marker bytes are compared.
    if (header[4] != kFileMarker || header[5] != kFileMarker)
        return -1;
    // Reassembled little-endian and read as signed, so a stored length with its top bit set is
    // negative and refused below.
    const auto length = static_cast<std::int32_t>(
        static_cast<std::uint32_t>(header[0]) | static_cast<std::uint32_t>(header[1]) << 8 |
        static_cast<std::uint32_t>(header[2]) << 16 | static_cast<std::uint32_t>(header[3]) << 24);
    if (length < 0 || file.size() < static_cast<std::size_t>(length) || file.size() % kBlockSize != 0)
        return -2;

    // The size was compared with L header included, so a file that passed may still lack body
    // blocks: those that are there are deciphered.
    const std::size_t wanted = RoundUpToBlock(static_cast<std::size_t>(length));
    // Example: L = 20 in a 48-byte file gives wanted 32 and present min(32, 32) = 32. L = 40 in
    // the same file passes the size check (48 >= 40) but gives wanted 48 and present 32, so the
    // result is -3.
    const std::size_t present = std::min(wanted, file.size() - kBlockSize);
    content.resize(present);
    if (!crypto::CbcDecrypt(*cx.cipher_, kZeroVector.data(), file.data() + kBlockSize, content.data(), present)) {
        content.clear();
        return 0;
    }
    if (present < wanted)
        return -3;
    // Drops the zero padding: 32 deciphered bytes are cut to L = 20.
    content.resize(static_cast<std::size_t>(length));
    return 1;
}

std::int32_t TXAes::GetFileSize(std::FILE* file)
{
    if (!file)
        return -1;
    // The position is saved, the end is sought to read the size, and the position is restored. A
    // failed restore counts as failure, so callers never read from an unexpected place.
    const off_t here = ::ftello(file);
    if (here < 0 || ::fseeko(file, 0, SEEK_END) != 0)
        return -1;
    const off_t size = ::ftello(file);
    if (::fseeko(file, here, SEEK_SET) != 0 || size < 0 || size > INT32_MAX)
        return -1;
    return static_cast<std::int32_t>(size);
}

bool TXAes::AESEncFile(const std::filesystem::path& source, const std::filesystem::path& destination,
                       const std::uint8_t* key) const
{
    // Opened for update as well, so a source the user may not change is refused.
    File in = OpenFile(source, "r+b");
    if (!in)
        return false;
    const std::int32_t length = GetFileSize(in.get());
    if (length < 0 || !ContentFitsFile(static_cast<std::uint64_t>(length)))
        return false;
    // A source that shrank since its size was taken would leave the body short of its header.
    std::vector<std::uint8_t> content(static_cast<std::size_t>(length));
    // Reads from the start, because GetFileSize restored the position of the just-opened file.
    if (!content.empty() && std::fread(content.data(), 1, content.size(), in.get()) != content.size())
        return false;
    // The source is closed, with its bytes held in memory, before the destination is opened with
    // truncation, so both paths may name the same file.
    in.reset();

    std::vector<std::uint8_t> file;
    // An encipher failure returns before the destination is opened, which leaves it untouched.
    if (!AESEncBytes(content, file, key))
        return false;
    File out = OpenFile(destination, "wb");
    if (!out || std::fwrite(file.data(), 1, file.size(), out.get()) != file.size())
        return false;
    return CloseWritten(out);
}

int TXAes::AESDecFile(const std::filesystem::path& source, const std::filesystem::path& destination,
                      const std::uint8_t* key) const
{
    File in = OpenFile(source, "rb");
    if (!in)
        return 0;
    File out = OpenFile(destination, "wb");
    if (!out)
        return 0;

    const std::int32_t size = GetFileSize(in.get());
    if (size < 0)
        return -2;
    std::vector<std::uint8_t> file(static_cast<std::size_t>(size));
    // A file that shrank meanwhile is judged by what could still be read.
    if (!file.empty())
        file.resize(std::fread(file.data(), 1, file.size(), in.get()));
    in.reset();

    std::vector<std::uint8_t> content;
    // The result of AESDecBytes is passed through. Content is empty for 0, -1 and -2, so only 1
    // and -3 put bytes in the destination.
    const int result = AESDecBytes(file, content, key);
    if (!content.empty() && std::fwrite(content.data(), 1, content.size(), out.get()) != content.size())
        return 0;
    // A close that reports a write error turns any result into 0.
    return CloseWritten(out) ? result : 0;
}

char* TXAes::HexToStr(const std::uint8_t* in, char* out, int count)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    if (!out)
        return out;
    char* next = out;
    // A null in writes only the terminating NUL, and a count of 0 or less gives an empty string.
    // Each byte becomes two characters, high nibble first, so 0x3C gives "3C".
    for (int i = 0; i < count && in; ++i) {
        *next++ = kDigits[in[i] >> 4];
        *next++ = kDigits[in[i] & 0x0F];
    }
    *next = '\0';
    return out;
}

bool TXAes::StrToHex(const char* in, int len, std::uint8_t* out, int count)
{
    // A null pointer is accepted only when there is nothing to read or write through it.
    if (len < 0 || count < 0 || (len > 0 && !in) || (count > 0 && !out))
        return false;
    // Computed in 64 bits so that 2 * count cannot overflow int.
    const std::int64_t digits = std::int64_t{2} * count;
    if (len > digits)
        return false;
    // The text is read as if left-padded with '0' to 2 * count digits.
    const std::int64_t pad = digits - len;
    // Every character is checked before out is written, which is what keeps out untouched when
    // parsing fails.
    for (int i = 0; i < len; ++i)
        if (HexDigit(in[i]) < 0)
            return false;
    auto digitAt = [&](std::int64_t index) { return index < pad ? 0 : HexDigit(in[index - pad]); };
    // Example: count 2 with text "ABC" gives digits 4 and pad 1, so the digits read are 0, A, B
    // and C, and out becomes 0x0A, 0xBC.
    for (int i = 0; i < count; ++i)
        out[i] = static_cast<std::uint8_t>(digitAt(2 * std::int64_t{i}) << 4 | digitAt(2 * std::int64_t{i} + 1));
    return true;
}

}  // namespace servoprog
