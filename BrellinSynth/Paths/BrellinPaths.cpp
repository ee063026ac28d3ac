/*
 * Resolves the folders the program works with and finds a project root by climbing from a path.
 * Most folder functions pass on what the given StandardFolders says. The file system queries made
 * here report through error codes, so a failed one leads to a fallback or an empty result instead
 * of a filesystem exception.
 */
#include "BrellinSynth/Paths/BrellinPaths.h"

#include <system_error>

namespace brellin {
namespace fs = std::filesystem;

namespace {

bool holdsMarker(const fs::path& folder, std::string_view marker) {
    std::error_code error;
    // The exact name is tried first because a name such as ".git" has no extension and the scan
    // below would miss it. A marker ".proj" also matches "Synth.proj" there.
    if (fs::exists(folder / marker, error)) return true;
    if (marker.empty() || marker.front() != '.') return false;
    // An extension marker: a folder that cannot be listed holds nothing.
    fs::directory_iterator entries(folder, error);
    if (error) return false;
    for (const fs::directory_iterator end; entries != end;) {
        if (entries->path().extension() == marker) return true;
        // Unlike ++, this form reports a failure through `error` instead of throwing.
        entries.increment(error);
        if (error) return false;
    }
    return false;
}

}  // namespace

fs::path BrellinPaths::documents(const platform::StandardFolders& folders) {
    std::error_code error;
    fs::path folder = folders.documents();
    if (!folder.empty() && fs::is_directory(folder, error)) return folder;
    return folders.temporary();
}

fs::path BrellinPaths::applicationSupport(const platform::StandardFolders& folders) {
    return folders.applicationSupport();
}

fs::path BrellinPaths::caches(const platform::StandardFolders& folders) { return folders.caches(); }

fs::path BrellinPaths::temporary(const platform::StandardFolders& folders) { return folders.temporary(); }

fs::path BrellinPaths::home(const platform::StandardFolders& folders) { return folders.home(); }

std::optional<fs::path> BrellinPaths::desktop(const platform::StandardFolders& folders) { return folders.desktop(); }

fs::path BrellinPaths::currentWorkingDirectory() {
    std::error_code error;
    fs::path current = fs::current_path(error);
    return error ? fs::path("/") : current;
}

std::optional<fs::path> BrellinPaths::projectRoot(const fs::path& path, std::string_view marker) {
    std::error_code error;
    fs::path file = fs::absolute(path, error);
    if (error) return std::nullopt;
    file = file.lexically_normal();
    // "/a/b/" names the folder b: drop the empty last component first.
    if (!file.has_filename() && file.has_parent_path() && file != file.root_path()) file = file.parent_path();

    // The search starts in the folder that contains the path: "/a/b/c.txt" tries "/a/b", "/a" and
    // "/".
    fs::path folder = file.parent_path();
    for (;;) {
        if (holdsMarker(folder, marker)) return folder;
        fs::path parent = folder.parent_path();
        // The root is its own parent, which ends the climb.
        if (parent == folder || parent.empty()) return std::nullopt;
        folder = std::move(parent);
    }
}

}  // namespace brellin
