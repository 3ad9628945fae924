#include "files/FileIo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

namespace servoprog::files {
namespace {

FileStatus Failed(FileFailure failure, const char* action, const std::filesystem::path& path, int error)
{
    return {failure, std::string("Cannot ") + action + " file \"" + path.string() + "\". " +
                         std::generic_category().message(error)};
}

// The new file of a save: closed, and removed unless it was renamed into place.
class TempFile {
public:
    TempFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
    ~TempFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
        if (!kept_)
            ::unlink(path_.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    int Fd() const { return fd_; }
    const std::string& Path() const { return path_; }
    // Closes the file; false with errno set when the system reports a late write error.
    bool Close() { return ::close(std::exchange(fd_, -1)) == 0; }
    void Keep() { kept_ = true; }

private:
    std::string path_;
    int fd_;
    bool kept_ = false;
};

// The permission bits the saved file gets: those of the file it replaces, else 0666 less the umask.
mode_t ModeFor(const std::filesystem::path& path)
{
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
        return existing.st_mode & 0777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

std::ptrdiff_t SystemWrite(int fd, const std::uint8_t* data, std::size_t size)
{
    return ::write(fd, data, size);
}

}  // namespace

FileBytes ReadFileBytes(const std::filesystem::path& path, std::size_t maxBytes)
{
    FileBytes result;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        result.status = Failed(FileFailure::CannotOpen, "open", path, errno);
        return result;
    }
    std::uint8_t chunk[4096];
    while (result.bytes.size() < maxBytes) {
        const std::size_t want = std::min(sizeof chunk, maxBytes - result.bytes.size());
        const ssize_t got = ::read(fd, chunk, want);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            result.status = Failed(FileFailure::CannotRead, "read", path, errno);
            result.bytes.clear();
            break;
        }
        if (got == 0)
            break;
        result.bytes.insert(result.bytes.end(), chunk, chunk + got);
    }
    ::close(fd);
    return result;
}

FileStatus WriteFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                               const WriteStep& write)
{
    // A symbolic link stays in place: the file it points to is the one replaced.
    std::error_code error;
    std::filesystem::path target = path;
    if (std::filesystem::is_symlink(path, error))
        target = std::filesystem::canonical(path, error);
    if (error)  // a dangling link is replaced by the file itself
        target = path;
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    std::string pattern = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    const mode_t mode = ModeFor(target);
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return Failed(FileFailure::CannotCreate, "create", path, errno);
    TempFile temp(pattern, fd);

    if (::fchmod(temp.Fd(), mode) != 0)
        return Failed(FileFailure::CannotWrite, "write", path, errno);
    for (std::size_t done = 0; done < bytes.size();) {
        const std::ptrdiff_t written = write ? write(temp.Fd(), bytes.data() + done, bytes.size() - done)
                                             : SystemWrite(temp.Fd(), bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return Failed(FileFailure::CannotWrite, "write", path, written < 0 ? errno : EIO);
        done += static_cast<std::size_t>(written);
    }
    if (::fsync(temp.Fd()) != 0 || !temp.Close())
        return Failed(FileFailure::CannotWrite, "write", path, errno);
    if (::rename(temp.Path().c_str(), target.c_str()) != 0)
        return Failed(FileFailure::CannotReplace, "replace", path, errno);
    temp.Keep();

    // Make the new name itself durable; the file is in place whether or not this succeeds.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

}  // namespace servoprog::files
