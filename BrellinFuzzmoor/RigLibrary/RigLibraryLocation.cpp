/*
 * Chooses and creates the folder that holds the rig files, falling back to the temporary folder
 * when the data folder is unusable. The same subfolders are appended to either base, so callers
 * need not know which one was taken.
 */
#include "BrellinFuzzmoor/RigLibrary/RigLibraryLocation.h"

#include "Platform/Log.h"

#include <string>
#include <system_error>

namespace fuzzmoor::RigLibraryLocation {
namespace {

std::filesystem::path libraryFolderUnder(const std::filesystem::path& base) {
    return base / "BrellinFuzzmoor" / "Rigs";
}

}  // namespace

std::filesystem::path localDirectory(const platform::StandardFolders& folders) {
    std::filesystem::path base = folders.applicationSupport();
    std::error_code error;
    std::filesystem::create_directories(base, error);
    // The second test catches a path where creation reports no error and still no folder is there;
    // the log then says "not a folder", since the error code has no text to give.
    if (error || !std::filesystem::is_directory(base)) {
        const std::filesystem::path fallback = folders.temporary();
        platform::logLine("[RigLibraryStore] the data folder " + base.string() + " cannot be created (" +
                          (error ? error.message() : std::string("not a folder")) + "); rigs are kept under " +
                          fallback.string() + " and are lost at reboot");
        base = fallback;
    }
    const std::filesystem::path library = libraryFolderUnder(base);
    std::filesystem::create_directories(library, error);  // a failure shows at the first write
    return library;
}

Resolved resolve(std::string_view, const platform::StandardFolders& folders) {
    return Resolved{.directory = localDirectory(folders), .isICloud = false};
}

}  // namespace fuzzmoor::RigLibraryLocation
