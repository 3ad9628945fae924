/*
 * Tests ReadRawDump, which deciphers the start of a dump file under a 16-byte key and parses the
 * text line by line: a fixed first line, a format number, a servo name, a decimal byte count, then
 * one hexadecimal line per data byte. Helpers build dump files by enciphering text with TXAes in
 * CBC mode from a zero vector, and one test checks that output against the openssl command line.
 * Other tests cover each kind of refusal with its status and message, StoreRawDump copying only
 * loaded dumps into a parameter block, and ParseRawDumpKey's strict form.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "HexBytes.h"
#include "crypto/Xaes.h"
#include "files/RawDump.h"

namespace servoprog::files {
namespace {

using testing::Bytes;
using testing::FromHex;

// The same 16 bytes as kDefaultRawDumpKey, as the ParseRawDumpKey test asserts, so dumps built
// with it decipher in ReadRawDump.
const Bytes kKey = FromHex("a752e90b6cf413d84a9e25b770c15d86");

// The 512-byte text area of a dump: the text, then zero bytes.
Bytes Area(std::string_view text)
{
    // The bytes after the text stay zero from construction, which gives the text a terminating
    // zero inside the area.
    Bytes area(kRawDumpAreaSize);
    std::copy(text.begin(), text.end(), area.begin());
    return area;
}

// A dump file as a dump maker writes it: the whole area in AES-128-CBC from a zero vector.
Bytes Encipher(std::string_view text, const Bytes& key = kKey)
{
    const Bytes area = Area(text);
    Bytes file(area.size());
    const std::array<std::uint8_t, 16> iv{};
    // EXPECT_TRUE inside a helper records its failure against whichever test called the helper.
    EXPECT_TRUE(TXAes().AESEncBuf(area, file, key, iv));
    return file;
}

// The text of a full dump: a 95-byte block whose byte i is i, for an eight-character name.
std::string FullDumpText()
{
    std::string text = "SUCESS\r\n19\r\nDS-850MG\r\n95\r\n";
    const char* digits = "0123456789ABCDEF";
    // Each byte i becomes two upper-case digits: i >> 4 picks the high one and i & 15 the low one,
    // so i = 94 gives digits[5] and digits[14], "5E".
    for (int i = 0; i < 95; ++i)
        text += std::string{digits[i >> 4], digits[i & 15]} + "\r\n";
    return text;
}

struct AcceptCase {
    const char* description;
    std::string text;
    const char* servoName;
    const char* bytes;  // hex of the data bytes
};

TEST(ReadRawDump, AcceptsDumpsForThisServo)
{
    // Name matching ignores case but not blanks, and a data line of more than two digits keeps its
    // low 8 bits: "1FF" gives FF and "100" gives 00.
    const AcceptCase kCases[] = {
        {"three bytes, lines ended by CR LF", "SUCESS\r\n19\r\nDS1234\r\n3\r\n00\r\n7F\r\nA5\r\n", "DS1234",
         "00 7F A5"},
        {"first line and name compared without regard to case", "sucess\r\n19\r\nds1234\r\n1\r\n01\r\n", "DS1234",
         "01"},
        {"hex digits in either case; longer numbers give their low 8 bits",
         "SUCESS\r\n19\r\nS1\r\n5\r\n0a\r\n0A\r\n1FF\r\nf\r\n100\r\n", "S1", "0A 0A FF 0F 00"},
        {"lines ended by LF alone, CR alone, or mixed", "SUCESS\n19\rS1\r\n2\n80\r7e", "S1", "80 7E"},
        {"lines after the last data byte are ignored", "SUCESS\r\n19\r\nS1\r\n1\r\n42\r\nzz\r\n\r\n", "S1", "42"},
        {"a count of 0 loads no bytes", "SUCESS\r\n19\r\nS1\r\n0\r\n", "S1", ""},
        {"a negative count loads no bytes", "SUCESS\r\n19\r\nS1\r\n-1\r\n", "S1", ""},
        {"an empty name matches a servo without one", "SUCESS\r\n19\r\n\r\n1\r\nC3", "", "C3"},
        {"a name with a blank matches as it is", "SUCESS\r\n19\r\nAB C\r\n1\r\n01\r\n", "ab c", "01"},
        {"a full 95-byte dump with an eight-character name", FullDumpText(), "DS-850MG",
         "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F "
         "20 21 22 23 24 25 26 27 28 29 2A 2B 2C 2D 2E 2F 30 31 32 33 34 35 36 37 38 39 3A 3B 3C 3D 3E 3F "
         "40 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 51 52 53 54 55 56 57 58 59 5A 5B 5C 5D 5E"},
    };
    for (const AcceptCase& c : kCases) {
        SCOPED_TRACE(c.description);
        const RawDump dump = ReadRawDump(Encipher(c.text), c.servoName, kDefaultRawDumpKey);
        ASSERT_EQ(dump.status, RawDumpStatus::Loaded) << dump.message;
        EXPECT_EQ(dump.message, "");
        const Bytes expected = FromHex(c.bytes);
        // The loaded data is the first count bytes of dump.bytes, so only that prefix is compared.
        EXPECT_EQ(Bytes(dump.bytes.begin(), dump.bytes.begin() + static_cast<std::ptrdiff_t>(dump.count)), expected);
    }
}

struct RefuseCase {
    const char* description;
    Bytes file;
    RawDumpStatus status;
    const char* message;  // exact for the numbered errors, a part of it for the others
};

TEST(ReadRawDump, RefusesWithTheNumberedErrorOrNamesTheProblem)
{
    // Valid text, used with another key so that only the key separates that case from a successful
    // load.
    const std::string valid = "SUCESS\r\n19\r\nS1\r\n1\r\n42\r\n";
    // NotADump comes when the first line is not exactly SUCESS, including text deciphered under
    // the wrong key. WrongDump comes for format number 18, another servo's name or a count of 96.
    // Malformed comes, with a message naming the line, for lines that do not parse or are missing.
    // FileTooLong, with no message, comes for a 1025-byte file.
    const RefuseCase kCases[] = {
        {"first line spelled SUCCESS", Encipher("SUCCESS\r\n19\r\nS1\r\n0\r\n"), RawDumpStatus::NotADump,
         "Error 701:Can't Open config file!"},
        {"first line with a trailing blank", Encipher("SUCESS \r\n19\r\nS1\r\n0\r\n"), RawDumpStatus::NotADump,
         "Error 701:Can't Open config file!"},
        {"enciphered under another key", Encipher(valid, FromHex("00112233445566778899aabbccddeeff")),
         RawDumpStatus::NotADump, "Error 701:Can't Open config file!"},
        {"format number 18", Encipher("SUCESS\r\n18\r\nS1\r\n0\r\n"), RawDumpStatus::WrongDump,
         "Error 702:Incorrect config file!"},
        {"made for another servo", Encipher("SUCESS\r\n19\r\nS2\r\n0\r\n"), RawDumpStatus::WrongDump,
         "Error 702:Incorrect config file!"},
        {"name with a trailing blank", Encipher("SUCESS\r\n19\r\nS1 \r\n0\r\n"), RawDumpStatus::WrongDump,
         "Error 702:Incorrect config file!"},
        {"96 bytes do not fit the block", Encipher("SUCESS\r\n19\r\nS1\r\n96\r\n"), RawDumpStatus::WrongDump,
         "Error 702:Incorrect config file!"},
        {"format number not a number", Encipher("SUCESS\r\nxix\r\nS1\r\n0\r\n"), RawDumpStatus::Malformed,
         "format number is not a decimal number: \"xix\""},
        {"byte count not a number", Encipher("SUCESS\r\n19\r\nS1\r\n1 \r\n42\r\n"), RawDumpStatus::Malformed,
         "byte count is not a decimal number: \"1 \""},
        {"data line not hexadecimal", Encipher("SUCESS\r\n19\r\nS1\r\n2\r\n42\r\nG0\r\n"),
         RawDumpStatus::Malformed, "data byte 1 is not a hexadecimal number: \"G0\""},
        {"empty data line", Encipher("SUCESS\r\n19\r\nS1\r\n2\r\n\r\n42\r\n"), RawDumpStatus::Malformed,
         "data byte 0 is not a hexadecimal number: \"\""},
        {"a data line missing", Encipher("SUCESS\r\n19\r\nS1\r\n3\r\n42\r\n43\r\n"), RawDumpStatus::Malformed,
         "no line for data byte 2"},
        {"text ends after the name", Encipher("SUCESS\r\n19\r\nS1\r\n"), RawDumpStatus::Malformed,
         "no line for the byte count"},
        {"text ends after the first line", Encipher("SUCESS"), RawDumpStatus::Malformed,
         "no line for the format number"},
        {"no text at all", Encipher(""), RawDumpStatus::Malformed, "no line for its first line"},
        {"1025 bytes: turned away without a message", Bytes(1025), RawDumpStatus::FileTooLong, ""},
    };
    for (const RefuseCase& c : kCases) {
        SCOPED_TRACE(c.description);
        const RawDump dump = ReadRawDump(c.file, "S1", kDefaultRawDumpKey);
        EXPECT_EQ(dump.status, c.status);
        if (c.status == RawDumpStatus::Malformed)
            EXPECT_NE(dump.message.find(c.message), std::string::npos) << dump.message;
        else
            EXPECT_EQ(dump.message, c.message);
    }
}

TEST(ReadRawDump, UsesOnlyTheFirst512BytesOfAFileUpTo1024)
{
    // Two blocks made with an independent AES tool from the text
    // "SUCESS\r\n19\r\nS1\r\n2\r\n0A\r\nff\r\n" and five zero bytes: the rest of the area is zero
    // in the file and deciphers to bytes that follow the text's terminating zero.
    const Bytes shortFile = FromHex("d4ed9d94af09af37ae3403cc7f8e917f 9e7ca8b3b07cfdc06b6f8d8ecee08a11");
    // The name is given in lower case here and still matches S1 in the text, since names are
    // compared without regard to case.
    const RawDump fromShort = ReadRawDump(shortFile, "s1", kDefaultRawDumpKey);
    ASSERT_EQ(fromShort.status, RawDumpStatus::Loaded) << fromShort.message;
    EXPECT_EQ(Bytes(fromShort.bytes.begin(), fromShort.bytes.begin() + 2), FromHex("0A FF"));

    for (std::size_t size : {600u, 1024u}) {
        SCOPED_TRACE(size);
        Bytes file = Encipher("SUCESS\r\n19\r\nS1\r\n1\r\n42\r\n");
        // The 0xC5 padding up to 600 or 1024 bytes changes nothing: only the first 512 bytes are
        // read, and 1024 is still below the 1025-byte refusal.
        file.resize(size, 0xC5);
        const RawDump dump = ReadRawDump(file, "S1", kDefaultRawDumpKey);
        ASSERT_EQ(dump.status, RawDumpStatus::Loaded) << dump.message;
        EXPECT_EQ(dump.count, 1u);
        EXPECT_EQ(dump.bytes[0], 0x42);
    }
}

TEST(ReadRawDump, ReadsADumpEncipheredByTheOpensslCommandLine)
{
    if (std::system("command -v openssl >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "openssl is not on PATH";
    const auto folder = std::filesystem::temp_directory_path();
    // The process id in both names keeps test runs that happen at the same time from sharing
    // files.
    const auto plainPath = folder / ("servoprog-dump-" + std::to_string(::getpid()) + ".txt");
    const auto cipherPath = folder / ("servoprog-dump-" + std::to_string(::getpid()) + ".svc");
    const Bytes area = Area(FullDumpText());
    std::ofstream(plainPath, std::ios::binary)
        .write(reinterpret_cast<const char*>(area.data()), static_cast<std::streamsize>(area.size()));

    // -nopad stops openssl from appending a padding block; the 512-byte area is already a whole
    // number of 16-byte blocks, so the output stays 512 bytes.
    const std::string command = "openssl enc -aes-128-cbc -nopad -K a752e90b6cf413d84a9e25b770c15d86 -iv "
                                "00000000000000000000000000000000 -in '" +
                                plainPath.string() + "' -out '" + cipherPath.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(cipherPath, std::ios::binary);
    const Bytes file(std::istreambuf_iterator<char>(in), {});
    // The files are removed before the checks below, so an ASSERT there that returns early leaves
    // none behind.
    std::filesystem::remove(plainPath);
    std::filesystem::remove(cipherPath);

    ASSERT_EQ(file.size(), 512u);
    // This equality ties the cipher used in the process to openssl's output for the same key and
    // zero vector.
    EXPECT_EQ(file, Encipher(FullDumpText()));
    const RawDump dump = ReadRawDump(file, "ds-850mg", kDefaultRawDumpKey);
    ASSERT_EQ(dump.status, RawDumpStatus::Loaded) << dump.message;
    ASSERT_EQ(dump.count, 95u);
    for (std::size_t i = 0; i < dump.count; ++i)
        EXPECT_EQ(dump.bytes[i], i);
}

TEST(StoreRawDump, CopiesOnlyALoadedDumpOverTheFirstBytes)
{
    params::ParamBlock block;
    block.bytes.fill(0xEE);
    RawDump refused = ReadRawDump(Encipher("SUCESS\r\n19\r\nS1\r\n3\r\n01\r\n02\r\n"), "S1", kDefaultRawDumpKey);
    ASSERT_EQ(refused.status, RawDumpStatus::Malformed);
    // The count is set after the read, to show that a refused status alone keeps StoreRawDump from
    // copying.
    refused.count = 2;  // whatever a refused dump holds, it is not stored
    StoreRawDump(refused, block);
    EXPECT_EQ(Bytes(block.bytes.begin(), block.bytes.end()), Bytes(95, 0xEE));

    const RawDump loaded = ReadRawDump(Encipher("SUCESS\r\n19\r\nS1\r\n3\r\n01\r\n02\r\n03\r\n"), "S1", kDefaultRawDumpKey);
    StoreRawDump(loaded, block);
    // A loaded 3-byte dump overwrites bytes 0 to 2 only; bytes 3 to 94 keep 0xEE.
    Bytes expected(95, 0xEE);
    expected[0] = 1;
    expected[1] = 2;
    expected[2] = 3;
    EXPECT_EQ(Bytes(block.bytes.begin(), block.bytes.end()), expected);
}

TEST(ParseRawDumpKey, TakesExactly32HexDigits)
{
    const RawDumpKey expected{0xa7, 0x52, 0xe9, 0x0b, 0x6c, 0xf4, 0x13, 0xd8,
                              0x4a, 0x9e, 0x25, 0xb7, 0x70, 0xc1, 0x5d, 0x86};
    EXPECT_EQ(kDefaultRawDumpKey, expected);
    EXPECT_EQ(ParseRawDumpKey(kDefaultRawDumpKeyText), expected);

    struct KeyCase {
        const char* description;
        std::string_view text;
        bool valid;
    };
    // Only exactly 32 hexadecimal digits, in either case, are taken: no prefix, no blanks anywhere
    // and no other length.
    const KeyCase kCases[] = {
        {"upper case", "A752E90B6CF413D84A9E25B770C15D86", true},
        {"31 digits", "a752e90b6cf413d84a9e25b770c15d8", false},
        {"33 digits", "a752e90b6cf413d84a9e25b770c15d860", false},
        {"0x prefix", "0xa752e90b6cf413d84a9e25b770c15d86", false},
        {"a letter beyond f", "g752e90b6cf413d84a9e25b770c15d86", false},
        {"surrounding blanks", " a752e90b6cf413d84a9e25b770c15d86 ", false},
        {"blanks between bytes", "a7 52 e9 0b 6c f4 13 d8 4a 9e 25 b7 70 c1 5d 86", false},
        {"empty", "", false},
    };
    for (const KeyCase& c : kCases) {
        SCOPED_TRACE(c.description);
        const auto key = ParseRawDumpKey(c.text);
        EXPECT_EQ(key.has_value(), c.valid);
        // Every accepted text in the table spells the default key, so a parsed key must equal
        // expected.
        if (key) {
            EXPECT_EQ(*key, expected);
        }
    }
}

}  // namespace
}  // namespace servoprog::files
