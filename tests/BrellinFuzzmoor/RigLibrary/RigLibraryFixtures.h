#pragma once
// What the rig library's tests share: small rigs, a store on a temporary
// folder driven by a drained main executor, and file layers that stand for
// file systems the test machine does not have.
#include "BrellinFuzzmoor/RigLibrary/RigEntry.h"
#include "BrellinFuzzmoor/RigLibrary/RigFiles.h"
#include "BrellinFuzzmoor/RigLibrary/RigLibraryStore.h"
#include "Platform/WallClock.h"
#include "tests/support/DrainedMainExecutor.h"
#include "tests/support/TempFolder.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace fuzzmoor::test {

/// A date `seconds` after 1970.
platform::JsonDate dateAt(double seconds);

/// A one-board rig whose tempo tells it apart.
FuzzmoorState smallRig(double bpm);

/// An entry with sample id `n`, dated 1700000000 s unless told otherwise.
RigEntry sampleEntry(std::string name, std::uint8_t n, std::optional<std::int64_t> sortIndex = std::nullopt,
                     double savedAt = 1700000000.0);

/// Every name in `folder`, hidden ones included.
std::set<std::string> folderNames(const std::filesystem::path& folder);

/// The ids of `entries`, in order.
std::vector<platform::Uuid> idsOf(const std::vector<RigEntry>& entries);

/// Runs the store's file jobs and the main work they hand back, in turns,
/// until neither has anything left; fails the test if that never happens.
void settle(RigLibraryStore& store, DrainedMainExecutor& main);

/// A store on its own temporary folder, collating in "en_US", dated by a
/// fixed clock. `files` replaces the file layer; `configure` changes the rest.
class StoreFixture {
public:
    explicit StoreFixture(std::shared_ptr<RigFiles> files = nullptr);

    std::filesystem::path folder() const { return _folder / "Rigs"; }
    RigLibraryStoreOptions options(std::shared_ptr<RigFiles> files = nullptr) const;
    /// A fresh store on the same folder, started and settled.
    std::unique_ptr<RigLibraryStore> startedStore(std::shared_ptr<RigFiles> files = nullptr);
    /// Writes an entry's file as the store would, straight to the folder.
    void putFile(const RigEntry& entry, const std::string& name = {}) const;

    DrainedMainExecutor main;
    std::shared_ptr<platform::FixedWallClock> clock;
    std::unique_ptr<RigLibraryStore> store;

private:
    TempFolder _folder;
};

/// A file system that folds letter case, as FAT and many network mounts do:
/// "Rig-X.json" and "RIG-X.json" are one file, listed under the name it was
/// first created with. Kept in memory.
class CaseFoldingRigFiles final : public RigFiles {
public:
    std::vector<std::filesystem::path> jsonFiles(const std::filesystem::path& folder) override;
    std::string read(const std::filesystem::path& file) override;
    void write(const std::filesystem::path& file, std::string_view bytes) override;
    void remove(const std::filesystem::path& file) override;
    bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b) override;

    /// The names held, as listed.
    std::vector<std::string> names() const;

private:
    struct File {
        std::filesystem::path shown;
        std::string bytes;
    };
    static std::string folded(const std::filesystem::path& path);

    mutable std::mutex _mutex;
    std::map<std::string, File> _files;
};

/// The real file system, counting its calls, its writes and the calls that
/// came from the main thread.
class CountingRigFiles final : public RigFiles {
public:
    CountingRigFiles();

    std::vector<std::filesystem::path> jsonFiles(const std::filesystem::path& folder) override;
    std::string read(const std::filesystem::path& file) override;
    void write(const std::filesystem::path& file, std::string_view bytes) override;
    void remove(const std::filesystem::path& file) override;
    bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b) override;

    int calls() const { return _calls.load(); }
    int callsOnMain() const { return _callsOnMain.load(); }
    int writes() const { return _writes.load(); }

private:
    void note();

    std::shared_ptr<RigFiles> _real;
    std::atomic<int> _calls{0};
    std::atomic<int> _callsOnMain{0};
    std::atomic<int> _writes{0};
};

}  // namespace fuzzmoor::test
