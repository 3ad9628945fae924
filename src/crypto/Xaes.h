#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>

struct evp_cipher_ctx_st;

namespace servoprog {

class Person;

enum class AesDirection { None, Encrypt, Decrypt };

// The AES state of one call: the key schedule (held by OpenSSL), the number of rounds, the block
// size and the direction the schedule was built for. Built by TXAes::aes_enc_key or aes_dec_key
// and dropped when the call ends; never kept in the component.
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
    struct FreeEvp {
        void operator()(evp_cipher_ctx_st* evp) const;
    };
    std::unique_ptr<evp_cipher_ctx_st, FreeEvp> evp_;
    int rounds_ = 0;
    AesDirection direction_ = AesDirection::None;
};

// AES of 128, 192 or 256 bits (by KeyLen) on single blocks, on buffers in CBC mode, on files in
// the framed file format below, plus hex text helpers. Keys are passed to every call, never kept.
//
// Enciphered file: a 16-byte header block (content length L as signed 32-bit little-endian, then
// twelve kFileMarker bytes, enciphered as one block), then the content zero-padded to a multiple
// of 16 and enciphered in CBC mode from a zero vector.
class TXAes {
public:
    static constexpr std::uint8_t kFileMarker = 0x5A;
    static constexpr std::size_t kBlockSize = 16;

    explicit TXAes(Person* person = nullptr) : person_(person) {}

    int KeyLen() const { return keyLen_; }
    // Accepts 16, 24 or 32; any other value keeps the length and shows an error box.
    void SetKeyLen(int keyLen);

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

    // Size of an open file, its position kept; -1 when it cannot be told or exceeds INT32_MAX.
    static std::int32_t GetFileSize(std::FILE* file);

    // Writes the enciphered form of source to destination. False when the source cannot be opened
    // for update, its size does not fit the length field (the destination is then left alone),
    // the destination cannot be created, or reading or writing fails part way.
    bool AESEncFile(const std::filesystem::path& source, const std::filesystem::path& destination,
                    const std::uint8_t* key);
    // 1: deciphered, the destination holds exactly L bytes.
    // 0: the source cannot be opened, or the destination cannot be created or written.
    // -1: header marker wrong (wrong key or another format); destination empty.
    // -2: file too short for its header or stored length, size not a multiple of 16, or a
    //     negative stored length; destination empty.
    // -3: the body ends part way; the destination holds what was deciphered until then.
    int AESDecFile(const std::filesystem::path& source, const std::filesystem::path& destination,
                   const std::uint8_t* key);

    // Upper-case hex of count bytes followed by a NUL; out must hold 2 * count + 1 characters.
    static char* HexToStr(const std::uint8_t* in, char* out, int count);
    // Parses len characters of hex (left-padded with '0' to 2 * count) into count bytes. False,
    // with out untouched, when the text is too long or holds a non-hex character.
    static bool StrToHex(const char* in, int len, std::uint8_t* out, int count);

private:
    // Builds an ECB schedule, or a CBC one when iv is given (used by the buffer and file
    // operations, whose chaining OpenSSL then carries from one update to the next).
    static int BuildSchedule(const std::uint8_t* key, int keyLen, aes_ctx& cx, AesDirection direction,
                             const std::uint8_t* iv);
    // Runs len bytes (a multiple of 16) through a built schedule.
    static bool Transform(const aes_ctx& cx, const std::uint8_t* in, std::uint8_t* out, std::size_t len);

    Person* person_;
    int keyLen_ = 16;
    // The plain header, shared by the two file operations.
    std::array<std::uint8_t, kBlockSize> header_{};
};

}  // namespace servoprog
