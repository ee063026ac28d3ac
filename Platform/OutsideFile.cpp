#include "Platform/OutsideFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

namespace platform {
namespace {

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

[[noreturn]] void failSystem(const std::filesystem::path& path, std::string_view doing, int error) {
    const std::error_code code(error, std::generic_category());
    throw OutsideFileError(OutsideFileError::Kind::unreadable, path,
                           std::string(doing) + " failed: " + code.message(), code);
}

int openWithoutBlocking(const std::filesystem::path& path) {
    // Without O_NONBLOCK, opening a FIFO for reading waits for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) failSystem(path, "opening", errno);
    return fd;
}

/// The status of the open `file`, which must be a regular file.
struct stat regularFileStatus(const Descriptor& file, const std::filesystem::path& path) {
    struct stat status {};
    if (::fstat(file.fd, &status) != 0) failSystem(path, "reading its status", errno);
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
    const struct stat status = regularFileStatus(file, path);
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
    const Descriptor file(openWithoutBlocking(path));
    const struct stat status = regularFileStatus(file, path);
    OutsideFileHead head;
    head.size = status.st_size > 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
    head.bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(headBytes, head.size)));
    head.bytes.resize(readInto(file, path, head.bytes, 0));
    return head;
}

}  // namespace platform
