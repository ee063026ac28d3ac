/*
 * Reads files from paths that may hold anything, either whole into a string under a byte limit or
 * through a reader that keeps one descriptor open and fills buffers the caller supplies. Both ways
 * open without blocking and then ask the open descriptor, not the path, for type and size, so the
 * file checked is the file read. The size found at opening only guides the buffers; the reads
 * themselves decide where the content ends. Reading a file's head is a short use of the reader.
 */
#include "Platform/OutsideFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <vector>
#include <utility>

namespace platform {
namespace {

// Owns a descriptor for one scope and closes it on the way out, also when a read throws. Copying
// is deleted because two owners would close the same number twice, the second time perhaps another
// file's.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd(fd) {}
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    const int fd;
};

std::string_view describeType(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    return "not a regular file";
}

// `error` is errno as copied at the call, before the string work here can change it.
[[noreturn]] void failSystem(const std::filesystem::path& path, std::string_view doing, int error) {
    const std::error_code code(error, std::generic_category());
    throw OutsideFileError(OutsideFileError::Kind::unreadable, path,
                           std::string(doing) + " failed: " + code.message(), code);
}

// The caller must close the descriptor returned; a failed open throws, so the result is not
// negative. O_NOCTTY keeps a terminal from becoming the process's controlling one, and O_CLOEXEC
// closes the descriptor on exec.
int openWithoutBlocking(const std::filesystem::path& path) {
    // Without O_NONBLOCK, opening a FIFO for reading waits for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) failSystem(path, "opening", errno);
    return fd;
}

/// The status of the open `file`, which must be a regular file.
struct stat regularFileStatus(int fd, const std::filesystem::path& path) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) failSystem(path, "reading its status", errno);
    if (!S_ISREG(status.st_mode))
        throw OutsideFileError(OutsideFileError::Kind::notRegularFile, path,
                               std::string("refused: ") + std::string(describeType(status.st_mode)));
    return status;
}

/// Reads from `file` into `bytes` from `filled` on until the buffer is full
/// or the file ends; returns the count filled.
std::size_t readInto(const Descriptor& file, const std::filesystem::path& path, std::string& bytes,
                     std::size_t filled) {
    while (filled < bytes.size()) {
        const ssize_t got = ::read(file.fd, bytes.data() + filled, bytes.size() - filled);
        if (got < 0) {
            // A signal came before any byte was read, so the same read is tried again.
            if (errno == EINTR) continue;
            failSystem(path, "reading", errno);
        }
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    return filled;
}

}  // namespace

OutsideFileError::OutsideFileError(Kind kind, std::filesystem::path path, std::string detail, std::error_code error)
    : std::runtime_error(path.string() + ": " + detail),
      _kind(kind),
      _path(std::move(path)),
      _detail(std::move(detail)),
      _error(error) {}

std::string readOutsideFile(const std::filesystem::path& path, std::size_t maxBytes) {
    const Descriptor file(openWithoutBlocking(path));
    const struct stat status = regularFileStatus(file.fd, path);
    const auto tooLarge = [&](std::string_view size) {
        return OutsideFileError(OutsideFileError::Kind::tooLarge, path,
                                "refused: " + std::string(size) + " bytes is above the limit of " +
                                    std::to_string(maxBytes) + " bytes");
    };
    if (status.st_size < 0 || static_cast<unsigned long long>(status.st_size) > maxBytes)
        throw tooLarge(std::to_string(status.st_size));

    // The size is a hint: the file may change under us, so the reading itself
    // stops one byte past the limit.
    std::string bytes;
    // The spare byte lets the first pass show the end: a 4-byte file gets a 5-byte buffer, which
    // is not filled. With a limit of 10, a file that grows to 12 meanwhile fills 5, then 10, then
    // 11 bytes, and 11 is above the limit.
    bytes.resize(static_cast<std::size_t>(status.st_size) + 1);
    std::size_t filled = 0;
    while (true) {
        filled = readInto(file, path, bytes, filled);
        if (filled < bytes.size()) break;
        if (bytes.size() > maxBytes) throw tooLarge("more than " + std::to_string(maxBytes));
        bytes.resize(std::min(maxBytes + 1, bytes.size() * 2));
    }
    bytes.resize(filled);
    return bytes;
}

OutsideFileHead readOutsideFileHead(const std::filesystem::path& path, std::size_t headBytes) {
    OutsideFileReader file(path);
    OutsideFileHead head;
    head.size = file.size();
    head.bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(headBytes, head.size)));
    // A file cut short since opening gives fewer bytes, and this resize drops the unfilled tail.
    head.bytes.resize(file.read(std::as_writable_bytes(std::span(head.bytes))));
    return head;
}

OutsideFileReader::OutsideFileReader(const std::filesystem::path& path)
    : _path(path), _fd(openWithoutBlocking(path)) {
    // A constructor that throws gets no destructor call, so the descriptor is closed by hand here.
    try {
        const struct stat status = regularFileStatus(_fd, path);
        _size = status.st_size > 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
    } catch (...) {
        ::close(_fd);
        throw;
    }
}

OutsideFileReader::~OutsideFileReader() { ::close(_fd); }

std::size_t OutsideFileReader::read(std::span<const std::span<std::byte>> parts) {
    // Scattered reads, a batch of parts per call: the bytes land in place
    // without a copy and the calls stay few.
    std::vector<iovec> pending;
    pending.reserve(std::min<std::size_t>(parts.size(), IOV_MAX));
    std::size_t total = 0;
    std::size_t next = 0;
    while (next < parts.size() || !pending.empty()) {
        while (next < parts.size() && pending.size() < IOV_MAX) {
            // Empty parts are left out: a batch of nothing else would make readv return 0, which
            // looks like the end of the file.
            if (!parts[next].empty()) pending.push_back({parts[next].data(), parts[next].size()});
            ++next;
        }
        if (pending.empty()) break;
        const ssize_t got = ::readv(_fd, pending.data(), static_cast<int>(pending.size()));
        if (got < 0) {
            if (errno == EINTR) continue;
            failSystem(_path, "reading", errno);
        }
        if (got == 0) break;
        total += static_cast<std::size_t>(got);
        // Drop what was filled; a part filled in part keeps its rest.
        auto left = static_cast<std::size_t>(got);
        // With parts of 4 and 8 bytes and 6 read, the first part is dropped, 2 bytes are left
        // over, and the second part goes on from offset 2 with 6 to fill.
        std::size_t done = 0;
        while (done < pending.size() && left >= pending[done].iov_len) left -= pending[done++].iov_len;
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(done));
        if (left > 0) {
            pending.front().iov_base = static_cast<char*>(pending.front().iov_base) + left;
            pending.front().iov_len -= left;
        }
    }
    return total;
}

}  // namespace platform
