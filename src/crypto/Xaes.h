#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace servoprog {

namespace crypto {
class BlockCipher;
}

enum class AesDirection { None, Encrypt, Decrypt };

// The AES state of one call: the key schedule (held by the build's cipher backend), the number of
// rounds, the block size and the direction the schedule was built for. Built by TXAes::aes_enc_key
// or aes_dec_key and dropped when the call ends; never kept in the component.
class aes_ctx {
public:
    aes_ctx();
    ~aes_ctx();
    aes_ctx(const aes_ctx&) = delete;
    aes_ctx& operator=(const aes_ctx&) = delete;

    int Rounds() const { return rounds_; }
    int BlockSize() const { return 16; }
    AesDirection Direction() const { return direction_; }

private:
    friend class TXAes;
    std::unique_ptr<crypto::BlockCipher> cipher_;
    int rounds_ = 0;
    AesDirection direction_ = AesDirection::None;
};

// AES of 128, 192 or 256 bits (by KeyLen) on single blocks, on buffers in CBC mode, on whole
// enciphered files in memory or on disk, plus hex text helpers. Keys are passed to every call,
// never kept.
//
// Enciphered file: a 16-byte header block (content length L as signed 32-bit little-endian, then
// twelve kFileMarker bytes, enciphered as one block), then the content zero-padded to a multiple
// of 16 and enciphered in CBC mode from a zero vector: 16 + 16 * ceil(L / 16) bytes in all.
class TXAes {
public:
    static constexpr std::uint8_t kFileMarker = 0x5A;
    static constexpr std::size_t kBlockSize = 16;
    // What the person is shown when SetKeyLen refuses a length ("the key length can only be 16,
    // 24 or 32").
    static constexpr std::string_view kKeyLenError = "密钥长度只能为16，24，32";
    // The largest enciphered file that is read back: its size must be a signed 32-bit number and a
    // multiple of 16, so 2 147 483 632 bytes.
    static constexpr std::uint64_t kMaxFileSize = INT32_MAX / kBlockSize * kBlockSize;
    // The longest content that enciphers into such a file: 2 147 483 616 bytes.
    static constexpr std::uint64_t kMaxContentLength = kMaxFileSize - kBlockSize;

    TXAes() = default;

    int KeyLen() const { return keyLen_; }
    // Accepts 16, 24 or 32 and returns true; any other value keeps the length and returns false
    // (the caller shows kKeyLenError).
    [[nodiscard]] bool SetKeyLen(int keyLen);

    // FIPS-197 primitives. The key functions return 1 when keyLen is 16, 24 or 32, else 0; the
    // block functions return 0 when the context was not built for their direction.
    static int aes_enc_key(const std::uint8_t* key, int keyLen, aes_ctx& cx);
    static int aes_dec_key(const std::uint8_t* key, int keyLen, aes_ctx& cx);
    static int aes_enc_blk(const std::uint8_t* in, std::uint8_t* out, const aes_ctx& cx);
    static int aes_dec_blk(const std::uint8_t* in, std::uint8_t* out, const aes_ctx& cx);

    // One 16-byte block under a key of KeyLen bytes; in and out may be the same buffer.
    bool AESEncBlk(const std::uint8_t* in, std::uint8_t* out, const std::uint8_t* key) const;
    bool AESDecBlk(const std::uint8_t* in, std::uint8_t* out, const std::uint8_t* key) const;

    // CBC over len bytes (a non-zero multiple of 16) from a 16-byte initial vector, which is left
    // unchanged. out may equal in.
    bool AESEncBuf(const std::uint8_t* in, std::size_t len, std::uint8_t* out, const std::uint8_t* key,
                   const std::uint8_t* iv) const;
    bool AESDecBuf(const std::uint8_t* in, std::size_t len, std::uint8_t* out, const std::uint8_t* key,
                   const std::uint8_t* iv) const;
    // As above, and also false when out is smaller than in, the key shorter than KeyLen or the
    // vector shorter than 16 bytes.
    bool AESEncBuf(std::span<const std::uint8_t> in, std::span<std::uint8_t> out, std::span<const std::uint8_t> key,
                   std::span<const std::uint8_t> iv) const;
    bool AESDecBuf(std::span<const std::uint8_t> in, std::span<std::uint8_t> out, std::span<const std::uint8_t> key,
                   std::span<const std::uint8_t> iv) const;

    // Whether content of this many bytes can be enciphered into a file that AESDecBytes and
    // AESDecFile read back (at most kMaxContentLength).
    static constexpr bool ContentFitsFile(std::uint64_t length) { return length <= kMaxContentLength; }

    // The enciphered file of content, in memory. False, with file empty, when the content does not
    // fit the format (ContentFitsFile) or there is no key.
    bool AESEncBytes(std::span<const std::uint8_t> content, std::vector<std::uint8_t>& file,
                     const std::uint8_t* key) const;
    // Deciphers an enciphered file held in memory into content.
    // 1: deciphered; content holds exactly L bytes.
    // 0: there is no key; content empty.
    // -1: header marker wrong (wrong key or another format); content empty.
    // -2: shorter than its header or than the stored length, larger than a signed 32-bit size,
    //     size not a multiple of 16, or a negative stored length; content empty.
    // -3: the body ends part way; content holds the blocks deciphered until then.
    int AESDecBytes(std::span<const std::uint8_t> file, std::vector<std::uint8_t>& content,
                    const std::uint8_t* key) const;

    // Size of an open file, its position kept; -1 when it cannot be told or exceeds INT32_MAX.
    static std::int32_t GetFileSize(std::FILE* file);

    // Writes the enciphered form of source (AESEncBytes) to destination. False when the source
    // cannot be opened for update, does not fit the format (ContentFitsFile; checked before
    // anything is read, and the destination is then left alone) or cannot be read whole, or the
    // destination cannot be created or written.
    bool AESEncFile(const std::filesystem::path& source, const std::filesystem::path& destination,
                    const std::uint8_t* key) const;
    // Deciphers source (AESDecBytes) into destination, which is created or truncated before any
    // check and never removed.
    // 1: deciphered; the destination holds exactly L bytes.
    // 0: the source cannot be opened, the destination cannot be created or written, or there is
    //    no key.
    // -1, -2: as AESDecBytes (a source larger than a signed 32-bit size is -2 without being
    //    read); the destination is empty.
    // -3: the body ends part way; the destination holds what was deciphered until then.
    int AESDecFile(const std::filesystem::path& source, const std::filesystem::path& destination,
                   const std::uint8_t* key) const;

    // Upper-case hex of count bytes followed by a NUL; out must hold 2 * count + 1 characters.
    static char* HexToStr(const std::uint8_t* in, char* out, int count);
    // Parses len characters of hex (left-padded with '0' to 2 * count) into count bytes. False,
    // with out untouched, when the text is too long or holds a non-hex character.
    static bool StrToHex(const char* in, int len, std::uint8_t* out, int count);

private:
    // Builds a schedule of the build's backend for the direction.
    static int BuildSchedule(const std::uint8_t* key, int keyLen, aes_ctx& cx, AesDirection direction);

    int keyLen_ = 16;
};

}  // namespace servoprog
