#include "Platform/KeepAside.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr int maxCopies = 10000;

int attempt(const KeepAsideOptions& options, KeepAsideStep step) {
    return options.injectFailure ? options.injectFailure(step) : 0;
}

// rename(2) that refuses a taken name. RENAME_NOREPLACE is refused with
// EINVAL by file systems that cannot promise it; there the name is checked
// first, which leaves a window only for a writer racing us in our own folder.
int renameWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL) return errno;
    struct stat taken {};
    if (::lstat(to.c_str(), &taken) == 0) return EEXIST;
    if (errno != ENOENT) return errno;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

std::filesystem::path keptAsidePath(const std::filesystem::path& file, std::string_view tag, int n) {
    return file.parent_path() /
           (file.stem().string() + "." + std::string(tag) + "-" + std::to_string(n) + file.extension().string());
}

std::optional<std::filesystem::path> keepFileAside(const std::filesystem::path& file, std::string_view tag,
                                                   std::string& failure, const KeepAsideOptions& options) {
    int linkError = attempt(options, KeepAsideStep::link);
    for (int n = 1; n < maxCopies && linkError == 0; ++n) {
        const auto candidate = keptAsidePath(file, tag, n);
        if (::link(file.c_str(), candidate.c_str()) == 0) {
            ::unlink(file.c_str());
            return candidate;
        }
        if (errno != EEXIST) linkError = errno;
    }
    // A missing file cannot be renamed either.
    if (linkError == ENOENT || linkError == 0) {
        failure = linkError == 0 ? "no free name" : std::strerror(linkError);
        return std::nullopt;
    }
    int renameError = attempt(options, KeepAsideStep::rename);
    for (int n = 1; n < maxCopies && renameError == 0; ++n) {
        const auto candidate = keptAsidePath(file, tag, n);
        const int error = renameWithoutReplacing(file, candidate);
        if (error == 0) return candidate;
        if (error != EEXIST) renameError = error;
    }
    failure = std::string("cannot link it (") + std::strerror(linkError) + ") nor rename it (" +
              (renameError == 0 ? "no free name" : std::strerror(renameError)) + ")";
    return std::nullopt;
}

}  // namespace platform
