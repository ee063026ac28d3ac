#pragma once
// Named, dated snapshots of single boards for the board editor, kept in
// memory and written to, read from and deleted in a folder of one JSON file
// per version only when asked. Main thread only; everything is synchronous.
//
//   BoardVersionStore store;
//   store.capture(board, "Verse 2");
//   store.writeAllToDisk(BoardVersionStore::defaultDirectory());
#include "BrellinFuzzmoor/State/BoardVersion.h"
#include "Platform/Observation.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class StandardFolders;
class WallClock;
}  // namespace platform

namespace fuzzmoor {

class PedalBoard;

/// The file layer under the store's folder listing, so that a listing failure
/// can be shown where permission bits never stop one (a test run as root).
struct VersionFolderFiles {
    /// The folder's entries, hidden ones included; throws when it cannot be listed.
    std::function<std::vector<std::filesystem::path>(const std::filesystem::path& folder)> list;

    static VersionFolderFiles system();
};

class BoardVersionStore {
public:
    /// The longest stem, in UTF-8 bytes, that a version's name gives its file.
    static constexpr std::size_t maxNameLength = 200;

    explicit BoardVersionStore(std::shared_ptr<const platform::WallClock> clock = nullptr,
                               VersionFolderFiles files = VersionFolderFiles::system());
    BoardVersionStore(const BoardVersionStore&) = delete;
    BoardVersionStore& operator=(const BoardVersionStore&) = delete;

    const std::vector<BoardVersion>& versions() const { return _versions; }
    /// Stores the list; subscribers hear of it only when it differs.
    void setVersions(std::vector<BoardVersion> versions);
    [[nodiscard]] platform::Subscription subscribe(std::function<void(const std::vector<BoardVersion>&)> callback) {
        return _changed.subscribe(std::move(callback));
    }

    /// Appends the board's state as a new version under a fresh id, named
    /// exactly `name`, stamped now to the whole second. Always notifies.
    void capture(const PedalBoard& board, std::string name);
    /// Drops every version with the argument's id. Always notifies.
    void remove(const BoardVersion& version);

    /// `<folder>/<sanitised name>-<UUID>.json`: fixed for a version, since
    /// neither its name nor its id ever changes.
    static std::filesystem::path fileFor(const BoardVersion& version, const std::filesystem::path& folder);

    /// Creates the folder and writes the version's file atomically; a failure
    /// throws and leaves an earlier file of that name as it was.
    void writeToDisk(const BoardVersion& version, const std::filesystem::path& folder) const;
    /// Writes every version in list order, stopping at the first failure.
    /// Files of versions no longer listed stay.
    void writeAllToDisk(const std::filesystem::path& folder) const;
    /// Deletes the version's file; a missing one is no error, anything else throws.
    void deleteFromDisk(const BoardVersion& version, const std::filesystem::path& folder) const;
    /// Replaces the list by the versions in the folder's visible ".json"
    /// files, oldest first (ties keep the listing order). A missing path or a
    /// plain file empties the list; a file that is not a readable regular
    /// version is skipped; a folder that cannot be listed throws and changes
    /// nothing.
    void loadAllFromDisk(const std::filesystem::path& folder);
    /// Reads the folder's versions as loadAllFromDisk does, but keeps every
    /// listed version whose id no file holds (one the player has not written
    /// yet): the whole list ordered oldest first, on a tie files first in
    /// listing order. A missing folder reads as no files. A path that is no
    /// folder, or a folder that cannot be listed, throws and changes nothing.
    void mergeFromDisk(const std::filesystem::path& folder);

    /// `<data>/BrellinFuzzmoor/FuzzmoorVersions`; creates nothing.
    static std::filesystem::path defaultDirectory();
    static std::filesystem::path defaultDirectory(const platform::StandardFolders& folders);

private:
    /// The versions of the folder's visible ".json" files in listing order,
    /// unreadable ones skipped; throws when the folder cannot be listed.
    std::vector<BoardVersion> readFolder(const std::filesystem::path& folder) const;

    std::shared_ptr<const platform::WallClock> _clock;
    VersionFolderFiles _files;
    std::vector<BoardVersion> _versions;
    platform::Observable<std::vector<BoardVersion>> _changed;
};

}  // namespace fuzzmoor
