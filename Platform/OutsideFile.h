#pragma once
// Reading a file that someone else may have put there. A name ending in
// ".json" says nothing about what stands behind it: a FIFO would block the
// reader for good, a device never ends, and a sparse file can claim gigabytes.
// This reader opens without blocking, refuses anything but a regular file and
// checks the size before it reads a byte. It asserts nothing about threads:
// callers decide where file work belongs.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <system_error>

namespace platform {

class OutsideFileError : public std::runtime_error {
public:
    enum class Kind {
        unreadable,      ///< the system refused to open or read it (see error())
        notRegularFile,  ///< a folder, FIFO, socket or device
        tooLarge,        ///< longer than the limit
    };

    OutsideFileError(Kind kind, std::filesystem::path path, std::string detail, std::error_code error = {});

    Kind kind() const { return _kind; }
    const std::filesystem::path& path() const { return _path; }
    /// What went wrong, without the path that what() begins with.
    const std::string& detail() const { return _detail; }
    const std::error_code& error() const { return _error; }

private:
    Kind _kind;
    std::filesystem::path _path;
    std::string _detail;
    std::error_code _error;
};

/// The whole content of the regular file at `path` (symbolic links followed),
/// at most `maxBytes` long. Throws OutsideFileError; never blocks on a FIFO or
/// a device, and never reads more than `maxBytes` + 1 bytes even when the file
/// grows while it is read.
std::string readOutsideFile(const std::filesystem::path& path, std::size_t maxBytes);

struct OutsideFileHead {
    /// The first bytes of the file, at most as many as asked for.
    std::string bytes;
    /// The file's whole length when it was opened.
    std::uint64_t size = 0;
};

/// The first `headBytes` bytes of the regular file at `path` and its length,
/// for formats whose header says how long the whole must be before any more
/// is read. Opened as readOutsideFile opens; throws OutsideFileError.
OutsideFileHead readOutsideFileHead(const std::filesystem::path& path, std::size_t headBytes);

/// The regular file at `path`, opened as readOutsideFile opens it and kept
/// open, for formats whose header says how long the whole must be: the
/// caller reads the header, checks it against size(), and then reads the
/// rest straight where it belongs. One descriptor for both, so the file
/// checked is the file read. Throws OutsideFileError.
class OutsideFileReader {
public:
    explicit OutsideFileReader(const std::filesystem::path& path);
    ~OutsideFileReader();
    OutsideFileReader(const OutsideFileReader&) = delete;
    OutsideFileReader& operator=(const OutsideFileReader&) = delete;

    /// The file's length when it was opened.
    std::uint64_t size() const { return _size; }

    /// Fills `parts` in order with the bytes that follow, until all are full
    /// or the file ends; returns the bytes read. Never reads past the parts,
    /// whatever the file grows to.
    std::size_t read(std::span<const std::span<std::byte>> parts);
    std::size_t read(std::span<std::byte> part) { return read(std::span(&part, 1)); }

private:
    std::filesystem::path _path;
    int _fd;
    std::uint64_t _size = 0;
};

}  // namespace platform
