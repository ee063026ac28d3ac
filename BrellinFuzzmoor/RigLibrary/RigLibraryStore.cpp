/*
 * Holds the rig list in memory on the main thread and mirrors it to one JSON file per rig through
 * a serial file queue. An edit changes the list and tells the subscribers first, then queues a job
 * that carries its own copies of the id, name, bytes and folder. Results and failures come back
 * through mainDelivery, which drops them once the store is gone. Jobs run in the order they were
 * queued, so a reload asked for after a save reads the saved file.
 */
#include "BrellinFuzzmoor/RigLibrary/RigLibraryStore.h"

#include "BrellinFuzzmoor/AppIdentity.h"
#include "BrellinFuzzmoor/Files/SanitizedFileName.h"
#include "BrellinFuzzmoor/RigLibrary/FuzzmoorDocument.h"
#include "BrellinFuzzmoor/RigLibrary/RigArchive.h"
#include "BrellinFuzzmoor/State/FormatVersion.h"
#include "Platform/Json.h"
#include "Platform/JsonReader.h"
#include "Platform/Log.h"
#include "Platform/MainExecutor.h"
#include "Platform/SerialQueue.h"
#include "Platform/WallClock.h"

#include <algorithm>
#include <cassert>
#include <exception>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace fuzzmoor {
namespace {

// Up to 200 bytes of name, a hyphen, the 36 characters of the id and ".json" make 242 bytes, under
// the 255 that Linux file systems commonly allow for one name.
constexpr std::size_t maxFileStemBytes = 200;
constexpr std::string_view logPrefix = "[RigLibraryStore] ";

void assertMainThread() { assert(platform::isMainThread() && "the rig library store lives on the main thread"); }

// Every rig file is read, written and removed on the file queue: a slow or
// hostile file must never stall the interface.
void assertFileJob() {
    assert(!platform::isMainThread() && "rig files are touched on the library's file queue only");
}

std::string encodeEntry(const RigEntry& entry) { return platform::serializeJson(entry.toJson()); }

std::filesystem::path standardized(const std::filesystem::path& path) { return path.lexically_normal(); }

/// The id a rig file's name ends in ("<name>-<ID>.json"), if it does.
std::optional<platform::Uuid> idInFileName(const std::filesystem::path& file) {
    const std::string stem = file.stem().string();
    constexpr std::size_t idLength = 36;
    // Without this check the subtraction below would wrap around for a short name.
    if (stem.size() < idLength) return std::nullopt;
    // Only the last 36 characters are parsed, so hyphens in the rig's own name do not matter.
    return platform::Uuid::parse(std::string_view(stem).substr(stem.size() - idLength));
}

// What one load carries from the file queue to the main thread. The ids of unreadable files travel
// with the entries so that the seeding can leave those rigs alone.
struct LoadedRigs {
    std::vector<RigEntry> entries;
    std::set<platform::Uuid> unreadableIDs;
};

LoadedRigs readRigFiles(RigFiles& files, const std::filesystem::path& folder) {
    LoadedRigs loaded;
    for (const std::filesystem::path& file : files.jsonFiles(folder)) {
        try {
            // Reading, parsing and converting all happen inside the try, so a damaged file costs
            // only its own rig and the loop goes on. Two files with the same id both load, as two
            // entries.
            loaded.entries.push_back(RigEntry::fromJson(platform::JsonReader::parse(files.read(file))));
        } catch (const std::exception& error) {
            // Still skipped, but never silently: the user can learn why a rig is missing.
            platform::logLine(std::string(logPrefix) + "skipped " + file.filename().string() + ": " + error.what());
            if (const auto id = idInFileName(file)) loaded.unreadableIDs.insert(*id);
        }
    }
    return loaded;
}

}  // namespace

RigLibraryStore::RigLibraryStore() : RigLibraryStore(RigLibraryStoreOptions{}) {}

RigLibraryStore::RigLibraryStore(RigLibraryStoreOptions options)
    : RigLibraryStore(std::filesystem::path(), false, true, std::move(options)) {
    // Gives the store a usable folder before start, which resolves it again on the file queue. The
    // folders come from the member because the options have already been moved from.
    _directory = RigLibraryLocation::localDirectory(_folders);
}

RigLibraryStore::RigLibraryStore(std::filesystem::path directory, bool isICloud, RigLibraryStoreOptions options)
    : RigLibraryStore(std::move(directory), isICloud, false, std::move(options)) {
    // A folder that cannot be created is no error here; it shows when the first write into it
    // fails.
    std::error_code ignored;
    std::filesystem::create_directories(_directory, ignored);
}

// The constructor the others end in. An option left empty gets its real counterpart: the local
// files, the system clock or the JSON encoder.
RigLibraryStore::RigLibraryStore(std::filesystem::path directory, bool isICloud, bool autoResolve,
                                 RigLibraryStoreOptions options)
    : _isICloud(isICloud),
      _directory(std::move(directory)),
      _autoResolve(autoResolve),
      _cloudSupported(options.cloudSupported),
      _files(options.files ? std::move(options.files) : makeLocalRigFiles()),
      _clock(options.clock ? std::move(options.clock) : std::make_shared<const platform::SystemWallClock>()),
      _folders(std::move(options.folders)),
      _encode(options.encoder ? std::move(options.encoder) : encodeEntry),
      _order(options.collationLocale),
      _ioQueue(std::make_unique<platform::SerialQueue>(ioQueueLabel())) {
    assertMainThread();
}

RigLibraryStore::~RigLibraryStore() = default;

std::string RigLibraryStore::ioQueueLabel() { return std::string(applicationIdentifierPrefix) + ".riglibrary.io"; }

std::string RigLibraryStore::fileName(const RigEntry& entry) { return fileName(entry.id(), entry.name()); }

// The id keeps two rigs of the same name in separate files. fileURL and idInFileName both rely on
// this ending, so a change of format has to reach them too.
std::string RigLibraryStore::fileName(const platform::Uuid& id, std::string_view name) {
    return sanitizedFileName(name, maxFileStemBytes) + "-" + id.toString() + ".json";
}

platform::Subscription RigLibraryStore::subscribeEntries(std::function<void(const std::vector<RigEntry>&)> callback) {
    return _entriesChanged.subscribe(std::move(callback));
}
platform::Subscription RigLibraryStore::subscribeICloud(std::function<void(const bool&)> callback) {
    return _iCloudChanged.subscribe(std::move(callback));
}
platform::Subscription RigLibraryStore::subscribeDirectory(
    std::function<void(const std::filesystem::path&)> callback) {
    return _directoryChanged.subscribe(std::move(callback));
}
platform::Subscription RigLibraryStore::subscribeLoaded(std::function<void(const bool&)> callback) {
    return _loadedChanged.subscribe(std::move(callback));
}
platform::Subscription RigLibraryStore::subscribeWriteFailures(
    std::function<void(const RigLibraryWriteFailure&)> callback) {
    return _writeFailed.subscribe(std::move(callback));
}

void RigLibraryStore::setEntries(std::vector<RigEntry> entries, bool alwaysNotify) {
    // Compared before the move below, while both lists are intact. With alwaysNotify set, the
    // comparison of whole rig trees is skipped.
    const bool changed = alwaysNotify || entries != _entries;
    _entries = std::move(entries);
    if (changed) _entriesChanged.notify(_entries);
}

// Like the two setters that follow, this stores the value before notifying, so a callback that
// asks the store sees the new one. An equal value notifies no one.
void RigLibraryStore::setDirectory(std::filesystem::path directory) {
    if (directory == _directory) return;
    _directory = std::move(directory);
    _directoryChanged.notify(_directory);
}

void RigLibraryStore::setICloud(bool isICloud) {
    if (isICloud == _isICloud) return;
    _isICloud = isICloud;
    _iCloudChanged.notify(_isICloud);
}

void RigLibraryStore::setLoaded(bool isLoaded) {
    if (isLoaded == _isLoaded) return;
    _isLoaded = isLoaded;
    _loadedChanged.notify(_isLoaded);
}

// Call this on the main thread when a job is queued, not inside the job: the executor and the
// lifetime token are captured here. The returned function may then be called from the file queue.
// The token is checked on the main thread when the work is about to run, so a result posted before
// the store was destroyed is dropped.
std::function<void(std::function<void()>)> RigLibraryStore::mainDelivery() {
    assertMainThread();
    return [main = platform::MainExecutor::currentShared(),
            alive = std::weak_ptr<int>(_lifetime)](std::function<void()> work) {
        main->post([alive, work = std::move(work)] {
            if (alive.lock()) work();
        });
    };
}

std::function<void(RigLibraryWriteFailure)> RigLibraryStore::failureDelivery() {
    // Delivered only while the store lives, so the work may use `this`.
    return [deliver = mainDelivery(), this](RigLibraryWriteFailure failure) {
        deliver([this, failure = std::move(failure)] { _writeFailed.notify(failure); });
    };
}

// ---- Folder and loading ----------------------------------------------------

void RigLibraryStore::resolveOffMain(std::function<void(RigLibraryLocation::Resolved)> completion) {
    // On the file queue, ahead of the first read, so that the folder is chosen
    // before anything is loaded from it.
    _ioQueue->async([deliver = mainDelivery(), folders = _folders, completion = std::move(completion)] {
        RigLibraryLocation::Resolved resolved =
            RigLibraryLocation::resolve(RigLibraryLocation::containerIdentifier, folders);
        deliver([completion, resolved = std::move(resolved)] { completion(resolved); });
    });
}

// The steps run in a fixed order: folder, cloud flag, rigs, loaded flag, completion. The
// completion can therefore rely on the entries being in place and on the store counting as loaded.
void RigLibraryStore::start(std::function<void()> completion) {
    assertMainThread();
    auto load = [this, completion = std::move(completion)]() mutable {
        reload([this, completion = std::move(completion)] {
            setLoaded(true);
            if (completion) completion();
        });
    };
    // A store built with an explicit folder keeps it and goes straight to loading.
    if (!_autoResolve) {
        load();
        return;
    }
    resolveOffMain([this, load = std::move(load)](RigLibraryLocation::Resolved resolved) mutable {
        setDirectory(resolved.directory);
        setICloud(resolved.isICloud);
        std::error_code ignored;
        std::filesystem::create_directories(_directory, ignored);
        load();
    });
}

void RigLibraryStore::reload(std::function<void()> completion) {
    assertMainThread();
    // The folder is copied now, so a later change of directory does not redirect a load that is
    // already queued.
    _ioQueue->async([deliver = mainDelivery(), files = _files, folder = _directory, this,
                     completion = std::move(completion)]() mutable {
        assertFileJob();
        LoadedRigs loaded = readRigFiles(*files, folder);
        // `this` is touched only back on the main thread, and only while the store lives.
        deliver([this, loaded = std::move(loaded), completion = std::move(completion)]() mutable {
            // Sorted here and not in the job because the order object keeps a cache meant for one
            // thread at a time. Sorting before setEntries also lets an unchanged library compare
            // equal and notify no one.
            _order.sort(loaded.entries);
            // Set ahead of the entries so that a subscriber woken by setEntries finds the ids of
            // the same load.
            _unreadableIDs = std::move(loaded.unreadableIDs);
            setEntries(std::move(loaded.entries));
            if (completion) completion();
        });
    });
}

void RigLibraryStore::stop() { assertMainThread(); }

void RigLibraryStore::flushPendingWrites() {
    // An empty job run synchronously on a serial queue returns only after the jobs queued before
    // it are finished. Failures they reported are posted to the main executor and may still be
    // waiting there.
    _ioQueue->sync([] {});
}

std::optional<std::filesystem::path> RigLibraryStore::fileURL(RigFiles& files, const platform::Uuid& id,
                                                              const std::filesystem::path& folder) {
    // The search goes by the id at the end of the name, so a renamed rig's file is found under its
    // old name: "Lead-<ID>.json" still matches when the rig is now called "Solo". Of several
    // matches, the first by name is returned.
    std::string suffix = "-";
    suffix += id.toString();
    suffix += ".json";
    for (const std::filesystem::path& file : files.jsonFiles(folder)) {
        const std::string name = file.filename().string();
        if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            return file;
    }
    return std::nullopt;
}

// The bytes arrive already encoded, so an encoding failure is the caller's to handle and the job
// deals only with files. Without a shared reported flag, a failure is always delivered.
void RigLibraryStore::queueWrite(const RigEntry& entry, std::string bytes, WriteContext context,
                                 std::shared_ptr<std::atomic<bool>> reported) {
    // The file name is worked out in the job: it depends on nothing but the
    // entry, and naming costs a text segmentation the main thread need not pay.
    _ioQueue->async([files = _files, id = entry.id(), name = entry.name(), folder = _directory,
                     bytes = std::move(bytes), context, failed = failureDelivery(), reported = std::move(reported)] {
        assertFileJob();
        const std::filesystem::path target = folder / fileName(id, name);
        // Looked up before the write, because afterwards the new file would match the id as well.
        // After a rename from "Lead" to "Bass", a later search would find the Bass file first and
        // the Lead file would stay behind.
        const std::optional<std::filesystem::path> older = fileURL(*files, id, folder);
        // The new file first: whatever fails, the rig keeps a file on disk.
        try {
            files->write(target, bytes);
        } catch (const std::exception& error) {
            platform::logLine(std::string(logPrefix) +
                              (context == WriteContext::save ? "save write failed: " : "reorder write failed: ") +
                              error.what());
            // exchange returns the previous value: the first failure of a group gets false and is
            // delivered, later ones get true and stop here. Each has already been logged.
            if (reported && reported->exchange(true)) return;
            failed({context == WriteContext::save ? RigLibraryWriteFailure::Kind::save
                                                  : RigLibraryWriteFailure::Kind::reorder,
                    id, name, error.what()});
            // Leaves before the clean-up below, so the older file stays as the rig's copy on disk.
            return;
        }
        // Where case or normal form is folded, the "older" name may be the very
        // file just written; removing it would leave the rig without one.
        if (older && standardized(*older) != standardized(target) && !files->sameFile(*older, target)) {
            try {
                files->remove(*older);
            } catch (const std::exception&) {
                // The stale copy stays and loads again as a second entry; nothing is lost.
            }
        }
    });
}

// ---- Edits -----------------------------------------------------------------

RigEntry RigLibraryStore::preparedForSave(const RigEntry& entry) const {
    // A place is chosen in three steps: the entry's own, then the one the library holds for this
    // id, then a new one at the end. Saving an edited rig that carries no place therefore does not
    // move it.
    if (entry.sortIndex()) return entry;
    const auto stored = std::find_if(_entries.begin(), _entries.end(),
                                     [&](const RigEntry& e) { return e.id() == entry.id(); });
    if (stored != _entries.end() && stored->sortIndex()) return entry.reordered(stored->sortIndex());
    // Rigs without a place are ignored in the search. Places 0, 1 and 4 give the new rig 5; a
    // library with no placed rigs gives it 0.
    std::optional<std::int64_t> largest;
    for (const RigEntry& e : _entries)
        if (e.sortIndex() && (!largest || *e.sortIndex() > *largest)) largest = e.sortIndex();
    // A place at the very end has no successor; the rig then shares it.
    if (largest == std::numeric_limits<std::int64_t>::max()) return entry.reordered(largest);
    return entry.reordered(largest ? *largest + 1 : 0);
}

void RigLibraryStore::upsertEntry(const RigEntry& entry) {
    // In place: a library holds a few hundred rigs, each a whole tree, and a
    // save must not copy or compare them all. Replacing a rig's one entry by
    // an equal one moves nothing in the order, so it is no change.
    std::size_t replaced = 0;
    // Means something only when exactly one entry matched, as it holds the result of the last
    // comparison. No match is an addition, and several matches collapse into one entry; both count
    // as changes.
    bool unchanged = false;
    for (const RigEntry& e : _entries) {
        if (e.id() != entry.id()) continue;
        ++replaced;
        unchanged = e == entry;
    }
    unchanged = unchanged && replaced == 1;
    std::erase_if(_entries, [&](const RigEntry& e) { return e.id() == entry.id(); });
    // The argument must not refer to an element of _entries, since the erase above would have
    // removed it. save passes its own copy.
    _entries.push_back(entry);
    _order.sort(_entries);
    if (!unchanged) _entriesChanged.notify(_entries);
}

// The order matters: the place is settled before encoding so that it reaches the file, and the
// list changes only once encoding has succeeded. An exception from the encoder goes on to the
// caller; a failed write is reported later to the subscribers.
void RigLibraryStore::save(const RigEntry& entry) {
    assertMainThread();
    const RigEntry prepared = preparedForSave(entry);
    std::string bytes = _encode(prepared);  // a failure leaves memory and disk as they were
    upsertEntry(prepared);
    queueWrite(prepared, std::move(bytes), WriteContext::save);
}

// The rig need not be in the library: save then adds it under the new name.
RigEntry RigLibraryStore::rename(const RigEntry& entry, std::string newName) {
    RigEntry renamed = entry.renamed(std::move(newName), dateNow(*_clock));
    save(renamed);
    return renamed;
}

// The returned copy has no place, since save assigns one to its own version. Look the rig up in
// the entries by id to learn its place.
RigEntry RigLibraryStore::duplicate(const RigEntry& entry, std::string newName) {
    RigEntry copy = entry.duplicated(std::move(newName), dateNow(*_clock));
    save(copy);
    return copy;
}

// Makes each rig's place equal to its position and writes only those whose place changed. If A, B,
// C at 0, 1, 2 become B, A, C, then B gets 0, A gets 1 and two files are written; C keeps its
// entry and its file.
void RigLibraryStore::persistOrder(const std::vector<RigEntry>& ordered) {
    std::vector<RigEntry> placed;
    placed.reserve(ordered.size());
    // Positions in placed, used again after the sort below. They stay valid only because that sort
    // moves nothing.
    std::vector<std::size_t> changed;
    for (std::size_t position = 0; position < ordered.size(); ++position) {
        const RigEntry& entry = ordered[position];
        const auto index = static_cast<std::int64_t>(position);
        // An empty place equals no index, so a rig that was never placed is always written.
        if (entry.sortIndex() == index) {
            placed.push_back(entry);
        } else {
            placed.push_back(entry.reordered(index));
            changed.push_back(position);
        }
    }
    _order.sort(placed);  // already in order: the indices are 0 to n-1
    // Passes a copy, because the loop below still encodes from placed.
    setEntries(placed);
    // One reorder is one edit to the player: its failed writes are told once.
    const auto reported = std::make_shared<std::atomic<bool>>(false);
    for (const std::size_t position : changed) {
        const RigEntry& entry = placed[position];
        std::string bytes;
        // Unlike in save, the list has already changed here, so a rig that cannot be encoded is
        // skipped and the others are still written.
        try {
            bytes = _encode(entry);
        } catch (const std::exception&) {
            continue;  // its file keeps the old place; the next reorder tries again
        }
        queueWrite(entry, std::move(bytes), WriteContext::reorder, reported);
    }
}

namespace {

// Gives the first position when two entries share the id.
std::optional<std::size_t> positionOf(const std::vector<RigEntry>& entries, const platform::Uuid& id) {
    const auto found =
        std::find_if(entries.begin(), entries.end(), [&](const RigEntry& e) { return e.id() == id; });
    if (found == entries.end()) return std::nullopt;
    return static_cast<std::size_t>(found - entries.begin());
}

}  // namespace

void RigLibraryStore::moveUp(const RigEntry& entry) {
    assertMainThread();
    const std::optional<std::size_t> at = positionOf(_entries, entry.id());
    // A rig that is not in the library, or is already first, stays as it is and nothing is
    // written.
    if (!at || *at == 0) return;
    std::vector<RigEntry> ordered = _entries;
    // Neighbours are swapped by position, not by place number, so this also works while rigs share
    // a place or have none; persistOrder then numbers the whole list afresh.
    std::swap(ordered[*at], ordered[*at - 1]);
    persistOrder(ordered);
}

void RigLibraryStore::moveDown(const RigEntry& entry) {
    assertMainThread();
    const std::optional<std::size_t> at = positionOf(_entries, entry.id());
    // The last rig has no neighbour to swap with.
    if (!at || *at + 1 >= _entries.size()) return;
    std::vector<RigEntry> ordered = _entries;
    std::swap(ordered[*at], ordered[*at + 1]);
    persistOrder(ordered);
}

void RigLibraryStore::move(const std::set<std::size_t>& offsets, std::size_t destination) {
    assertMainThread();
    std::vector<RigEntry> moved;
    std::vector<RigEntry> rest;
    // The destination counts positions in the list before anything is taken out, so it is
    // converted to a count of the unmoved rigs ahead of it. With A, B, C, D, offset 0 and
    // destination 3, the rest is B, C, D and insertAt is 2, which gives B, C, A, D. Moved rigs
    // keep their relative order. Offsets beyond the list are ignored, and a destination beyond it
    // puts them last.
    std::size_t insertAt = 0;
    for (std::size_t position = 0; position < _entries.size(); ++position) {
        if (offsets.contains(position)) {
            moved.push_back(_entries[position]);
        } else {
            rest.push_back(_entries[position]);
            if (position < destination) ++insertAt;
        }
    }
    rest.insert(rest.begin() + static_cast<std::ptrdiff_t>(insertAt), moved.begin(), moved.end());
    persistOrder(rest);
}

void RigLibraryStore::applyOrder(const std::vector<platform::Uuid>& ids) {
    assertMainThread();
    // The first entry of an id is the one placed; a second entry of the same
    // id (two files of one rig) stays in the library behind the listed ones.
    std::unordered_map<platform::Uuid, std::size_t> firstOf;
    for (std::size_t position = 0; position < _entries.size(); ++position)
        firstOf.try_emplace(_entries[position].id(), position);
    // Marks positions, not ids, so a second entry with a listed id is still picked up by the last
    // loop.
    std::vector<bool> taken(_entries.size(), false);
    std::vector<RigEntry> ordered;
    ordered.reserve(_entries.size());
    for (const platform::Uuid& id : ids) {
        const auto found = firstOf.find(id);
        // Unknown and repeated ids are skipped. For a library of A, B, C, the ids C, X, C give C,
        // A, B.
        if (found == firstOf.end() || taken[found->second]) continue;
        taken[found->second] = true;
        ordered.push_back(_entries[found->second]);
    }
    for (std::size_t position = 0; position < _entries.size(); ++position)
        if (!taken[position]) ordered.push_back(_entries[position]);
    persistOrder(ordered);
}

void RigLibraryStore::deleteRig(const RigEntry& entry) {
    assertMainThread();
    std::vector<RigEntry> kept = _entries;
    std::erase_if(kept, [&](const RigEntry& e) { return e.id() == entry.id(); });
    // Notifies even when the rig was not in the list.
    setEntries(std::move(kept), true);
    _ioQueue->async([files = _files, id = entry.id(), name = entry.name(), folder = _directory,
                     failed = failureDelivery()] {
        assertFileJob();
        const std::optional<std::filesystem::path> file = fileURL(*files, id, folder);
        // With no file for the id there is nothing to remove, and that is not reported as a
        // failure.
        if (!file) return;
        try {
            // The rig has already left the list. If its file cannot be removed, the file is read
            // again at the next load and the rig comes back.
            files->remove(*file);
        } catch (const std::exception& error) {
            platform::logLine(std::string(logPrefix) + "delete failed: " + error.what());
            failed({RigLibraryWriteFailure::Kind::remove, id, name, error.what()});
        }
    });
}

void RigLibraryStore::eraseAll() {
    assertMainThread();
    // A file that stays is named to the player by its rig's name where the
    // library knew it.
    std::unordered_map<platform::Uuid, std::string> names;
    // Collected before the list is cleared. For two entries with one id, the first name is kept.
    for (const RigEntry& entry : _entries) names.try_emplace(entry.id(), entry.name());
    setEntries({}, true);
    _ioQueue->async([files = _files, folder = _directory, names = std::move(names), failed = failureDelivery()] {
        assertFileJob();
        // Goes through the folder's listing, not the former entries, so files that could not be
        // loaded are removed as well. One failure does not stop the rest, and each is reported on
        // its own.
        for (const std::filesystem::path& file : files->jsonFiles(folder)) {
            try {
                files->remove(file);
            } catch (const std::exception& error) {
                platform::logLine(std::string(logPrefix) + "eraseAll: removing " + file.filename().string() +
                                  " failed: " + error.what());
                // Empty when the file name does not end in an id; the failure then carries the
                // file name in place of a rig name.
                const std::optional<platform::Uuid> id = idInFileName(file);
                const auto known = id ? names.find(*id) : names.end();
                failed({RigLibraryWriteFailure::Kind::eraseAll, id,
                        known != names.end() ? known->second : file.filename().string(), error.what()});
            }
        }
    });
}

// ---- Export and import -----------------------------------------------------

std::string RigLibraryStore::exportDocumentData() const {
    assertMainThread();
    // Taken from memory, so edits whose writes are still queued are included. The same holds for
    // the archive below.
    return FuzzmoorDocument(_entries).data();
}

std::string RigLibraryStore::exportArchiveData() const {
    assertMainThread();
    return platform::serializeJson(RigArchive{.version = rigArchiveFormatVersion, .rigs = _entries}.toJson());
}

std::int64_t RigLibraryStore::importArchive(std::string_view bytes, std::string_view legacyRigName) {
    assertMainThread();
    // Decoded in full before the first save, so a document that is refused changes nothing.
    const FuzzmoorDocument document = FuzzmoorDocument::decoded(bytes, legacyRigName, *_clock);
    const std::optional<std::vector<RigEntry>> incoming = document.rigEntries();
    if (!incoming) return 0;
    // Every id used so far, the import's own included: a repeated id inside
    // one archive gets a fresh one instead of replacing the earlier rig.
    std::unordered_set<platform::Uuid> used;
    for (const RigEntry& entry : _entries) used.insert(entry.id());
    for (const RigEntry& rig : *incoming) {
        // A rig whose id is already in use is added beside the existing one under a new id, so an
        // import does not overwrite a library rig.
        const platform::Uuid id = used.contains(rig.id()) ? platform::Uuid::random() : rig.id();
        used.insert(id);
        // The imported place is dropped, so save puts the rigs after the library's last place in
        // document order: if the largest is 6, two rigs get 7 and 8. Their dates are rounded by
        // this constructor. If save throws partway, the rigs already saved stay.
        save(RigEntry(id, rig.name(), rig.savedAt(), rig.state()));
    }
    return static_cast<std::int64_t>(incoming->size());
}

}  // namespace fuzzmoor
