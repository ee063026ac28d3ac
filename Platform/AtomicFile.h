#pragma once
// Every saved file goes through here: a failed save must never destroy what
// was there before.
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace platform {

/// The steps of an atomic write, in order.
enum class AtomicWriteStep { createTemporary, write, syncFile, close, rename, syncFolder };

std::string_view toString(AtomicWriteStep step);

class AtomicFileError : public std::runtime_error {
public:
    AtomicFileError(AtomicWriteStep step, std::filesystem::path path, std::error_code error);

    /// The step that failed.
    AtomicWriteStep kind() const { return _kind; }
    /// The file that was to be written.
    const std::filesystem::path& path() const { return _path; }
    const std::error_code& error() const { return _error; }

private:
    AtomicWriteStep _kind;
    std::filesystem::path _path;
    std::error_code _error;
};

struct AtomicWriteOptions {
    /// Called before each step; a non-zero errno makes that step fail as if
    /// the system had returned it. For tests.
    std::function<int(AtomicWriteStep)> injectFailure;
};

/// Writes `bytes` to a temporary file in the target's folder, flushes it to
/// disk, renames it over `path` and flushes the folder. A replaced file keeps
/// its permission bits. Throws AtomicFileError; a failure before the rename
/// leaves the old file byte-identical, and no temporary file stays behind
/// whatever fails. When only the final folder flush fails, the new contents
/// are in place but their survival of a power cut is not assured.
void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         const AtomicWriteOptions& options = {});

}  // namespace platform
