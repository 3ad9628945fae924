#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "core/ShellState.h"

namespace servoprog::link {

// Servo memory banks of the parameter block and the factory restore.
inline constexpr std::uint8_t kParamReadBank = 205;   // 0xCD
inline constexpr std::uint8_t kParamWriteBank = 203;  // 0xCB
inline constexpr std::uint8_t kFactoryBank = 90;      // 0x5A, answered with kFactoryDone
inline constexpr std::uint8_t kFactoryDone = 0xAA;

inline constexpr int kFamily438 = 438;
inline constexpr int kFamily760 = 760;
inline constexpr int kFamily850 = 850;
inline constexpr int kFamily851 = 851;
inline constexpr int kFamily855 = 855;

// Every family the program knows, in the order menus and help texts list them.
inline constexpr std::array<int, 5> kFamilyCodes{kFamily438, kFamily760, kFamily850, kFamily851, kFamily855};

// "438, 760, 850, 851, 855": the families for help and error texts.
inline std::string FamilyListText()
{
    std::string text;
    for (const int family : kFamilyCodes)
        text += (text.empty() ? "" : ", ") + std::to_string(family);
    return text;
}

// How a family identifies itself and where it keeps its parameter block.
struct FamilyInfo {
    int family = 0;
    std::uint8_t codeByte = 0;    // probe answer byte 5 or identity record byte 0
    bool needsVersion19 = false;  // the version byte must read 19 (855: only in the poll)
    std::optional<EditorPage> page;  // none for 760, which has no editor
    std::uint16_t readAddress = 0;
    std::size_t readLength = 0;
    std::uint16_t writeAddress = 0;
    std::size_t writeLength = 0;  // bytes sent to bank 203 (438: the whole write frame)
    std::optional<std::size_t> nameOffset;  // 8 name bytes within the block read
    std::optional<std::size_t> dayOffset;   // day, month, year (from 2000) follow in this order
    bool hasEditor = false;  // decoder and encoder exist
};

inline constexpr std::uint8_t kVersion19 = 19;
inline constexpr std::uint16_t kIdentityAddress438 = 0x55AA;
inline constexpr std::size_t kIdentityLength438 = 13;
// Within family 438's identity block: name, packed date (2 bytes), firmware major and minor.
inline constexpr std::size_t kNameOffset438 = 0;
inline constexpr std::size_t kDateOffset438 = 8;
inline constexpr std::size_t kFirmwareOffset438 = 10;
inline constexpr std::size_t kNameLength = 8;

inline constexpr std::array<FamilyInfo, 5> kFamilies{{
    {.family = kFamily850, .codeByte = 3, .needsVersion19 = true, .page = EditorPage::Standard,
     .readAddress = 0, .readLength = 95, .writeAddress = 0, .writeLength = 95,
     .nameOffset = 64, .dayOffset = 48, .hasEditor = true},
    {.family = kFamily851, .codeByte = 51, .needsVersion19 = true, .page = EditorPage::Standard,
     .readAddress = 0, .readLength = 43, .writeAddress = 0, .writeLength = 24,
     .nameOffset = 34, .dayOffset = 31, .hasEditor = true},
    {.family = kFamily855, .codeByte = 4, .needsVersion19 = true, .page = EditorPage::Reduced,
     .readAddress = 0, .readLength = 95, .writeAddress = 0, .writeLength = 95,
     .nameOffset = 64, .dayOffset = 48, .hasEditor = true},
    {.family = kFamily438, .codeByte = 165, .needsVersion19 = false, .page = EditorPage::Standard,
     .readAddress = 0x55A7, .readLength = 22, .writeAddress = 0x55A9, .writeLength = 23,
     .nameOffset = std::nullopt, .dayOffset = std::nullopt, .hasEditor = true},
    {.family = kFamily760, .codeByte = 2, .needsVersion19 = true, .page = std::nullopt,
     .readAddress = 0, .readLength = 95, .writeAddress = 0, .writeLength = 95,
     .nameOffset = std::nullopt, .dayOffset = std::nullopt, .hasEditor = false},
}};

// The entry of a family code, or nullptr for 0 and unknown codes.
constexpr const FamilyInfo* FindFamily(int family)
{
    for (const FamilyInfo& info : kFamilies)
        if (info.family == family)
            return &info;
    return nullptr;
}

}  // namespace servoprog::link
