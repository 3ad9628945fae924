#include "firmware/FirmwareImage.h"

#include <algorithm>
#include <cstdio>

#include "core/HexText.h"

namespace servoprog::firmware {
namespace {

std::string NotHex(std::size_t position)
{
    char text[64];
    // The one-based positions of the two characters, e.g. position 4 gives "characters 4-5".
    std::snprintf(text, sizeof text, "characters %zu-%zu are not a hex byte", position, position + 1);
    return text;
}

char AsciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool IsEraseLine(std::string_view line)
{
    return line.find('$') != std::string_view::npos;
}

bool IsDataLine(std::string_view line)
{
    // line[7] and line[8] are the one-based characters 8-9, the record type of ":LLAAAATT".
    return line.find(':') != std::string_view::npos && line.size() >= 9 && line[7] == '0' && line[8] == '0';
}

std::optional<std::uint8_t> HexField(std::string_view line, std::size_t position)
{
    // position is one-based and the field is characters position and position + 1, held at
    // zero-based indices position - 1 and position.
    if (position < 1 || position + 1 > line.size())
        return std::nullopt;
    const int high = HexDigit(line[position - 1]);
    const int low = HexDigit(line[position]);
    if (high < 0 || low < 0)
        return std::nullopt;
    return static_cast<std::uint8_t>(high << 4 | low);
}

std::string WithoutSpaces(std::string_view text)
{
    std::string kept;
    kept.reserve(text.size());
    for (char c : text)
        if (c != ' ')
            kept += c;
    return kept;
}

HeaderReading ReadHeader(std::string_view line)
{
    HeaderReading reading;
    reading.hasAt = line.find('@') != std::string_view::npos;
    if (!reading.hasAt)
        return reading;
    for (std::size_t position : {std::size_t{2}, std::size_t{4}}) {
        const auto field = HexField(line, position);
        if (!field) {
            reading.fault = ImageFault{0, NotHex(position)};
            return reading;
        }
        (position == 2 ? reading.header.identity1 : reading.header.identity2) = *field;
    }
    // Zero-based offset 5 for up to 8 characters is one-based characters 6-13; a shorter header
    // gives fewer, and one of 5 characters or less gives an empty name.
    reading.header.moduleName = WithoutSpaces(line.size() > 5 ? line.substr(5, 8) : std::string_view{});
    return reading;
}

std::optional<ImageFault> DecodeEraseLine(std::string_view line, int index, EraseLine& erase)
{
    const auto first = HexField(line, 2);
    if (!first)
        return ImageFault{index, NotHex(2)};
    const auto second = HexField(line, 4);
    if (!second)
        return ImageFault{index, NotHex(4)};
    erase = {*first, *second};
    return std::nullopt;
}

namespace {

// Walks the hex pairs of a record line from character 2 on, as many as whole pairs fit, and hands
// each to take(index, byte). Every pair must convert, also those past the checksum, and the record
// must be long enough for its byte count: LL, address (2), type, LL bytes, checksum.
template <typename Take>
std::optional<ImageFault> WalkRecord(std::string_view line, int index, std::size_t maxCount, Take take)
{
    // Whole pairs after the leading character: a 43-character line gives 21 pairs, exactly enough
    // for a 16-byte record (1 + 2 + 1 + 16 + 1).
    const std::size_t pairs = line.empty() ? 0 : (line.size() - 1) / 2;
    if (pairs == 0)
        return ImageFault{index, "the record is shorter than its byte count"};
    const auto count = HexField(line, 2);
    if (!count)
        return ImageFault{index, NotHex(2)};
    // Checked before the walk, so the take callback never sees a count above maxCount.
    if (*count > maxCount) {
        char text[80];
        std::snprintf(text, sizeof text, "the record holds %u data bytes, at most %zu fit", static_cast<unsigned>(*count),
            maxCount);
        return ImageFault{index, text};
    }
    for (std::size_t i = 0; i < pairs; ++i) {
        const std::size_t position = 2 + 2 * i;
        const auto byte = HexField(line, position);
        if (!byte)
            return ImageFault{index, NotHex(position)};
        take(i, *byte);
    }
    // The record needs 5 + count pairs: LL, two address bytes, type, the data and the checksum.
    // With count 2, pairs must be at least 7.
    if (pairs <= 4u + *count)
        return ImageFault{index, "the record is shorter than its byte count"};
    return std::nullopt;
}

}  // namespace

std::optional<ImageFault> DecodeDataLine(std::string_view line, int index, DataRecord& record)
{
    record = DataRecord{};
    // checksumAt is replaced from the first pair; because the count is at most 16, it is at most
    // 20 and record.bytes never overflows.
    std::size_t checksumAt = record.bytes.size();
    return WalkRecord(line, index, kMaxRecordData, [&](std::size_t i, std::uint8_t byte) {
        if (i == 0)
            checksumAt = 4u + byte;
        // Pairs after the checksum must convert but are not kept.
        if (i < checksumAt)
            record.bytes[i] = byte;
        else if (i == checksumAt)
            record.checksum = byte;
    });
}

std::optional<ImageFault> CheckOtherRecord(std::string_view line, int index)
{
    // 0xFF lets any count byte pass, so only conversion and length are checked for records that
    // carry nothing.
    return WalkRecord(line, index, 0xFF, [](std::size_t, std::uint8_t) {});
}

std::optional<ImageFault> PlanImage(const std::vector<std::string>& lines, std::vector<ImageLine>& plan)
{
    plan.clear();
    if (lines.empty())
        return ImageFault{-1, "the image is empty"};
    // Built apart from plan so that a fault leaves plan empty; it is assigned only when every line
    // passed.
    std::vector<ImageLine> planned(lines.size());
    for (std::size_t j = 0; j < lines.size(); ++j) {
        const std::string& line = lines[j];
        const int index = static_cast<int>(j);
        // Not else-if: one line may be both an erase line and a data line, and then gets both
        // items.
        if (IsEraseLine(line)) {
            EraseLine erase;
            if (auto fault = DecodeEraseLine(line, index, erase))
                return fault;
            planned[j].erase = erase;
        }
        if (IsDataLine(line)) {
            DataRecord record;
            if (auto fault = DecodeDataLine(line, index, record))
                return fault;
            planned[j].data = record;
        } else if (!line.empty() && line[0] == ':') {
            // A record of another type carries nothing, but a record it must be: a ":" line whose
            // type field is damaged would otherwise be dropped without a word.
            if (auto fault = CheckOtherRecord(line, index))
                return fault;
        }
    }
    plan = std::move(planned);
    return std::nullopt;
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

ImageVerdict CheckImage(const ImageHeader& header, const std::array<std::uint8_t, 2>& bootIdentity,
    std::string_view servoName, int servoFamily)
{
    if (header.identity1 != bootIdentity[0] || header.identity2 != bootIdentity[1])
        return ImageVerdict::WrongBootloader;
    const std::string name = WithoutSpaces(servoName);
    // With a name of two or more characters or a known family, the names must match. For example,
    // " A " with family 0 is just "A" and falls through to asking the person.
    if (name.size() >= 2 || servoFamily != 0)
        return SameNameIgnoringCase(name, header.moduleName) ? ImageVerdict::Accepted : ImageVerdict::WrongModel;
    return ImageVerdict::NeedsConfirmation;
}

}  // namespace servoprog::firmware
