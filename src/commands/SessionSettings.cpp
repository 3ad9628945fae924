/*
 * Turns the settings file's text into SessionSettings, starting from the defaults and replacing a
 * value only when its text parses completely. A missing key is silent; a present but malformed one
 * keeps its default and adds one line to problems. Hex values must have exactly two digits per
 * byte.
 */
#include "commands/SessionSettings.h"

#include <optional>
#include <string_view>

#include "core/HexText.h"

namespace servoprog::commands {
namespace {

// Exactly N bytes written as 2 * N hex digits, in either case.
template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> HexBytes(std::string_view text)
{
    // Length is checked first, so for N = 2 the text "abc" is rejected before any digit is read.
    if (text.size() != 2 * N)
        return std::nullopt;
    std::array<std::uint8_t, N> bytes{};
    for (std::size_t i = 0; i < N; ++i) {
        const int high = HexDigit(text[2 * i]);
        const int low = HexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // For "1a", 1 * 16 + 10 gives 26.
        bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return bytes;
}

template <std::size_t N>
void ReadHex(const Settings& settings, std::string_view key, std::array<std::uint8_t, N>& value,
    std::vector<std::string>& problems)
{
    const auto text = settings.Get(key);
    if (!text)
        return;
    if (const auto bytes = HexBytes<N>(*text))
        value = *bytes;
    else
        problems.push_back("Setting " + std::string(key) + " must be " + std::to_string(2 * N)
            + " hex digits; the default is used");
}

}  // namespace

SessionSettings ReadSessionSettings(const Settings& settings, std::vector<std::string>& problems)
{
    SessionSettings result;
    const auto timeout = settings.Get("readTimeoutMs");
    result.readTimeoutMs = settings.GetInt("readTimeoutMs", link::kDefaultReadTimeoutMs, 1, 60000);
    // Any text that does not read back identically is reported, such as "0500" (written back as
    // "500") or "90000".
    if (timeout && std::to_string(result.readTimeoutMs) != *timeout)
        problems.push_back("Setting readTimeoutMs must be a number of milliseconds from 1 to 60000; the default is used");
    // The single key byte goes through a one-element array so ReadHex can demand exactly two
    // digits; on failure the array still holds the default that is copied back.
    std::array<std::uint8_t, 1> keyByte{result.boot.firmwareKeyByte};
    ReadHex(settings, "firmwareKeyByte", keyByte, problems);
    result.boot.firmwareKeyByte = keyByte[0];
    ReadHex(settings, "bootQueryPattern", result.boot.queryPattern, problems);
    ReadHex(settings, "bootExitPattern", result.boot.exitPattern, problems);
    ReadHex(settings, "rawDumpKey", result.rawDumpKey, problems);
    return result;
}

}  // namespace servoprog::commands
