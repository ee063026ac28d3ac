/*
 * Reads a regular file into a string through a POSIX descriptor, checking type and size before the
 * buffer is allocated. A failed call or check goes through fail, and unwinding closes the
 * descriptor.
 */
#include "BrellinFuzzmoor/Library/BoundedFileRead.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fuzzmoor {
namespace {

// Sole owner of the descriptor; a copy would close the same number twice.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : _fd(fd) {}
    ~FileDescriptor() {
        if (_fd >= 0)
            ::close(_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return _fd; }

private:
    int _fd;
};

[[noreturn]] void fail(int error, const std::filesystem::path& path, const char* what) {
    throw std::system_error(error, std::generic_category(), std::string(what) + " " + path.string());
}

}  // namespace

std::string readSavedFile(const std::filesystem::path& path, std::size_t maxBytes) {
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0)
        fail(errno, path, "cannot open");
    // Inspects the open descriptor, not the path, so the checks hold for the very file that is
    // read even if the path is replaced meanwhile.
    struct stat info {};
    if (::fstat(file.get(), &info) != 0)
        fail(errno, path, "cannot inspect");
    if (!S_ISREG(info.st_mode))
        fail(EINVAL, path, "not a regular file:");
    // A file of exactly maxBytes passes: 16777216 bytes with the default limit, while 16777217
    // fails.
    if (static_cast<std::uintmax_t>(info.st_size) > maxBytes)
        fail(EFBIG, path, "too large to be a saved file:");
    std::string text(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t done = 0;
    while (done < text.size()) {
        // One read may return less than asked: 10 bytes can arrive as 6, then 4 at offset 6.
        const ssize_t got = ::read(file.get(), text.data() + done, text.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            fail(errno, path, "cannot read");
        if (got == 0)
            break;  // shrunk since fstat: what is there is the file
        done += static_cast<std::size_t>(got);
    }
    // Drops the unread zero filling: 100 bytes sized but 60 read gives 60.
    text.resize(done);
    return text;
}

}  // namespace fuzzmoor
