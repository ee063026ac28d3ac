/*
 * Holds a list of board versions and moves it to and from a folder of JSON files. A change to the
 * list ends in a notification carrying the whole new list; loading and merging go through
 * setVersions, which stays silent when nothing differs. Both gather the folder's versions in a
 * local vector first, so a listing that throws leaves the current list alone. Writing and deleting
 * files never touch the list, and changing the list never touches files.
 */
#include "BrellinFuzzmoor/RigLibrary/BoardVersionStore.h"

#include "BrellinFuzzmoor/Files/SanitizedFileName.h"
#include "Platform/OutsideFile.h"
#include "BrellinFuzzmoor/State/BoardCapture.h"
#include "Platform/AtomicFile.h"
#include "Platform/Json.h"
#include "Platform/JsonReader.h"
#include "Platform/MainExecutor.h"
#include "Platform/StandardFolders.h"
#include "Platform/WallClock.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cmath>
#include <system_error>
#include <unordered_set>
#include <unistd.h>

namespace fuzzmoor {

namespace {

namespace fs = std::filesystem;

// Rounds to the nearest second, not down: 100.4 becomes 100 and 100.5 becomes 101, so a stamp can
// lie up to half a second ahead of the clock.
platform::JsonDate wholeSecondNow(const platform::WallClock& clock) {
    return platform::JsonDate(std::chrono::duration<double>(std::round(clock.now().secondsSince1970)));
}

// A plain assert, so builds with NDEBUG defined do not check the thread.
void assertMainThread() { assert(platform::isMainThread() && "the board-version store is used on the main thread only"); }

}  // namespace

VersionFolderFiles VersionFolderFiles::system() {
    return {.list = [](const fs::path& folder) {
        // Iterator order is unspecified, so callers must not read a meaning into it. Both opening
        // and advancing the iterator can throw.
        std::vector<fs::path> entries;
        for (const auto& entry : fs::directory_iterator(folder))
            entries.push_back(entry.path());
        return entries;
    }};
}

// A null clock is replaced here, which lets capture use _clock without a check.
BoardVersionStore::BoardVersionStore(std::shared_ptr<const platform::WallClock> clock, VersionFolderFiles files)
    : _clock(clock ? std::move(clock) : std::make_shared<platform::SystemWallClock>()), _files(std::move(files)) {}

void BoardVersionStore::setVersions(std::vector<BoardVersion> versions) {
    assertMainThread();
    if (versions == _versions)
        return;
    _versions = std::move(versions);
    _changed.notify(_versions);
}

void BoardVersionStore::capture(const PedalBoard& board, std::string name) {
    assertMainThread();
    _versions.emplace_back(platform::Uuid::random(), std::move(name), wholeSecondNow(*_clock), captureState(board));
    _changed.notify(_versions);
}

// The file stays on disk. Unless deleteFromDisk is called as well, the next mergeFromDisk brings
// the version back.
void BoardVersionStore::remove(const BoardVersion& version) {
    assertMainThread();
    std::erase_if(_versions, [&](const BoardVersion& v) { return v.id() == version.id(); });
    _changed.notify(_versions);
}

// The id keeps two versions of the same name apart. With a 36-character id the leaf is at most 200
// + 1 + 36 + 5 = 242 bytes, below the usual limit of 255.
fs::path BoardVersionStore::fileFor(const BoardVersion& version, const fs::path& folder) {
    return folder / (sanitizedFileName(version.name(), maxNameLength) + "-" + version.id().toString() + ".json");
}

void BoardVersionStore::writeToDisk(const BoardVersion& version, const fs::path& folder) const {
    assertMainThread();
    fs::create_directories(folder);
    // Encoded before anything touches the file, so a version that cannot be
    // written leaves the earlier file as it was.
    const std::string bytes = platform::serializeJson(version.toJson());
    platform::writeFileAtomically(fileFor(version, folder), bytes);
}

// An empty list never enters the loop, so the folder is not created either.
void BoardVersionStore::writeAllToDisk(const fs::path& folder) const {
    for (const auto& version : _versions)
        writeToDisk(version, folder);
}

void BoardVersionStore::deleteFromDisk(const BoardVersion& version, const fs::path& folder) const {
    assertMainThread();
    const fs::path file = fileFor(version, folder);
    // ENOENT covers a version that was never written, and a folder that does not exist.
    if (::unlink(file.c_str()) != 0 && errno != ENOENT)
        throw fs::filesystem_error("cannot delete the board version's file", file,
                                   std::error_code(errno, std::generic_category()));
}

std::vector<BoardVersion> BoardVersionStore::readFolder(const fs::path& folder) const {
    // Stands outside the try below, so a failed listing reaches the caller while a bad single file
    // is only skipped.
    const std::vector<fs::path> entries = _files.list(folder);
    std::vector<BoardVersion> read;
    for (const auto& entry : entries) {
        const std::string leaf = entry.filename().string();
        // The extension is compared exactly: "a.JSON" is passed over.
        if (leaf.starts_with(".") || entry.extension() != ".json")
            continue;
        try {
            read.push_back(BoardVersion::fromJson(platform::JsonReader::parse(platform::readOutsideFile(entry, platform::JsonLimits{}.maxBytes))));
        } catch (const std::exception&) {
            // Unreadable or not a version: skipped, as the editor lists only what it can open.
        }
    }
    return read;
}

namespace {

// Stamps are whole seconds, so ties are likely; the stable sort keeps tied versions in the order
// they came in.
void sortOldestFirst(std::vector<BoardVersion>& versions) {
    std::stable_sort(versions.begin(), versions.end(),
                     [](const BoardVersion& a, const BoardVersion& b) { return a.savedAt() < b.savedAt(); });
}

}  // namespace

void BoardVersionStore::loadAllFromDisk(const fs::path& folder) {
    assertMainThread();
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        setVersions({});
        return;
    }
    std::vector<BoardVersion> loaded = readFolder(folder);
    sortOldestFirst(loaded);
    setVersions(std::move(loaded));
}

void BoardVersionStore::mergeFromDisk(const fs::path& folder) {
    assertMainThread();
    std::error_code error;
    const fs::file_status status = fs::status(folder, error);
    std::vector<BoardVersion> merged;
    // Tested before the error code, because a missing path may set that code too and is no failure
    // here.
    if (status.type() == fs::file_type::not_found) {
        merged = _versions;
    } else {
        if (error)
            throw fs::filesystem_error("cannot read the versions folder", folder, error);
        if (!fs::is_directory(status))
            throw fs::filesystem_error("the versions folder is not a folder", folder,
                                       std::make_error_code(std::errc::not_a_directory));
        merged = readFolder(folder);
        std::unordered_set<platform::Uuid> inFiles;
        for (const BoardVersion& read : merged) inFiles.insert(read.id());
        // Where an id is in both places the file's copy wins. With A and B in memory and B and C
        // on disk, the result is B and C as read, then A, before sorting.
        for (const BoardVersion& version : _versions)
            if (!inFiles.contains(version.id())) merged.push_back(version);
    }
    sortOldestFirst(merged);
    setVersions(std::move(merged));
}

fs::path BoardVersionStore::defaultDirectory() { return defaultDirectory(platform::StandardFolders()); }

fs::path BoardVersionStore::defaultDirectory(const platform::StandardFolders& folders) {
    return folders.applicationSupport() / "BrellinFuzzmoor" / "FuzzmoorVersions";
}

}  // namespace fuzzmoor
