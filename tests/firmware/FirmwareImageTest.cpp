/*
 * Tests how firmware image text is parsed. It covers reading the header line, sorting lines into
 * erase and data kinds, decoding data records and erase parameters, planning a whole image,
 * checking its header against the bootloader and servo, and comparing names. Each test runs a
 * table of cases and tags every expectation with the case's description, so a failure names its
 * row. Character positions in the expected fault texts count from 1, so the identity bytes sit at
 * characters 2-5 of the header whatever character stands first.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "FirmwareTestSupport.h"
#include "firmware/FirmwareImage.h"

namespace servoprog::firmware {
namespace {

using Lines = std::vector<std::string>;
using testing::Bytes;

// Copies the record's data bytes into a vector so whole payloads compare with EXPECT_EQ and print
// on mismatch.
Bytes DataBytes(const DataRecord& record)
{
    return {record.Data().begin(), record.Data().end()};
}

// The header gives two identity bytes from characters 2-5 and a module name from characters 6 to
// 13 with spaces dropped; e.g. "@1001DS850 LONGNAME" has "DS850 LO" at 6-13, which becomes
// "DS850LO".
TEST(FirmwareImageTest, HeaderGivesIdentityAndModuleNameWithoutSpaces)
{
    struct Case {
        const char* description;
        std::string_view line;
        std::uint8_t identity1;
        std::uint8_t identity2;
        const char* module;
    };
    const Case cases[] = {
        {"upper-case hex", "@1001DS850", 0x10, 0x01, "DS850"},
        {"lower-case hex reads the same", "@a0bfDS850", 0xA0, 0xBF, "DS850"},
        {"spaces in the name are removed", "@1001AB 12   ", 0x10, 0x01, "AB12"},
        {"the name stops at character 13", "@1001DS850 LONGNAME", 0x10, 0x01, "DS850LO"},
        {"the @ may stand anywhere", "x1001DS850@", 0x10, 0x01, "DS850@"},
        {"no name at all", "@FF00", 0xFF, 0x00, ""},
    };
    for (const Case& c : cases) {
        // An @ anywhere sets hasAt, and the fixed positions are read even when the first character
        // is not the @, as in the "x1001DS850@" row, whose name keeps the trailing @.
        const HeaderReading reading = ReadHeader(c.line);
        EXPECT_TRUE(reading.hasAt) << c.description;
        EXPECT_EQ(reading.fault, std::nullopt) << c.description;
        EXPECT_EQ(reading.header.identity1, c.identity1) << c.description;
        EXPECT_EQ(reading.header.identity2, c.identity2) << c.description;
        EXPECT_EQ(reading.header.moduleName, c.module) << c.description;
    }
}

TEST(FirmwareImageTest, HeaderWithoutAtOrWithABadIdentityFieldIsRefused)
{
    struct Case {
        const char* description;
        std::string_view line;
        bool hasAt;
        std::optional<ImageFault> fault;
    };
    const Case cases[] = {
        {"no @: not an image, whatever the fields hold", "1001DS850", false, std::nullopt},
        {"no @ and no hex either", "garbage", false, std::nullopt},
        {"empty line", "", false, std::nullopt},
        {"identity byte 1 not hex", "@G001DS850", true, ImageFault{0, "characters 2-3 are not a hex byte"}},
        {"identity byte 2 cut off", "@10", true, ImageFault{0, "characters 4-5 are not a hex byte"}},
        {"a lone @", "@", true, ImageFault{0, "characters 2-3 are not a hex byte"}},
        {"a space is no hex digit", "@10 1DS850", true, ImageFault{0, "characters 4-5 are not a hex byte"}},
    };
    for (const Case& c : cases) {
        const HeaderReading reading = ReadHeader(c.line);
        EXPECT_EQ(reading.hasAt, c.hasAt) << c.description;
        EXPECT_EQ(reading.fault, c.fault) << c.description;
    }
}

// A $ anywhere makes an erase line; a colon anywhere plus 00 at characters 8-9 makes a data line,
// so type 01 and 04 records are neither and a line needs at least nine characters to qualify. One
// line can be both, as the last-but-one row shows.
TEST(FirmwareImageTest, LineKindsFollowDollarColonAndRecordType)
{
    struct Case {
        const char* description;
        std::string_view line;
        bool erase;
        bool data;
    };
    const Case cases[] = {
        {"erase line", "$0004", true, false},
        {"dollar anywhere", "xx$", true, false},
        {"data record", ":0400100011223344 42", false, true},
        {"end-of-file record (type 01) is skipped", ":00000001FF", false, false},
        {"extended address record (type 04) is skipped", ":020000040800F2", false, false},
        {"characters 8-9 00 whatever the address", ":04FFF00011223344", false, true},
        {"colon anywhere", "x040010001122334442:", false, true},
        {"too short to have characters 8-9", ":000000", false, false},
        {"00 at 8-9 without a colon", "x0400100011", false, false},
        {"both: erased, then programmed", ":040010001122334442$", true, true},
        {"plain text", "Firmware for DS850", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsEraseLine(c.line), c.erase) << c.description;
        EXPECT_EQ(IsDataLine(c.line), c.data) << c.description;
    }
}

// Decoding reads pairs at fixed places: count at 2-3, address at 4-7, type at 8-9, then count data
// pairs and the checksum pair at record index 4 + count; for sixteen bytes that is index 20,
// characters 42-43. The checksum is stored as written, not verified.
TEST(FirmwareImageTest, DataRecordsDecodeWithTheirChecksum)
{
    struct Case {
        const char* description;
        std::string_view line;
        std::uint16_t address;
        Bytes data;
        std::uint8_t checksum;
    };
    const Case cases[] = {
        {"four bytes", ":040010001122334442", 0x0010, {0x11, 0x22, 0x33, 0x44}, 0x42},
        {"lower case", ":04001000aabbccddde", 0x0010, {0xAA, 0xBB, 0xCC, 0xDD}, 0xDE},
        {"sixteen bytes: checksum at record index 20", ":10FFF000000102030405060708090A0B0C0D0E0F89", 0xFFF0,
            {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 0x89},
        {"no data bytes", ":00123400BA", 0x1234, {}, 0xBA},
        {"a lone last character is not a pair", ":0400100011223344425", 0x0010, {0x11, 0x22, 0x33, 0x44}, 0x42},
        {"pairs past the checksum are not used", ":04001000112233444200FF", 0x0010, {0x11, 0x22, 0x33, 0x44}, 0x42},
        {"the checksum is taken as written", ":0400100011223344FF", 0x0010, {0x11, 0x22, 0x33, 0x44}, 0xFF},
    };
    for (const Case& c : cases) {
        DataRecord record;
        // Line number 7 is passed through for faults; a good record returns no fault.
        EXPECT_EQ(DecodeDataLine(c.line, 7, record), std::nullopt) << c.description;
        EXPECT_EQ(record.Count(), c.data.size()) << c.description;
        EXPECT_EQ(record.Address(), c.address) << c.description;
        // Record index 3 holds the type field, which reads 00 in every case here.
        EXPECT_EQ(record.bytes[3], 0) << c.description;
        EXPECT_EQ(DataBytes(record), c.data) << c.description;
        EXPECT_EQ(record.checksum, c.checksum) << c.description;
    }
}

// A record shorter than its count needs, one with more than 16 data bytes, or any full pair that
// is not hex, even past the checksum, yields a fault carrying the given line number 7; a single
// leftover last character is not checked, as the previous test shows.
TEST(FirmwareImageTest, DataRecordsThatDoNotFitOrDoNotConvertNameTheirLine)
{
    struct Case {
        const char* description;
        std::string_view line;
        const char* reason;
    };
    const Case cases[] = {
        {"checksum missing", ":0400100011223344", "the record is shorter than its byte count"},
        {"a data byte missing", ":04001000112233", "the record is shorter than its byte count"},
        {"seventeen data bytes", ":11000000000102030405060708090A0B0C0D0E0F1067",
            "the record holds 17 data bytes, at most 16 fit"},
        {"byte count FF", ":FF000000", "the record holds 255 data bytes, at most 16 fit"},
        {"bad digit in the data", ":04001000112233G442", "characters 16-17 are not a hex byte"},
        {"bad digit in the byte count", ":0X00100011223344", "characters 2-3 are not a hex byte"},
        {"bad digit past the checksum", ":040010001122334442ZZ", "characters 20-21 are not a hex byte"},
        {"a trailing space pairs with the checksum", ":04001000112233444 ", "characters 18-19 are not a hex byte"},
    };
    for (const Case& c : cases) {
        DataRecord record;
        EXPECT_EQ(DecodeDataLine(c.line, 7, record), (ImageFault{7, c.reason})) << c.description;
    }
}

// Erase parameters come from characters 2-5 however far along the $ stands, so in "x$0000" the
// pair at 2-3 is "$0" and fails; text after the two pairs is ignored.
TEST(FirmwareImageTest, EraseLinesGiveTwoParameters)
{
    struct Case {
        const char* description;
        std::string_view line;
        std::optional<ImageFault> fault;
        std::uint8_t parameter1;
        std::uint8_t parameter2;
    };
    const Case cases[] = {
        {"plain", "$0004", std::nullopt, 0x00, 0x04},
        {"lower case and trailing text", "$abCDpage", std::nullopt, 0xAB, 0xCD},
        {"second parameter cut off", "$ab", ImageFault{3, "characters 4-5 are not a hex byte"}, 0, 0},
        {"dollar inside the first parameter", "x$0000", ImageFault{3, "characters 2-3 are not a hex byte"}, 0, 0},
    };
    for (const Case& c : cases) {
        EraseLine erase;
        // 3 is the line number carried into any fault; the parameters are only compared when
        // decoding succeeds.
        EXPECT_EQ(DecodeEraseLine(c.line, 3, erase), c.fault) << c.description;
        if (!c.fault) {
            EXPECT_EQ(erase.parameter1, c.parameter1) << c.description;
            EXPECT_EQ(erase.parameter2, c.parameter2) << c.description;
        }
    }
}

// PlanImage reports the first faulty line in file order and then leaves the plan empty; an empty
// list reports line -1. A header holding a $ is also decoded as an erase line, and colon lines
// long enough to have characters 8-9 are checked as records even when their type is not 00, while
// "x:0G" passes.
TEST(FirmwareImageTest, PlanNamesTheFirstBadLineAndPlansNothing)
{
    struct Case {
        const char* description;
        Lines lines;
        std::optional<ImageFault> fault;
    };
    const Case cases[] = {
        {"no lines", {}, ImageFault{-1, "the image is empty"}},
        {"bad erase line after a bad data line: the first counts",
            {"@1001DS850", "$0000", ":04001000112233G442", "$zz00"},
            ImageFault{2, "characters 16-17 are not a hex byte"}},
        {"oversized record", {"@1001DS850", ":11000000000102030405060708090A0B0C0D0E0F1067"},
            ImageFault{1, "the record holds 17 data bytes, at most 16 fit"}},
        {"a header that is also a bad erase line", {"@10$1DS850"}, ImageFault{0, "characters 4-5 are not a hex byte"}},
        {"an end-of-file record with a damaged type field", {"@1001DS850", ":000000g1FF"},
            ImageFault{1, "characters 8-9 are not a hex byte"}},
        {"an extended address record without its checksum", {"@1001DS850", ":0200000408"},
            ImageFault{1, "the record is shorter than its byte count"}},
        {"other lines carry nothing and are not checked",
            {"@1001DS850", "", "Built: 2024-05-01", ":00000001FF", ":020000040800F2", "x:0G"}, std::nullopt},
    };
    for (const Case& c : cases) {
        // Pre-filled with three entries so the size check proves the plan is replaced rather than
        // appended to.
        std::vector<ImageLine> plan(3);
        EXPECT_EQ(PlanImage(c.lines, plan), c.fault) << c.description;
        // On success the plan has one entry per input line, blank and text lines included.
        EXPECT_EQ(plan.size(), c.fault ? 0u : c.lines.size()) << c.description;
    }
}

TEST(FirmwareImageTest, PlanKeepsEveryLineWithWhatItAsks)
{
    // Each entry keeps its line's optional erase and data parts; in ":040010001122334442$"
    // characters 2-5 read 04 00, so that line erases with parameter1 04 as well as programming
    // four bytes.
    const Lines lines{"@1001DS850$", "$0204", "", ":040010001122334442$", ":00000001FF"};
    std::vector<ImageLine> plan;
    ASSERT_EQ(PlanImage(lines, plan), std::nullopt);
    ASSERT_EQ(plan.size(), 5u);
    // The header holds a "$": its characters 2-5 are erase parameters as well.
    ASSERT_TRUE(plan[0].erase);
    EXPECT_EQ(plan[0].erase->parameter1, 0x10);
    EXPECT_EQ(plan[0].erase->parameter2, 0x01);
    EXPECT_FALSE(plan[0].data);
    ASSERT_TRUE(plan[1].erase);
    EXPECT_EQ(plan[1].erase->parameter2, 0x04);
    EXPECT_FALSE(plan[2].erase || plan[2].data);
    ASSERT_TRUE(plan[3].erase && plan[3].data);
    EXPECT_EQ(plan[3].erase->parameter1, 0x04);
    EXPECT_EQ(DataBytes(*plan[3].data), (Bytes{0x11, 0x22, 0x33, 0x44}));
    EXPECT_FALSE(plan[4].erase || plan[4].data);
}

// The identity check comes first, so a different byte gives WrongBootloader even when names match.
// With a family known, names compare with spaces removed and case ignored, and an empty name
// matches only an empty module. With family 0, fewer than two characters after spaces go gives
// NeedsConfirmation; longer names compare as usual.
TEST(FirmwareImageTest, ImageIsCheckedAgainstBootloaderAndServo)
{
    struct Case {
        const char* description;
        std::string module;
        std::array<std::uint8_t, 2> bootIdentity;
        std::string servoName;
        int servoFamily;
        ImageVerdict verdict;
    };
    const Case cases[] = {
        {"same model", "DS850", {0x10, 0x01}, "DS850", 850, ImageVerdict::Accepted},
        {"identity byte 1 differs, names equal", "DS850", {0x11, 0x01}, "DS850", 850, ImageVerdict::WrongBootloader},
        {"identity byte 2 differs, model unknown", "DS850", {0x10, 0x02}, "", 0, ImageVerdict::WrongBootloader},
        {"spaces removed and case ignored", "AB12", {0x10, 0x01}, "ab 12", 850, ImageVerdict::Accepted},
        {"another model", "DS850", {0x10, 0x01}, "DS851", 851, ImageVerdict::WrongModel},
        {"no family, one character: unknown", "DS850", {0x10, 0x01}, "X", 0, ImageVerdict::NeedsConfirmation},
        {"no family, one character after spaces go", "DS850", {0x10, 0x01}, " X ", 0,
            ImageVerdict::NeedsConfirmation},
        {"no family, no name: unknown", "DS850", {0x10, 0x01}, "", 0, ImageVerdict::NeedsConfirmation},
        {"no family, a name of two characters is compared", "DS", {0x10, 0x01}, "ds", 0, ImageVerdict::Accepted},
        {"no family, another two-character name", "DS850", {0x10, 0x01}, "ab", 0, ImageVerdict::WrongModel},
        {"family known, name empty", "DS850", {0x10, 0x01}, "", 850, ImageVerdict::WrongModel},
        {"family known, name and module both empty", "", {0x10, 0x01}, "", 850, ImageVerdict::Accepted},
    };
    for (const Case& c : cases) {
        // Every header here declares identity 10 01; only the module name varies per case.
        const ImageHeader header{0x10, 0x01, c.module};
        EXPECT_EQ(CheckImage(header, c.bootIdentity, c.servoName, c.servoFamily), c.verdict) << c.description;
    }
}

// Only A-Z and a-z fold onto each other; digits, signs and bytes of multi-byte UTF-8 sequences
// must match exactly, and "[" and "{" stay distinct although they differ by 0x20.
TEST(FirmwareImageTest, NamesCompareIgnoringOnlyAsciiCase)
{
    struct Case {
        const char* description;
        std::string_view a;
        std::string_view b;
        bool same;
    };
    const Case cases[] = {
        {"ASCII letters fold", "Ds850x", "dS850X", true},
        {"digits and signs as they stand", "DS-850", "DS_850", false},
        {"lengths differ", "DS85", "DS850", false},
        {"same UTF-8 bytes", "Servo\xC3\xA9", "SERVO\xC3\xA9", true},
        {"UTF-8 letters are not folded", "\xC3\x89", "\xC3\xA9", false},
        {"bytes that only differ by 0x20 outside A-Z", "[", "{", false},
        {"both empty", "", "", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SameNameIgnoringCase(c.a, c.b), c.same) << c.description;
}

}  // namespace
}  // namespace servoprog::firmware
