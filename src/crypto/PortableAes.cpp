#include "crypto/PortableAes.h"

#include <algorithm>

namespace servoprog::crypto {
namespace {

// Plane layout: byte i (0 to 15) of block j (0 to 3) is bit 16 * j + i of every plane. Byte i of
// a block is row i % 4, column i / 4 of the state, so inside a block's 16 bits the byte of row r,
// column c sits at bit 4 * c + r, and each column is one nibble.
using Word = std::uint64_t;
using Planes = PortableAes::Planes;
constexpr std::size_t kLanes = 4;

constexpr Word EveryLane(Word lane)
{
    return lane * 0x0001000100010001;
}

constexpr Word EveryNibble(Word nibble)
{
    return nibble * 0x1111111111111111;
}

// The bits of row `row`, columns first to last, in every block.
constexpr Word Cells(int row, int first, int last)
{
    Word lane = 0;
    for (int c = first; c <= last; ++c)
        lane |= Word{1} << (4 * c + row);
    return EveryLane(lane);
}

// The first n bytes (at most 64) into plane form; missing bytes are zero.
Planes Load(const std::uint8_t* in, std::size_t n)
{
    Planes s{};
    for (std::size_t at = 0; at < n; ++at) {
        const Word byte = in[at];
        for (std::size_t b = 0; b < 8; ++b)
            s[b] |= ((byte >> b) & 1) << at;
    }
    return s;
}

void Store(const Planes& s, std::uint8_t* out, std::size_t n)
{
    for (std::size_t at = 0; at < n; ++at) {
        unsigned byte = 0;
        for (std::size_t b = 0; b < 8; ++b)
            byte |= static_cast<unsigned>((s[b] >> at) & 1) << b;
        out[at] = static_cast<std::uint8_t>(byte);
    }
}

// Arithmetic in GF(2^8) modulo x^8 + x^4 + x^3 + x + 1, on all bytes at once.

// Folds the terms x^14 down to x^8 of a product back below x^8.
Planes Reduce(std::array<Word, 15>& t)
{
    for (std::size_t k = 14; k >= 8; --k) {
        t[k - 4] ^= t[k];
        t[k - 5] ^= t[k];
        t[k - 7] ^= t[k];
        t[k - 8] ^= t[k];
    }
    Planes r;
    std::copy_n(t.begin(), 8, r.begin());
    return r;
}

Planes Multiply(const Planes& a, const Planes& b)
{
    std::array<Word, 15> t{};
    for (std::size_t i = 0; i < 8; ++i)
        for (std::size_t j = 0; j < 8; ++j)
            t[i + j] ^= a[i] & b[j];
    return Reduce(t);
}

Planes Square(const Planes& a)
{
    std::array<Word, 15> t{};
    for (std::size_t i = 0; i < 8; ++i)
        t[2 * i] = a[i];
    return Reduce(t);
}

// a^254, the multiplicative inverse of a, and 0 for 0.
Planes Inverse(const Planes& a)
{
    const Planes a2 = Square(a);
    const Planes a3 = Multiply(a2, a);
    const Planes a14 = Multiply(Square(Square(a3)), a2);
    const Planes a15 = Multiply(a14, a);
    return Multiply(Square(Square(Square(Square(a15)))), a14);
}

// Multiplication by x.
Planes XTime(const Planes& a)
{
    return {a[7], a[0] ^ a[7], a[1], a[2] ^ a[7], a[3] ^ a[7], a[4], a[5], a[6]};
}

void SubBytes(Planes& s)
{
    const Planes y = Inverse(s);
    for (std::size_t i = 0; i < 8; ++i)
        s[i] = y[i] ^ y[(i + 4) % 8] ^ y[(i + 5) % 8] ^ y[(i + 6) % 8] ^ y[(i + 7) % 8];
    // The constant 0x63: bits 0, 1, 5 and 6.
    s[0] = ~s[0];
    s[1] = ~s[1];
    s[5] = ~s[5];
    s[6] = ~s[6];
}

void InvSubBytes(Planes& s)
{
    Planes x;
    for (std::size_t i = 0; i < 8; ++i)
        x[i] = s[(i + 2) % 8] ^ s[(i + 5) % 8] ^ s[(i + 7) % 8];
    // The constant 0x05: bits 0 and 2.
    x[0] = ~x[0];
    x[2] = ~x[2];
    s = Inverse(x);
}

// Row r moves r columns to the left, with wrap-around.
template <int r>
Word ShiftRow(Word x)
{
    constexpr Word stay = Cells(r, 0, 3 - r);
    constexpr Word wrap = Cells(r, 4 - r, 3);
    return ((x >> (4 * r)) & stay) | ((x << (16 - 4 * r)) & wrap);
}

template <int r>
Word InvShiftRow(Word x)
{
    constexpr Word stay = Cells(r, r, 3);
    constexpr Word wrap = Cells(r, 0, r - 1);
    return ((x << (4 * r)) & stay) | ((x >> (16 - 4 * r)) & wrap);
}

void ShiftRows(Planes& s)
{
    for (Word& x : s)
        x = (x & Cells(0, 0, 3)) | ShiftRow<1>(x) | ShiftRow<2>(x) | ShiftRow<3>(x);
}

void InvShiftRows(Planes& s)
{
    for (Word& x : s)
        x = (x & Cells(0, 0, 3)) | InvShiftRow<1>(x) | InvShiftRow<2>(x) | InvShiftRow<3>(x);
}

// Every row takes the value of the row k below it in the same column, wrapping around.
template <int k>
Word RotateRows(Word x)
{
    constexpr Word stay = EveryNibble(0xF >> k);
    constexpr Word wrap = EveryNibble(0xF & ~(0xF >> k));
    return ((x >> k) & stay) | ((x << (4 - k)) & wrap);
}

// Row r of a column becomes 2 s[r] + 3 s[r+1] + s[r+2] + s[r+3] (rows taken modulo 4), which is
// 2 (s[r] + s[r+1]) + s[r+1] + s[r+2] + s[r+3].
void MixColumns(Planes& s)
{
    Planes t;
    Planes rest;
    for (std::size_t b = 0; b < 8; ++b) {
        const Word next = RotateRows<1>(s[b]);
        t[b] = s[b] ^ next;
        rest[b] = next ^ RotateRows<2>(s[b]) ^ RotateRows<3>(s[b]);
    }
    const Planes doubled = XTime(t);
    for (std::size_t b = 0; b < 8; ++b)
        s[b] = doubled[b] ^ rest[b];
}

// The inverse matrix (14 11 13 9) is MixColumns after adding 4 (s[r] + s[r+2]) to every row r.
void InvMixColumns(Planes& s)
{
    Planes u;
    for (std::size_t b = 0; b < 8; ++b)
        u[b] = s[b] ^ RotateRows<2>(s[b]);
    u = XTime(XTime(u));
    for (std::size_t b = 0; b < 8; ++b)
        s[b] ^= u[b];
    MixColumns(s);
}

void AddRoundKey(Planes& s, const Planes& key)
{
    for (std::size_t b = 0; b < 8; ++b)
        s[b] ^= key[b];
}

// S-box on a few bytes (at most 64), as the key expansion needs it.
void SubBytesOf(std::uint8_t* bytes, std::size_t n)
{
    Planes s = Load(bytes, n);
    SubBytes(s);
    Store(s, bytes, n);
}

}  // namespace

bool PortableAes::Schedule(const std::uint8_t* key, int keyLen, CipherDirection direction)
{
    rounds_ = 0;
    if (!key || (keyLen != 16 && keyLen != 24 && keyLen != 32))
        return false;
    const std::size_t nk = static_cast<std::size_t>(keyLen) / 4;  // key words
    const std::size_t nr = nk + 6;                                // rounds
    const std::size_t words = 4 * (nr + 1);

    std::array<std::uint8_t, 4 * 60> w{};
    std::copy_n(key, keyLen, w.begin());
    std::uint8_t rcon = 0x01;
    for (std::size_t i = nk; i < words; ++i) {
        std::array<std::uint8_t, 4> temp;
        std::copy_n(w.begin() + static_cast<std::ptrdiff_t>(4 * (i - 1)), 4, temp.begin());
        if (i % nk == 0) {
            std::rotate(temp.begin(), temp.begin() + 1, temp.end());
            SubBytesOf(temp.data(), temp.size());
            temp[0] ^= rcon;
            rcon = static_cast<std::uint8_t>(rcon << 1 ^ (rcon >> 7) * 0x1B);
        } else if (nk > 6 && i % nk == 4) {
            SubBytesOf(temp.data(), temp.size());
        }
        for (std::size_t j = 0; j < 4; ++j)
            w[4 * i + j] = static_cast<std::uint8_t>(w[4 * (i - nk) + j] ^ temp[j]);
    }

    for (std::size_t round = 0; round <= nr; ++round) {
        Planes& planes = roundKeys_[round];
        planes = Load(w.data() + 16 * round, 16);
        for (Word& x : planes)
            x = EveryLane(x);
    }
    rounds_ = static_cast<int>(nr);
    direction_ = direction;
    return true;
}

bool PortableAes::Blocks(const std::uint8_t* in, std::uint8_t* out, std::size_t count) const
{
    if (rounds_ == 0)
        return false;
    const auto nr = static_cast<std::size_t>(rounds_);
    while (count > 0) {
        const std::size_t blocks = std::min(count, kLanes);
        Planes s = Load(in, blocks * kAesBlock);
        if (direction_ == CipherDirection::Encrypt) {
            AddRoundKey(s, roundKeys_[0]);
            for (std::size_t round = 1; round < nr; ++round) {
                SubBytes(s);
                ShiftRows(s);
                MixColumns(s);
                AddRoundKey(s, roundKeys_[round]);
            }
            SubBytes(s);
            ShiftRows(s);
            AddRoundKey(s, roundKeys_[nr]);
        } else {
            AddRoundKey(s, roundKeys_[nr]);
            for (std::size_t round = nr - 1; round >= 1; --round) {
                InvShiftRows(s);
                InvSubBytes(s);
                AddRoundKey(s, roundKeys_[round]);
                InvMixColumns(s);
            }
            InvShiftRows(s);
            InvSubBytes(s);
            AddRoundKey(s, roundKeys_[0]);
        }
        Store(s, out, blocks * kAesBlock);
        in += blocks * kAesBlock;
        out += blocks * kAesBlock;
        count -= blocks;
    }
    return true;
}

}  // namespace servoprog::crypto
