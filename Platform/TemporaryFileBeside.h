#pragma once
// A file written whole before it takes a target's name: the writer fills a
// temporary file in the target's folder, and only a complete file is renamed
// over the target. Whatever fails, the target keeps what it held and no
// temporary file stays behind. For writers that need a path of their own (a
// library that opens the file itself); byte strings go through AtomicFile.
#include <filesystem>

namespace platform {

/// A hidden, unique name for a temporary file in `target`'s folder. Any name
/// the target may have leaves room for it: beside a target named near the
/// length limit the temporary name is shortened, so the target can still be
/// saved.
std::filesystem::path temporaryPathBeside(const std::filesystem::path& target);

class TemporaryFileBeside {
public:
    /// Names a hidden, unique file beside `target`; nothing is created yet.
    explicit TemporaryFileBeside(const std::filesystem::path& target);
    /// Removes the temporary file unless it was put in place.
    ~TemporaryFileBeside();
    TemporaryFileBeside(const TemporaryFileBeside&) = delete;
    TemporaryFileBeside& operator=(const TemporaryFileBeside&) = delete;

    const std::filesystem::path& path() const { return _path; }
    const std::filesystem::path& target() const { return _target; }

    /// Flushes the finished file to disk, gives it the permission bits of the
    /// file it replaces and renames it over the target: 0, or the errno of
    /// the step that failed (the target is then untouched).
    int putInPlace();

private:
    std::filesystem::path _target;
    std::filesystem::path _path;
    bool _placed = false;
};

}  // namespace platform
