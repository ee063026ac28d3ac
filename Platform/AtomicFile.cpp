#include "Platform/AtomicFile.h"

#include "Platform/TemporaryFileBeside.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// Closes the descriptor and removes the temporary file unless the write went
// through, so that no failure leaves one behind.
class Temporary {
public:
    ~Temporary() {
        if (fd >= 0) ::close(fd);
        if (!path.empty() && !renamed) ::unlink(path.c_str());
    }

    int fd = -1;
    std::filesystem::path path;
    bool renamed = false;
};

class Steps {
public:
    Steps(const std::filesystem::path& target, const AtomicWriteOptions& options)
        : _target(target), _options(options) {}

    // Runs one system call for `step`, turning an injected or real failure
    // into the typed error.
    template <typename Call>
    auto run(AtomicWriteStep step, Call&& call) {
        if (_options.injectFailure) {
            if (const int injected = _options.injectFailure(step); injected != 0) fail(step, injected);
        }
        return call();
    }

    [[noreturn]] void fail(AtomicWriteStep step, int error) const {
        throw AtomicFileError(step, _target, std::error_code(error, std::generic_category()));
    }

private:
    const std::filesystem::path& _target;
    const AtomicWriteOptions& _options;
};

std::filesystem::path folderOf(const std::filesystem::path& path) {
    const auto parent = path.parent_path();
    return parent.empty() ? std::filesystem::path(".") : parent;
}

}  // namespace

std::string_view toString(AtomicWriteStep step) {
    switch (step) {
        case AtomicWriteStep::createTemporary: return "creating the temporary file";
        case AtomicWriteStep::write: return "writing";
        case AtomicWriteStep::syncFile: return "flushing the file to disk";
        case AtomicWriteStep::close: return "closing the file";
        case AtomicWriteStep::rename: return "replacing the file";
        case AtomicWriteStep::syncFolder: return "flushing the folder to disk";
    }
    return "writing";
}

AtomicFileError::AtomicFileError(AtomicWriteStep step, std::filesystem::path path, std::error_code error)
    : std::runtime_error("could not save \"" + path.string() + "\": " + std::string(toString(step)) +
                         " failed: " + error.message()),
      _kind(step),
      _path(std::move(path)),
      _error(error) {}

void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         const AtomicWriteOptions& options) {
    Steps steps(path, options);
    const auto folder = folderOf(path);
    Temporary temporary;

    steps.run(AtomicWriteStep::createTemporary, [&] {
        // Created with 0666 so the umask decides, as for any new file; a name
        // of our own rather than mkstemp's, which would force 0600.
        for (int attempt = 0;; ++attempt) {
            auto candidate = temporaryPathBeside(path);
            const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                temporary.fd = fd;
                temporary.path = std::move(candidate);
                return;
            }
            if (errno != EEXIST || attempt == 8) steps.fail(AtomicWriteStep::createTemporary, errno);
        }
    });

    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
        ::fchmod(temporary.fd, existing.st_mode & 07777);

    steps.run(AtomicWriteStep::write, [&] {
        const char* data = bytes.data();
        std::size_t left = bytes.size();
        while (left > 0) {
            const ssize_t written = ::write(temporary.fd, data, left);
            if (written < 0) {
                if (errno == EINTR) continue;
                steps.fail(AtomicWriteStep::write, errno);
            }
            data += written;
            left -= static_cast<std::size_t>(written);
        }
    });

    steps.run(AtomicWriteStep::syncFile, [&] {
        if (::fsync(temporary.fd) != 0) steps.fail(AtomicWriteStep::syncFile, errno);
    });

    steps.run(AtomicWriteStep::close, [&] {
        const int fd = temporary.fd;
        temporary.fd = -1;
        // Linux releases the descriptor even when close reports an error, so it
        // is never closed twice.
        if (::close(fd) != 0) steps.fail(AtomicWriteStep::close, errno);
    });

    steps.run(AtomicWriteStep::rename, [&] {
        if (::rename(temporary.path.c_str(), path.c_str()) != 0) steps.fail(AtomicWriteStep::rename, errno);
        temporary.renamed = true;
    });

    steps.run(AtomicWriteStep::syncFolder, [&] {
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) steps.fail(AtomicWriteStep::syncFolder, errno);
        const int result = ::fsync(fd);
        const int error = errno;
        ::close(fd);
        // Some file systems cannot flush a folder at all; there is nothing more to do there.
        if (result != 0 && error != EINVAL && error != ENOTSUP) steps.fail(AtomicWriteStep::syncFolder, error);
    });
}

}  // namespace platform
