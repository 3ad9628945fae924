/*
 * Checks a deciphered raw dump against the servo it is meant for and turns it into a
 * parameter-block image. ReadRawDump copies at most the 512-byte area of the file and deciphers it
 * with a zero vector. It then cuts the text at the first zero byte, splits it into lines and
 * checks them in order: the first line, the format number, the servo name, the byte count and then
 * one hex line per byte. Every refusal comes from Refused, so the caller gets a status and a
 * message but no bytes. StoreRawDump is the only step that writes into a block, and only for a
 * Loaded dump.
 */
#include "files/RawDump.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "core/HexText.h"
#include "core/TextLines.h"
#include "crypto/Xaes.h"

namespace servoprog::files {
namespace {

// Compared with the first deciphered line without regard to case; a mismatch is the usual sign of
// another key or another kind of file.
constexpr std::string_view kFirstLine = "SUCESS";

// Folds only ASCII A-Z, so other bytes must match exactly.
char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameText(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return Lower(x) == Lower(y);
           });
}

// A decimal integer with an optional sign and nothing around it.
std::optional<int> ParseDecimal(std::string_view text)
{
    // std::from_chars takes no leading '+', so one is dropped here. "+-5" keeps its '+' and fails
    // rather than being read as -5, and a lone "+" is left whole and fails too.
    if (text.size() > 1 && text[0] == '+' && text[1] != '-')
        text.remove_prefix(1);
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A value out of int's range or trailing text such as "19 " gives no number.
    if (error != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// The low 8 bits of a hexadecimal number of any length ("1FF" gives 0xFF).
std::optional<std::uint8_t> ParseHexLowByte(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    unsigned value = 0;
    for (char c : text) {
        const int digit = HexDigit(c);
        if (digit < 0)
            return std::nullopt;
        // Masking after each digit keeps only the last two digits. For "1FF" the value goes 0x1,
        // 0x1F, then 0xFF.
        value = (value << 4 | static_cast<unsigned>(digit)) & 0xFF;
    }
    return static_cast<std::uint8_t>(value);
}

// Builds the refused dump: count stays 0 and bytes stay zero, so a refused dump can never be
// stored.
RawDump Refused(RawDumpStatus status, std::string message)
{
    RawDump dump;
    dump.status = status;
    dump.message = std::move(message);
    return dump;
}

RawDump Missing(const std::string& what)
{
    return Refused(RawDumpStatus::Malformed, "The raw dump has no line for " + what + ".");
}

RawDump NotANumber(const std::string& what, const char* kind, std::string_view line)
{
    return Refused(RawDumpStatus::Malformed,
                   "The raw dump's " + what + " is not a " + kind + " number: \"" + std::string(line) + "\"");
}

}  // namespace

std::optional<RawDumpKey> ParseRawDumpKey(std::string_view text)
{
    RawDumpKey key{};
    // Exactly 32 characters, two per key byte, first byte first.
    if (text.size() != 2 * key.size())
        return std::nullopt;
    for (std::size_t i = 0; i < key.size(); ++i) {
        const int high = HexDigit(text[2 * i]);
        const int low = HexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        key[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return key;
}

RawDump ReadRawDump(std::span<const std::uint8_t> file, std::string_view servoName, const RawDumpKey& key)
{
    // Checked before anything is copied or deciphered, so an oversized file gets no message of its
    // own.
    if (file.size() > kRawDumpMaxFileSize)
        return Refused(RawDumpStatus::FileTooLong, {});

    // A shorter file leaves the rest of the area zero; a longer one is used up to the area's end.
    std::array<std::uint8_t, kRawDumpAreaSize> cipher{};
    std::array<std::uint8_t, kRawDumpAreaSize> plain{};
    std::copy_n(file.begin(), std::min(file.size(), cipher.size()), cipher.begin());
    const std::array<std::uint8_t, TXAes::kBlockSize> iv{};
    // The IV is all zeros, so only the key decides whether the first line comes out right.
    if (!TXAes().AESDecBuf(cipher, plain, key, iv))
        return Refused(RawDumpStatus::Malformed, "The raw dump cannot be deciphered.");

    // Text ends at the first zero byte; with none, all 512 bytes are text.
    const auto textEnd = std::find(plain.begin(), plain.end(), std::uint8_t{0});
    const std::vector<std::string> lines = SplitLines(
        std::string_view(reinterpret_cast<const char*>(plain.data()), static_cast<std::size_t>(textEnd - plain.begin())));

    if (lines.empty())
        return Missing("its first line");
    // The first line is checked before any number, so a wrong key yields NotADump rather than a
    // Malformed message about unreadable lines.
    if (!SameText(lines[0], kFirstLine))
        return Refused(RawDumpStatus::NotADump, std::string(kRawDumpNotOpened));

    if (lines.size() < 2)
        return Missing("the format number");
    const std::optional<int> format = ParseDecimal(lines[1]);
    if (!format)
        return NotANumber("format number", "decimal", lines[1]);
    if (*format != kRawDumpFormat)
        return Refused(RawDumpStatus::WrongDump, std::string(kRawDumpIncorrect));
    if (lines.size() < 3)
        return Missing("the servo name");
    if (!SameText(lines[2], servoName))
        return Refused(RawDumpStatus::WrongDump, std::string(kRawDumpIncorrect));

    if (lines.size() < 4)
        return Missing("the byte count");
    const std::optional<int> count = ParseDecimal(lines[3]);
    if (!count)
        return NotANumber("byte count", "decimal", lines[3]);
    // Only the upper bound refuses the dump; a negative count passes here and is clamped below.
    if (*count > static_cast<int>(params::kParamBlockSize))
        return Refused(RawDumpStatus::WrongDump, std::string(kRawDumpIncorrect));

    RawDump dump;
    dump.status = RawDumpStatus::Loaded;
    // count is set before the loop, but any early return below yields a fresh Refused dump, so a
    // partly read list is never reported as Loaded.
    dump.count = static_cast<std::size_t>(std::max(*count, 0));  // a negative count loads no bytes
    for (std::size_t i = 0; i < dump.count; ++i) {
        const std::string what = "data byte " + std::to_string(i);
        if (4 + i >= lines.size())
            return Missing(what);
        const std::optional<std::uint8_t> byte = ParseHexLowByte(lines[4 + i]);
        if (!byte)
            return NotANumber(what, "hexadecimal", lines[4 + i]);
        dump.bytes[i] = *byte;
    }
    return dump;
}

void StoreRawDump(const RawDump& dump, params::ParamBlock& block)
{
    if (dump.status == RawDumpStatus::Loaded)
        std::copy_n(dump.bytes.begin(), dump.count, block.bytes.begin());
}

}  // namespace servoprog::files
