#pragma once
// The user's standard folders as the engine names them, and the search for a
// project folder upward from a file. Every folder comes from
// platform::StandardFolders; pass one built on another environment to test.
#include "Platform/StandardFolders.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace brellin {

class BrellinPaths {
public:
    BrellinPaths() = delete;

    /// The documents folder when it exists as a folder, the temporary folder
    /// otherwise (a fresh account often has none, and callers write there).
    static std::filesystem::path documents(const platform::StandardFolders& folders = platform::StandardFolders());
    static std::filesystem::path applicationSupport(
        const platform::StandardFolders& folders = platform::StandardFolders());
    static std::filesystem::path caches(const platform::StandardFolders& folders = platform::StandardFolders());
    static std::filesystem::path temporary(const platform::StandardFolders& folders = platform::StandardFolders());
    static std::filesystem::path home(const platform::StandardFolders& folders = platform::StandardFolders());
    /// The process's current folder.
    static std::filesystem::path currentWorkingDirectory();
    /// None when the user has no desktop folder; there is no fallback.
    static std::optional<std::filesystem::path> desktop(
        const platform::StandardFolders& folders = platform::StandardFolders());

    /// The nearest folder, starting with the one holding `path` and walking up
    /// to the root, that holds `marker`: an entry of that name, or, for a
    /// marker beginning with ".", any entry with exactly that extension. None
    /// when no folder up to the root does. A relative path counts from the
    /// current folder.
    static std::optional<std::filesystem::path> projectRoot(const std::filesystem::path& path,
                                                            std::string_view marker);
};

}  // namespace brellin
