#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "params/Families.h"

namespace servoprog::files {

// A raw dump (*.svc) carries the bytes of a parameter block for one named servo: a text area of
// 512 bytes, enciphered with AES-128 in CBC mode from a zero vector under the raw dump key. The
// text, up to the area's first zero byte, is a list of lines ended by CR LF (CR or LF alone are
// taken too):
//   SUCESS
//   19                  the format number, decimal
//   <servo name>        as read from the servo it is meant for
//   N                   the number of data bytes, decimal, at most 95
//   N lines of two hex digits, byte 0 first; anything after them is ignored
// The program's commands only read raw dumps; MakeRawDump is for the tool that prepares them.
inline constexpr std::size_t kRawDumpMaxFileSize = 1024;  // longer files are turned away unread
inline constexpr std::size_t kRawDumpAreaSize = 512;      // only this much of a file is used
inline constexpr int kRawDumpFormat = 19;

using RawDumpKey = std::array<std::uint8_t, 16>;

// The raw dump key, unless the setting rawDumpKey names another.
inline constexpr std::string_view kDefaultRawDumpKeyText = "a752e90b6cf413d84a9e25b770c15d86";
inline constexpr RawDumpKey kDefaultRawDumpKey{0xa7, 0x52, 0xe9, 0x0b, 0x6c, 0xf4, 0x13, 0xd8,
                                               0x4a, 0x9e, 0x25, 0xb7, 0x70, 0xc1, 0x5d, 0x86};

// The setting rawDumpKey: exactly 32 hex digits in either case, first byte first. Anything else
// gives no key.
std::optional<RawDumpKey> ParseRawDumpKey(std::string_view text);

inline constexpr std::string_view kRawDumpNotOpened = "Error 701:Can't Open config file!";
inline constexpr std::string_view kRawDumpIncorrect = "Error 702:Incorrect config file!";

enum class RawDumpStatus {
    Loaded,       // bytes[0..count) hold the dump's data
    FileTooLong,  // more than 1024 bytes: turned away without a message of its own
    NotADump,     // first line not SUCESS (wrong key, another kind of file, damage): kRawDumpNotOpened
    WrongDump,    // format number not 19, another servo's name, or more than 95 bytes: kRawDumpIncorrect
    Malformed,    // a line missing or not a number: message names the problem, for an error box
};

struct RawDump {
    RawDumpStatus status = RawDumpStatus::Malformed;
    std::string message;  // empty for Loaded and FileTooLong
    std::size_t count = 0;
    std::array<std::uint8_t, params::kParamBlockSize> bytes{};
};

// Deciphers and checks a whole raw dump file against the servo's name (compared without regard
// to letter case). file holds the file's bytes; its first kRawDumpMaxFileSize + 1 are enough.
// Nothing is stored anywhere: the caller copies a Loaded dump into its block.
RawDump ReadRawDump(std::span<const std::uint8_t> file, std::string_view servoName, const RawDumpKey& key);

// The 512-byte file of a dump of bytes (at most 95) for the named servo (at most 8 characters),
// lines ended by CR LF and data in upper-case hex; nothing for a block or name that is too long.
std::optional<std::array<std::uint8_t, kRawDumpAreaSize>> MakeRawDump(
    std::string_view servoName, std::span<const std::uint8_t> bytes, const RawDumpKey& key);

// Copies a Loaded dump's bytes over the first count bytes of the block; the rest stays as it was.
void StoreRawDump(const RawDump& dump, params::ParamBlock& block);

}  // namespace servoprog::files
