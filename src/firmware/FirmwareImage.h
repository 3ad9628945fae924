#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace servoprog::firmware {

// A firmware image (*.sfw) once deciphered is text, one item per line (CR, LF or CR LF). Character
// positions are one-based as in the line; a hex field is two characters "0"-"9", "A"-"F" or "a"-"f"
// read as one byte.
//
//   header   line 0, contains "@": 2-3 identity byte 1, 4-5 identity byte 2, 6-13 module name
//   erase    contains "$": 2-3 erase parameter 1, 4-5 erase parameter 2
//   data     contains ":" and characters 8-9 are "00": an Intel HEX data record; the hex pairs
//            from character 2 on are LL, address high, address low, type, LL data bytes, checksum
//   other    carries nothing and only counts for the progress
//
// One line may be an erase line and a data line at once, and the header may be either too.

// A data record must fit the bootloader's 22-byte payload: ":" and the four header bytes leave 17,
// and the last of them is always filler.
inline constexpr std::size_t kMaxRecordData = 16;

struct ImageHeader {
    std::uint8_t identity1 = 0;
    std::uint8_t identity2 = 0;
    // Characters 6-13 of the header (fewer if it is shorter), every space removed.
    std::string moduleName;
};

struct EraseLine {
    std::uint8_t parameter1 = 0;
    std::uint8_t parameter2 = 0;
};

// An Intel HEX data record of type 00 with at most kMaxRecordData data bytes.
struct DataRecord {
    // LL, address high, address low, type, then LL data bytes; the checksum is kept apart.
    std::array<std::uint8_t, 4 + kMaxRecordData> bytes{};
    std::uint8_t checksum = 0;

    std::uint8_t Count() const { return bytes[0]; }
    std::uint16_t Address() const { return static_cast<std::uint16_t>(bytes[1] << 8 | bytes[2]); }
    std::span<const std::uint8_t> Data() const { return {bytes.data() + 4, Count()}; }
    // The bytes the bootloader payload carries after ":": LL, address, type and the data.
    std::span<const std::uint8_t> Sent() const { return {bytes.data(), 4u + Count()}; }
};

// What one line asks of the bootloader, in this order: erase, then program.
struct ImageLine {
    std::optional<EraseLine> erase;
    std::optional<DataRecord> data;
};

// The first line that cannot be used, and why. line is the zero-based index, or -1 when the fault
// lies with the image as a whole (an empty text, a cut-short file).
struct ImageFault {
    int line = -1;
    std::string reason;
    friend bool operator==(const ImageFault&, const ImageFault&) = default;
};

bool IsEraseLine(std::string_view line);
bool IsDataLine(std::string_view line);

// Two characters at a one-based position read as one byte; none when either is missing or not a
// hex digit.
std::optional<std::uint8_t> HexField(std::string_view line, std::size_t position);

struct HeaderReading {
    bool hasAt = false;  // without "@" the file is no image for this program
    ImageHeader header;
    std::optional<ImageFault> fault;  // an identity field that does not convert
};

// Reads line 0. The "@" is looked for first: a text without it is not an image at all, whatever
// its first characters are.
HeaderReading ReadHeader(std::string_view line);

// Decoding single lines; the fault names the line with the index given.
std::optional<ImageFault> DecodeEraseLine(std::string_view line, int index, EraseLine& erase);
std::optional<ImageFault> DecodeDataLine(std::string_view line, int index, DataRecord& record);
// A line that starts with ":" but is no data line: a record of another type (end of file, extended
// address, ...). It carries nothing, but its hex pairs must convert and it must be long enough for
// its byte count.
std::optional<ImageFault> CheckOtherRecord(std::string_view line, int index);

// Checks every line before anything is erased and turns it into what it asks of the bootloader:
// every hex field of an erase line, a data line or another record line converts, every data
// record carries at most 16 data bytes, every record is long enough for its byte count (checksum
// included), and there is at least one line. On a fault, the first bad line is named and plan is
// left empty.
std::optional<ImageFault> PlanImage(const std::vector<std::string>& lines, std::vector<ImageLine>& plan);

enum class ImageVerdict {
    Accepted,
    WrongBootloader,    // "Error 1030:Firmware is incorrect."
    WrongModel,         // "Error 1031:Firmware is incorrect."
    NeedsConfirmation,  // the servo's model is unknown: the person decides
};

// The image against the servo: the header's identity bytes against the bootloader's, then the
// module name against the servo's name when a servo is identified or its name has at least two
// characters (spaces removed).
ImageVerdict CheckImage(const ImageHeader& header, const std::array<std::uint8_t, 2>& bootIdentity,
    std::string_view servoName, int servoFamily);

// Compares names ignoring the case of the ASCII letters A-Z; every other byte, including each
// byte of a UTF-8 sequence, must be equal as it stands (so "É" and "é" differ).
bool SameNameIgnoringCase(std::string_view a, std::string_view b);

std::string WithoutSpaces(std::string_view text);

}  // namespace servoprog::firmware
