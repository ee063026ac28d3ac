#include "Platform/TemporaryFileBeside.h"

#include "Platform/Uuid.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace platform {

namespace {
std::filesystem::path folderOf(const std::filesystem::path& target) {
    const auto folder = target.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}
}  // namespace

std::filesystem::path temporaryPathBeside(const std::filesystem::path& target) {
    constexpr std::size_t nameLimit = 255;  // bytes in one path component, on every file system we write to
    const std::string suffix = ".tmp-" + Uuid::random().toString();
    const std::string targetName = target.filename().string();
    std::string name(1, '.');
    name += targetName.substr(0, nameLimit - 1 - suffix.size());
    name += suffix;
    return folderOf(target) / name;
}

TemporaryFileBeside::TemporaryFileBeside(const std::filesystem::path& target)
    : _target(target), _path(temporaryPathBeside(target)) {}

TemporaryFileBeside::~TemporaryFileBeside() {
    if (!_placed) ::unlink(_path.c_str());
}

int TemporaryFileBeside::putInPlace() {
    const int fd = ::open(_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    struct stat existing {};
    if (::stat(_target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
        ::fchmod(fd, existing.st_mode & 07777);
    const int synced = ::fsync(fd);
    const int syncError = errno;
    ::close(fd);
    if (synced != 0) return syncError;
    if (::rename(_path.c_str(), _target.c_str()) != 0) return errno;
    _placed = true;
    // The rename survives a power cut once the folder is flushed; some file
    // systems cannot flush a folder, and the file is in place either way.
    const int folderFd = ::open(folderOf(_target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return 0;
}

}  // namespace platform
