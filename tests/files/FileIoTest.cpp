/*
 * Tests WriteFileAtomically and ReadFileBytes in a temporary folder under /tmp. Saving goes
 * through a WriteStep, a callable shaped like write(2), so tests can inject EINTR, short writes,
 * no progress and failures. Each save is checked for the final content, the file mode, the
 * folder's entries, so that no temporary file is left, and on failure a FileStatus whose failure
 * kind and message name the quoted path and the errno text. ReadFileBytes returns bytes up to a
 * limit together with such a status.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "HexBytes.h"
#include "files/FileIo.h"

namespace servoprog::files {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::FromHex;

class FileIoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char folderTemplate[] = "/tmp/servoprog-files-XXXXXX";
        ASSERT_NE(::mkdtemp(folderTemplate), nullptr);
        folder_ = folderTemplate;
    }
    // The throwing remove_all is used, so a cleanup failure shows up as a test error.
    void TearDown() override { fs::remove_all(folder_); }

    static void Put(const fs::path& path, const Bytes& bytes)
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    static Bytes Get(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    // Names in the folder, so a save that left a temporary file beside the target shows up as an
    // extra name.
    std::set<std::string> Names() const
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_))
            names.insert(entry.path().filename().string());
        return names;
    }

    fs::path folder_;
};

TEST_F(FileIoTest, SaveWritesExactlyTheChosenNameAndReplacesOldContent)
{
    const fs::path path = folder_ / "servo";  // no extension is added
    Put(path, Bytes(200, 0x77));
    // A writer that takes at most 3 bytes a call and is interrupted once still saves everything.
    bool interrupted = false;
    // The first call fails with EINTR and writes nothing; later calls write at most 3 bytes, so
    // the 8 bytes take three more calls, 3, 3 and 2, and the save must retry both cases.
    const WriteStep trickle = [&](int fd, const std::uint8_t* data, std::size_t size) -> std::ptrdiff_t {
        if (!interrupted) {
            interrupted = true;
            errno = EINTR;
            return -1;
        }
        return ::write(fd, data, std::min<std::size_t>(size, 3));
    };

    const Bytes bytes = FromHex("00 56 33 FF 0A 0D 1A 80");
    const FileStatus status = WriteFileAtomically(path, bytes, trickle);
    ASSERT_TRUE(status.Ok()) << status.message;
    EXPECT_EQ(status.message, "");
    EXPECT_EQ(Get(path), bytes);
    EXPECT_EQ(Names(), std::set<std::string>{"servo"});

    // Saving through a symbolic link replaces the file it points to and keeps the link.
    const fs::path link = folder_ / "link.svo";
    // The relative target "servo" resolves inside the folder, next to the link.
    fs::create_symlink("servo", link);
    ASSERT_TRUE(WriteFileAtomically(link, FromHex("5633")).Ok());
    EXPECT_TRUE(fs::is_symlink(link));
    // The new content landed in the file the link points to.
    EXPECT_EQ(Get(path), FromHex("5633"));
    fs::remove(link);

    // Saving nothing leaves an empty file, as for a servo family without a file format.
    ASSERT_TRUE(WriteFileAtomically(path, {}).Ok());
    EXPECT_EQ(fs::file_size(path), 0u);
    EXPECT_EQ(Names(), std::set<std::string>{"servo"});
}

TEST_F(FileIoTest, SaveKeepsTheModeOfAReplacedFileAndGivesANewOneTheUmask)
{
    // umask 027 clears group write and every other bit, so the expected 0640 is 0666 with 027
    // masked off.
    const mode_t oldMask = ::umask(027);
    const fs::path fresh = folder_ / "fresh.svo";
    const fs::path existing = folder_ / "existing.svo";
    Put(existing, Bytes(3));
    ::chmod(existing.c_str(), 0604);

    EXPECT_TRUE(WriteFileAtomically(fresh, Bytes(3)).Ok());
    // Replacing a 0604 file keeps 0604 even though the umask would clear other-read, so the old
    // mode is carried over.
    EXPECT_TRUE(WriteFileAtomically(existing, Bytes(3)).Ok());
    ::umask(oldMask);

    struct stat info {};
    ASSERT_EQ(::stat(fresh.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    ASSERT_EQ(::stat(existing.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0604u);
}

// Writes through write(2) until budget bytes are gone, then fails with error.
WriteStep FailAfter(std::size_t budget, int error)
{
    // mutable so budget keeps shrinking across calls of the same WriteStep.
    return [budget, error](int fd, const std::uint8_t* data, std::size_t size) mutable -> std::ptrdiff_t {
        if (budget == 0) {
            errno = error;
            return -1;
        }
        // Never asks for more than what is left, so exactly budget bytes land before the failure.
        const ssize_t written = ::write(fd, data, std::min(size, budget));
        if (written > 0)
            budget -= static_cast<std::size_t>(written);
        return written;
    };
}

struct SaveFailure {
    const char* description;
    const char* name;  // within the test folder
    WriteStep write;
    FileFailure failure;
    const char* reason;
};

TEST_F(FileIoTest, AFailedSaveLeavesTheOldFileAndNoTemporaryFile)
{
    // A writer that returns 0 is reported with the EIO text, like a real error. A target that is a
    // folder gives CannotReplace, and a missing parent folder gives CannotCreate.
    const SaveFailure kCases[] = {
        {"the disk fills after 10 bytes", "a.svo", FailAfter(10, ENOSPC), FileFailure::CannotWrite,
         "No space left on device"},
        {"nothing can be written at all", "a.svo", FailAfter(0, EIO), FileFailure::CannotWrite,
         "Input/output error"},
        {"the writer makes no progress", "a.svo", [](int, const std::uint8_t*, std::size_t) -> std::ptrdiff_t { return 0; },
         FileFailure::CannotWrite, "Input/output error"},
        {"the chosen name is a folder", "folder", {}, FileFailure::CannotReplace, "Is a directory"},
        {"the folder was removed", "gone/a.svo", {}, FileFailure::CannotCreate, "No such file or directory"},
    };
    const Bytes old = FromHex("01 02 03");
    Put(folder_ / "a.svo", old);
    fs::create_directory(folder_ / "folder");
    Put(folder_ / "folder" / "inside", old);
    const std::set<std::string> before = Names();

    for (const SaveFailure& c : kCases) {
        SCOPED_TRACE(c.description);
        const fs::path path = folder_ / c.name;
        // 95 bytes are more than the 10 the first writer lets through, so that failure comes in
        // the middle of the file.
        const FileStatus status = WriteFileAtomically(path, Bytes(95, 0xAB), c.write);
        EXPECT_EQ(status.failure, c.failure);
        EXPECT_NE(status.message.find("\"" + path.string() + "\""), std::string::npos) << status.message;
        EXPECT_NE(status.message.find(c.reason), std::string::npos) << status.message;
        // After every failure the folder listing, a.svo and the file inside the folder are all as
        // before.
        EXPECT_EQ(Names(), before);
        EXPECT_EQ(Get(folder_ / "a.svo"), old);
        EXPECT_EQ(Get(folder_ / "folder" / "inside"), old);
    }
}

TEST_F(FileIoTest, ReadStopsAtTheLimitAndNamesTheFileItCannotRead)
{
    const Bytes hundred(100, 0x5A);
    Put(folder_ / "hundred", hundred);
    Put(folder_ / "empty", {});

    // The limit caps the bytes read, 96 of 100 here; a limit above the size gives the whole file.
    EXPECT_EQ(ReadFileBytes(folder_ / "hundred", 96).bytes, Bytes(96, 0x5A));
    EXPECT_EQ(ReadFileBytes(folder_ / "hundred", 1025).bytes, hundred);
    // An empty file reads as success with no bytes.
    const FileBytes empty = ReadFileBytes(folder_ / "empty", 96);
    EXPECT_TRUE(empty.status.Ok());
    EXPECT_TRUE(empty.bytes.empty());

    const fs::path missing = folder_ / "missing.svo";
    const FileBytes none = ReadFileBytes(missing, 96);
    EXPECT_EQ(none.status.failure, FileFailure::CannotOpen);
    // The message is the action, the quoted path, then the errno text.
    EXPECT_EQ(none.status.message, "Cannot open file \"" + missing.string() + "\". No such file or directory");

    // A folder can be opened but not read, so the failure is CannotRead, not CannotOpen, and no
    // bytes come back.
    const FileBytes folder = ReadFileBytes(folder_, 96);
    EXPECT_EQ(folder.status.failure, FileFailure::CannotRead);
    EXPECT_EQ(folder.status.message, "Cannot read file \"" + folder_.string() + "\". Is a directory");
    EXPECT_TRUE(folder.bytes.empty());
}

}  // namespace
}  // namespace servoprog::files
