#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace servoprog::files {

// Why a file operation failed. The command that asked shows the message in an error box.
enum class FileFailure {
    None,
    CannotOpen,     // the file cannot be opened for reading
    CannotRead,     // reading failed part way
    CannotCreate,   // no new file can be made in the chosen folder
    CannotWrite,    // writing or flushing the new file failed
    CannotReplace,  // the new file cannot take the chosen name
};

struct FileStatus {
    FileFailure failure = FileFailure::None;
    // Empty on success; otherwise names the file and the system's reason, for example
    // Cannot open file "/home/pat/a.svo". No such file or directory
    std::string message;

    bool Ok() const { return failure == FileFailure::None; }
};

struct FileBytes {
    FileStatus status;
    std::vector<std::uint8_t> bytes;
};

// Reads a file from its start, at most maxBytes bytes. Asking for one byte more than a format
// allows is enough to tell a file that is too long without reading all of it.
FileBytes ReadFileBytes(const std::filesystem::path& path, std::size_t maxBytes);

// The write(2) step of a save: writes up to size bytes to the descriptor and returns the count
// written, or -1 with errno set. Replaceable so that a save can be made to fail part way.
using WriteStep = std::function<std::ptrdiff_t(int fd, const std::uint8_t* data, std::size_t size)>;

// Saves bytes under exactly the given name, all or nothing: they go to a new, uniquely named file
// in the same folder, which is flushed to the disk and only then renamed over the chosen name.
// On any failure the new file is removed and a file already under that name is left as it was.
// A replaced file keeps its permission bits; a new one gets 0666 less the umask. A symbolic link
// under the chosen name is followed, so the link stays and the file it points to is replaced.
FileStatus WriteFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                               const WriteStep& write = {});

}  // namespace servoprog::files
