#pragma once
// A saved file that cannot be read may be the user's only copy: before a
// store writes a fresh one in its place, the old one is kept under a new name.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

/// The two ways of keeping a file aside, in the order they are tried.
enum class KeepAsideStep { link, rename };

struct KeepAsideOptions {
    /// Called before each attempt; a non-zero errno makes it fail as if the
    /// system had returned it. For tests.
    std::function<int(KeepAsideStep)> injectFailure;
};

/// Moves `file` to "<stem>.<tag>-<n><extension>" in its own folder, with the
/// first n from 1 whose name is free, and returns the new path. Never
/// overwrites. Tries a hard link first (refused where the name is taken, and
/// atomic); where the file cannot be linked (a folder in its place, a file
/// system without hard links, a file of another user under
/// fs.protected_hardlinks) it is renamed, without replacing a name that is
/// taken. On failure returns none, leaves `file` where it was and puts the
/// reasons in `failure`.
std::optional<std::filesystem::path> keepFileAside(const std::filesystem::path& file, std::string_view tag,
                                                   std::string& failure, const KeepAsideOptions& options = {});

/// The name `keepFileAside` gives the nth copy of `file` under `tag`.
std::filesystem::path keptAsidePath(const std::filesystem::path& file, std::string_view tag, int n);

}  // namespace platform
