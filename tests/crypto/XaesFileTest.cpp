/*
 * Tests TXAes file encipherment on real files in a private temporary directory: the round trip,
 * the size of the framed output, its layout checked against the openssl command-line tool, and the
 * result codes and destination contents for damaged, unopenable and oversized input. The XaesFile
 * fixture makes the directory in SetUp, hands out unique files through NewFile, builds framed
 * files from a chosen plain header with Framed, and removes everything in TearDown. AESDecFile is
 * expected to give 1 on success, 0 when a file cannot be opened, -1 on a marker mismatch, -2 on a
 * refused frame and -3 on a short body.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "crypto/Xaes.h"
#include "HexBytes.h"

namespace servoprog {
namespace {

using testing::Bytes;
using testing::FromHex;
namespace fs = std::filesystem;

// Kept as text as well, since the openssl command line takes its key in hex.
const std::string kKeyHex = "2b7e151628aed2a6abf7158809cf4f3c";
const Bytes kKey = FromHex(kKeyHex);

// Deterministic content where byte i is (i * 7 + i / 251) mod 256; the i / 251 term moves the
// sequence every 251 bytes, so it does not repeat every 256. For i = 251: 1757 + 1 = 1758, which
// is byte 0xDE.
Bytes Pattern(std::size_t size)
{
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    return bytes;
}

class XaesFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "servoprog-aes-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in the string's own buffer; if it fails the assertion ends
        // SetUp before dir_ is set.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override
    {
        std::error_code ignored;
        // Owner permissions are restored first, so a file a test made read-only can still be
        // removed; errors are ignored so cleanup never fails a test.
        fs::permissions(dir_, fs::perms::owner_all, ignored);
        fs::remove_all(dir_, ignored);
    }

    // A new file with a unique name in the private directory.
    fs::path NewFile(const Bytes& content = {})
    {
        std::string pattern = (dir_ / "fileXXXXXX").string();
        // mkstemp both creates and opens the file, so the returned path exists even with no
        // content, and tests can hand it over as an existing destination.
        const int fd = ::mkstemp(pattern.data());
        EXPECT_GE(fd, 0);
        if (fd >= 0) {
            if (!content.empty()) {
                // A short write fails the expectation; it is not retried.
                EXPECT_EQ(::write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
            }
            ::close(fd);
        }
        // The path is returned even when mkstemp failed, after EXPECT_GE has recorded the failure.
        return pattern;
    }

    static Bytes Read(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        // Whole file as bytes; a path that cannot be opened gives an empty vector.
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }

    // An enciphered file whose header is the given plain bytes, followed by the given body.
    fs::path Framed(const std::string& plainHeaderHex, const Bytes& body)
    {
        Bytes file(16);
        // Only the 16-byte header is enciphered, with kKey; the body is appended as given, so a
        // test controls both the stated length and the real size.
        EXPECT_TRUE(aes_.AESEncBlk(FromHex(plainHeaderHex).data(), file.data(), kKey.data()));
        file.insert(file.end(), body.begin(), body.end());
        return NewFile(file);
    }

    // One TXAes per test, at the default key length unless the test calls SetKeyLen.
    TXAes aes_;
    fs::path dir_;
};

TEST_F(XaesFile, RoundTripsAnyLengthToAFrameOfWholeBlocks)
{
    struct Case {
        std::size_t length;
        std::uintmax_t enciphered;
    };
    // 0 and 17 bytes; a whole block; more than one read piece with a ragged end.
    const Case cases[] = {{0, 16}, {17, 48}, {32, 48}, {2 * 65536 + 3, 16 + 2 * 65536 + 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        const Bytes content = Pattern(c.length);
        const fs::path plain = NewFile(content);
        const fs::path sealed = NewFile();
        // The destination starts with 100 bytes, so an exact read-back also shows that deciphering
        // truncates the old content.
        const fs::path back = NewFile(Bytes(100, 0xEE));
        ASSERT_TRUE(aes_.AESEncFile(plain, sealed, kKey.data()));
        EXPECT_EQ(fs::file_size(sealed), c.enciphered);
        EXPECT_EQ(aes_.AESDecFile(sealed, back, kKey.data()), 1);
        EXPECT_EQ(Read(back), content);
    }
}

TEST_F(XaesFile, LongerKeysRoundTripToo)
{
    const Bytes key = FromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
    // The key length is a setting of the TXAes object, not an argument of each call, so it is set
    // before the 32-byte key is passed.
    ASSERT_TRUE(aes_.SetKeyLen(32));
    const Bytes content = Pattern(100);
    const fs::path sealed = NewFile();
    const fs::path back = NewFile();
    ASSERT_TRUE(aes_.AESEncFile(NewFile(content), sealed, key.data()));
    EXPECT_EQ(aes_.AESDecFile(sealed, back, key.data()), 1);
    EXPECT_EQ(Read(back), content);
}

// The layout checked with the openssl command-line tool, an implementation of its own, on a body
// of a few kilobytes with a ragged end.
TEST_F(XaesFile, LayoutMatchesOpensslEcbHeaderAndCbcBody)
{
    // 4133 bytes pad to 4144, that is 259 blocks with 11 padding bytes at the end.
    const Bytes content = Pattern(4133);
    const fs::path sealed = NewFile();
    ASSERT_TRUE(aes_.AESEncFile(NewFile(content), sealed, kKey.data()));
    const Bytes file = Read(sealed);
    ASSERT_EQ(file.size(), 16u + 4144u);

    const fs::path header = NewFile(Bytes(file.begin(), file.begin() + 16));
    const fs::path plainHeader = NewFile();
    // With -nopad and -K openssl deciphers the one raw block, with no salt and no padding check.
    const std::string decipherHeader = "openssl enc -d -aes-128-ecb -nopad -K " + kKeyHex + " -in " + header.string() +
                                       " -out " + plainHeader.string();
    ASSERT_EQ(std::system(decipherHeader.c_str()), 0);
    // 4133 is 0x1025, stored as the little-endian bytes 25 10 00 00, followed by the twelve 5a
    // marker bytes.
    EXPECT_EQ(Read(plainHeader), FromHex("25100000" "5a5a5a5a5a5a5a5a5a5a5a5a"));

    Bytes padded = content;
    // The padding bytes are zeros, so the reference body is enciphered from the same padded
    // content the file holds.
    padded.resize(4144, 0);
    const fs::path body = NewFile();
    const std::string encipherBody = "openssl enc -aes-128-cbc -nopad -K " + kKeyHex +
                                     " -iv 00000000000000000000000000000000 -in " + NewFile(padded).string() +
                                     " -out " + body.string();
    ASSERT_EQ(std::system(encipherBody.c_str()), 0);
    // Everything after the header must equal openssl's CBC output byte for byte.
    EXPECT_EQ(Bytes(file.begin() + 16, file.end()), Read(body));
}

TEST_F(XaesFile, WrongKeyIsAMarkerMismatchWithAnEmptyDestination)
{
    const fs::path sealed = NewFile();
    ASSERT_TRUE(aes_.AESEncFile(NewFile(Pattern(40)), sealed, kKey.data()));
    const Bytes otherKey(16, 0x01);
    const fs::path back = NewFile(Bytes(10, 0xEE));
    // The wrong key deciphers the header to bytes whose marker does not match, which gives -1.
    EXPECT_EQ(aes_.AESDecFile(sealed, back, otherKey.data()), -1);
    EXPECT_TRUE(fs::exists(back));
    // The destination still exists but has been emptied, so its 10 old bytes are gone.
    EXPECT_EQ(fs::file_size(back), 0u);
}

TEST_F(XaesFile, TruncatedBodyKeepsTheBlocksDecipheredSoFar)
{
    const Bytes content = Pattern(64);
    const fs::path sealed = NewFile();
    ASSERT_TRUE(aes_.AESEncFile(NewFile(content), sealed, kKey.data()));
    // The sealed file is 80 bytes, a header and four body blocks; 64 leaves three body blocks.
    fs::resize_file(sealed, 64);  // still a multiple of 16 and not below L, one block missing
    const fs::path back = NewFile();
    EXPECT_EQ(aes_.AESDecFile(sealed, back, kKey.data()), -3);
    // With -3 the three blocks already deciphered, 48 bytes, stay in the destination.
    EXPECT_EQ(Read(back), Bytes(content.begin(), content.begin() + 48));
}

TEST_F(XaesFile, DamagedFramesAreRefusedWithAnEmptyDestination)
{
    const std::string marker = "5a5a5a5a5a5a5a5a5a5a5a5a";
    struct Case {
        const char* name;
        std::string header;  // plain header, or empty for a raw file of `body` only
        Bytes body;
        int result;
    };
    // The first four header bytes are the little-endian stored length: ffffffff is -1, 00000080
    // the most negative int, ffffff7f the largest, and 21000000 is 33, more than the 16-byte body.
    // A 17-byte body makes a 33-byte file, not whole blocks; the case with only 5a5a and then
    // zeros still deciphers, so only two marker bytes are compared.
    const Case cases[] = {
        {"negative length", "ffffffff" + marker, Bytes(16), -2},
        {"most negative length", "00000080" + marker, Bytes(16), -2},
        {"huge length", "ffffff7f" + marker, Bytes(16), -2},
        {"length beyond the file", "21000000" + marker, Bytes(16), -2},
        {"size not whole blocks", "05000000" + marker, Bytes(17), -2},
        {"only the first two marker bytes count", "05000000" "5a5a" "00000000000000000000", Bytes(16), 1},
        {"marker wrong", "05000000" "5a00" + marker.substr(4), Bytes(16), -1},
        {"empty file", "", Bytes{}, -2},
        {"shorter than a header", "", Bytes(5, 0x5A), -2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path source = c.header.empty() ? NewFile(c.body) : Framed(c.header, c.body);
        const fs::path back = NewFile(Bytes(10, 0xEE));
        EXPECT_EQ(aes_.AESDecFile(source, back, kKey.data()), c.result);
        // On success the 5 stored content bytes are written; after any refusal the 10 old bytes
        // are gone and the file is empty.
        EXPECT_EQ(fs::file_size(back), c.result == 1 ? 5u : 0u);
    }
}

TEST_F(XaesFile, FilesThatCannotBeOpened)
{
    const fs::path missing = dir_ / "missing";
    const fs::path noDir = dir_ / "no-such-dir" / "out";
    const fs::path sealed = NewFile();
    ASSERT_TRUE(aes_.AESEncFile(NewFile(Pattern(3)), sealed, kKey.data()));

    // A missing source or a destination in a missing directory: AESEncFile returns false and
    // AESDecFile returns 0.
    EXPECT_FALSE(aes_.AESEncFile(missing, NewFile(), kKey.data()));
    EXPECT_FALSE(aes_.AESEncFile(NewFile(Pattern(3)), noDir, kKey.data()));
    EXPECT_EQ(aes_.AESDecFile(missing, NewFile(), kKey.data()), 0);
    EXPECT_EQ(aes_.AESDecFile(sealed, noDir, kKey.data()), 0);

    if (::geteuid() != 0) {  // root may write to anything
        const fs::path readOnly = NewFile(Pattern(3));
        // Owner read only; TearDown gives the owner full permissions back before removing it.
        fs::permissions(readOnly, fs::perms::owner_read);
        EXPECT_FALSE(aes_.AESEncFile(readOnly, NewFile(), kKey.data()));
    }
}

TEST_F(XaesFile, SizesBeyondTheFormatAreRefused)
{
#ifdef __EMSCRIPTEN__
    GTEST_SKIP() << "the WebAssembly runtime's file layer cannot make files of 2 GiB";
#endif
    // Sparse files of about 2 GiB take no real space; they are refused before being read.
    struct Case {
        const char* name;
        std::uintmax_t size;
    };
    // 2 147 483 617 content bytes would need a file of 2 147 483 648 bytes, one past the largest
    // signed 32-bit size; 1 << 31 is that same size, too large for the length field as a positive
    // int.
    const Case sources[] = {
        {"one byte more than a readable file can hold", 2'147'483'617},
        {"beyond the length field", std::uintmax_t{1} << 31},
    };
    for (const auto& c : sources) {
        SCOPED_TRACE(c.name);
        const fs::path big = NewFile();
        fs::resize_file(big, c.size);
        const fs::path untouched = NewFile(Bytes(3, 0xEE));
        EXPECT_FALSE(aes_.AESEncFile(big, untouched, kKey.data()));
        // A refused source leaves the destination's 3 bytes as they were, whereas a refused
        // decipherment empties its destination.
        EXPECT_EQ(Read(untouched), Bytes(3, 0xEE));
        // Each sparse file is removed in the loop, so at most one of them exists at a time.
        fs::remove(big);
    }
    const fs::path big = NewFile();
    fs::resize_file(big, std::uintmax_t{1} << 31);

    const fs::path bigSealed = Framed("10000000" "5a5a5a5a5a5a5a5a5a5a5a5a", Bytes(16));
    // The header states 16 bytes, which fits, but the file stretched to 2^31 bytes is refused by
    // its size with -2.
    fs::resize_file(bigSealed, std::uintmax_t{1} << 31);
    const fs::path back = NewFile();
    EXPECT_EQ(aes_.AESDecFile(bigSealed, back, kKey.data()), -2);
    EXPECT_EQ(fs::file_size(back), 0u);

    std::FILE* file = std::fopen(big.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    // A size of 2^31 cannot be held as a signed 32-bit value, so GetFileSize gives -1.
    EXPECT_EQ(TXAes::GetFileSize(file), -1);
    std::fclose(file);
}

TEST_F(XaesFile, GetFileSizeKeepsThePosition)
{
    std::FILE* file = std::fopen(NewFile(Pattern(40)).c_str(), "rb");
    ASSERT_NE(file, nullptr);
    // Position 7 set before the call must still be 7 afterwards, so the size is found without
    // moving the read position.
    ASSERT_EQ(std::fseek(file, 7, SEEK_SET), 0);
    EXPECT_EQ(TXAes::GetFileSize(file), 40);
    EXPECT_EQ(std::ftell(file), 7);
    std::fclose(file);
}

}  // namespace
}  // namespace servoprog
