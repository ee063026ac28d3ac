#pragma once
// The application's rig library: the saved rigs in library order, mirroring a
// folder that holds one JSON file per rig. The store belongs to the main
// thread; every edit changes `entries` there at once, and the file work
// follows on one serial queue, in call order, each job with the folder that
// was current when its operation was called. The main thread never reads,
// writes or removes a rig file.
#include "BrellinFuzzmoor/RigLibrary/RigEntry.h"
#include "BrellinFuzzmoor/RigLibrary/RigFiles.h"
#include "BrellinFuzzmoor/RigLibrary/RigLibraryLocation.h"
#include "BrellinFuzzmoor/RigLibrary/RigLibraryOrder.h"
#include "Platform/Observation.h"
#include "Platform/StandardFolders.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class MainExecutor;
class SerialQueue;
class WallClock;
}  // namespace platform

namespace fuzzmoor {

/// What a store is built on; each member has the application's value by default.
struct RigLibraryStoreOptions {
    /// The file layer; the real file system when none.
    std::shared_ptr<RigFiles> files = {};
    /// Where "now" comes from for renames, duplicates and imported bare states.
    std::shared_ptr<const platform::WallClock> clock = {};
    /// Where the library folder is looked up.
    platform::StandardFolders folders = platform::StandardFolders();
    /// The collation locale of the library order; empty for the process's own.
    std::string collationLocale = {};
    /// The library encoder: one entry's file text. Throws platform::JsonError
    /// when the entry cannot be written.
    std::function<std::string(const RigEntry&)> encoder = {};
    /// Whether the library could live in a cloud folder. This platform has
    /// none; a test store may claim one.
    bool cloudSupported = false;
};

/// A file job that failed after its edit was already shown: the library
/// lists the change while the disk keeps what it had.
struct RigLibraryWriteFailure {
    enum class Kind { save, reorder, remove, eraseAll };
    Kind kind;
    /// The rig whose file it was; none for a file of no known rig.
    std::optional<platform::Uuid> rigID;
    /// The rig's name when the job was queued (the file's name when no rig is known).
    std::string rigName;
    /// The file system's reason.
    std::string message;
};

class RigLibraryStore {
public:
    /// The local library folder (created now), chosen again off the main
    /// thread by `start()`.
    RigLibraryStore();
    explicit RigLibraryStore(RigLibraryStoreOptions options);
    /// This folder (created now, a failure ignored) and mode; `start()` keeps them.
    RigLibraryStore(std::filesystem::path directory, bool isICloud, RigLibraryStoreOptions options = {});
    /// Runs the file jobs already queued, then stops the queue.
    ~RigLibraryStore();
    RigLibraryStore(const RigLibraryStore&) = delete;
    RigLibraryStore& operator=(const RigLibraryStore&) = delete;

    /// The library's file queue's label.
    static std::string ioQueueLabel();
    /// A rig's file name: its sanitised name (at most 200 bytes), "-", its id
    /// in upper case and ".json".
    static std::string fileName(const RigEntry& entry);
    static std::string fileName(const platform::Uuid& id, std::string_view name);

    // Observable state; each notifies on a real change only (`entries` by
    // RigEntry equality), except that `deleteRig` and `eraseAll` always
    // notify `entries`.
    const std::vector<RigEntry>& entries() const { return _entries; }
    bool isICloud() const { return _isICloud; }
    /// Whether a cloud folder is possible at all; false for this platform's store.
    bool isCloudSupported() const { return _cloudSupported; }
    const std::filesystem::path& directory() const { return _directory; }
    bool isLoaded() const { return _isLoaded; }
    /// What dates its renames, duplicates and imports; the window dates its saves by it too.
    const std::shared_ptr<const platform::WallClock>& clock() const { return _clock; }
    /// The ids named by the library's files that did not read at the last
    /// load ("<name>-<ID>.json"): rigs the library holds but cannot show, which
    /// nothing automatic may save over.
    const std::set<platform::Uuid>& unreadableIDs() const { return _unreadableIDs; }
    [[nodiscard]] platform::Subscription subscribeEntries(std::function<void(const std::vector<RigEntry>&)> callback);
    [[nodiscard]] platform::Subscription subscribeICloud(std::function<void(const bool&)> callback);
    [[nodiscard]] platform::Subscription subscribeDirectory(
        std::function<void(const std::filesystem::path&)> callback);
    [[nodiscard]] platform::Subscription subscribeLoaded(std::function<void(const bool&)> callback);
    /// Each failed write or removal, told on the main thread while the store
    /// lives (the log line is written as well).
    [[nodiscard]] platform::Subscription subscribeWriteFailures(
        std::function<void(const RigLibraryWriteFailure&)> callback);

    /// Chooses the folder off the main thread; `completion` gets it on the
    /// main executor.
    void resolveOffMain(std::function<void(RigLibraryLocation::Resolved)> completion);
    /// Chooses the folder (for a store made without one), publishes it, loads
    /// the library and sets `isLoaded`; then `completion` runs on the main
    /// executor.
    void start(std::function<void()> completion = {});
    /// Reads every rig file after the file jobs queued before it and publishes
    /// the sorted list; then `completion` runs on the main executor. Files that
    /// do not read are skipped, each named in one log line.
    void reload(std::function<void()> completion = {});
    /// Ends the cloud watch, of which this platform has none.
    void stop();
    /// Blocks until every file job queued before the call has run. No file job
    /// waits for the main thread, so this never deadlocks.
    void flushPendingWrites();

    /// Stores the entry in `entries` (replacing every entry of its id) and
    /// queues its file. Without a sort index it takes its stored rig's, or the
    /// next free one. Throws the encoder's error before anything changes.
    void save(const RigEntry& entry);
    /// Saves the rig under `newName`, dated now; returns it as built (a missing
    /// index stays missing in the returned value). Throws as `save`.
    RigEntry rename(const RigEntry& entry, std::string newName);
    /// Saves a copy under a new id and `newName`, dated now; returns it
    /// without an index. Throws as `save`.
    RigEntry duplicate(const RigEntry& entry, std::string newName);
    void moveUp(const RigEntry& entry);
    void moveDown(const RigEntry& entry);
    /// Moves the rigs at `offsets` (positions in `entries`), in their order,
    /// to stand before the rig at `destination` (the count: the end).
    void move(const std::set<std::size_t>& offsets, std::size_t destination);
    /// Puts these rigs first, in this order; the rest follow as they stand.
    /// Unknown ids are ignored.
    void applyOrder(const std::vector<platform::Uuid>& ids);
    /// Removes the rig from `entries` and queues the removal of its file.
    void deleteRig(const RigEntry& entry);
    /// Empties `entries` and queues the removal of every visible ".json" file.
    void eraseAll();
    /// A rigs document of the library in its order. Throws the encoder's error.
    std::string exportDocumentData() const;
    /// A version-1 archive of the library. Throws the encoder's error.
    std::string exportArchiveData() const;
    /// Saves the rigs of a document, bare archive or bare state (named
    /// `legacyRigName`) at the end of the user's order, each under a fresh id
    /// when its own is taken; returns how many (0 for a board document).
    /// Throws the reader's error before anything changes, or `save`'s error
    /// part-way, the rigs before it staying saved.
    std::int64_t importArchive(std::string_view bytes, std::string_view legacyRigName);

    /// Whether `a` comes before `b` in the library order.
    bool areInLibraryOrder(const RigEntry& a, const RigEntry& b) const { return _order(a, b); }
    /// The first file of `folder`, by name, that ends in "-<id>.json" (case
    /// matters). Blocking file work: for the file queue.
    static std::optional<std::filesystem::path> fileURL(RigFiles& files, const platform::Uuid& id,
                                                        const std::filesystem::path& folder);

private:
    enum class WriteContext { save, reorder };

    RigLibraryStore(std::filesystem::path directory, bool isICloud, bool autoResolve,
                    RigLibraryStoreOptions options);

    RigEntry preparedForSave(const RigEntry& entry) const;
    void upsertEntry(const RigEntry& entry);
    void persistOrder(const std::vector<RigEntry>& ordered);
    /// Writes of one edit may share `reported`: only the first of them that
    /// fails is told (each is logged).
    void queueWrite(const RigEntry& entry, std::string bytes, WriteContext context,
                    std::shared_ptr<std::atomic<bool>> reported = nullptr);
    /// Made on the main thread: tells a file job's failure there.
    std::function<void(RigLibraryWriteFailure)> failureDelivery();
    /// Made on the main thread: hands work from a file job back to the main
    /// executor, where it runs only while this store lives.
    std::function<void(std::function<void()>)> mainDelivery();

    void setEntries(std::vector<RigEntry> entries, bool alwaysNotify = false);
    void setDirectory(std::filesystem::path directory);
    void setICloud(bool isICloud);
    void setLoaded(bool isLoaded);

    std::vector<RigEntry> _entries;
    bool _isICloud = false;
    std::filesystem::path _directory;
    bool _isLoaded = false;
    std::set<platform::Uuid> _unreadableIDs;
    const bool _autoResolve;
    bool _cloudSupported = false;

    std::shared_ptr<RigFiles> _files;
    std::shared_ptr<const platform::WallClock> _clock;
    platform::StandardFolders _folders;
    std::function<std::string(const RigEntry&)> _encode;
    RigLibraryOrder _order;
    // Tells work posted to the main thread whether the store still lives.
    std::shared_ptr<int> _lifetime = std::make_shared<int>(0);

    platform::Observable<std::vector<RigEntry>> _entriesChanged;
    platform::Observable<bool> _iCloudChanged;
    platform::Observable<std::filesystem::path> _directoryChanged;
    platform::Observable<bool> _loadedChanged;
    platform::Observable<RigLibraryWriteFailure> _writeFailed;

    // Last: its destructor runs the queued jobs while everything above still stands.
    std::unique_ptr<platform::SerialQueue> _ioQueue;
};

}  // namespace fuzzmoor
