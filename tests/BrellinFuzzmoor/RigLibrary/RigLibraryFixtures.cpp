/*
 * Builds small rigs and entries for the rig library's tests and brings a store's background work
 * to a standstill from the test thread. settle() alternates between the store's file jobs and the
 * main-thread work they post, and startedStore() depends on it before it can check that loading
 * finished. The two file layers reach a store through its options. One keeps its bytes in a map
 * behind a mutex, the other forwards to the local file layer and counts in atomics, because calls
 * may come from the file queue as well as from the main thread.
 */
#include "RigLibraryFixtures.h"

#include "Platform/Json.h"
#include "Platform/MainExecutor.h"
#include "tests/BrellinFuzzmoor/State/RecordSamples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>
#include <system_error>

namespace fuzzmoor::test {

platform::JsonDate dateAt(double seconds) { return platform::JsonDate(std::chrono::duration<double>(seconds)); }

FuzzmoorState smallRig(double bpm) {
    FuzzmoorState rig;
    rig.version = 1;
    // The tempo also goes into the pedal, so 97 BPM gives 0.097 and two rigs differ in their board
    // as well as in bpm. The board id is the same for every rig.
    rig.boards.push_back(BoardState::fromPedals(sampleId(200), "Main", {samplePedal("Echo", 7, bpm / 1000.0)}));
    rig.bpm = bpm;
    return rig;
}

RigEntry sampleEntry(std::string name, std::uint8_t n, std::optional<std::int64_t> sortIndex, double savedAt) {
    // The state follows from n alone: n = 7 gives 97 BPM whatever the name, so two entries with
    // one n hold equal rigs.
    return RigEntry(sampleId(n), std::move(name), dateAt(savedAt), smallRig(90.0 + n), sortIndex);
}

std::set<std::string> folderNames(const std::filesystem::path& folder) {
    std::set<std::string> names;
    std::error_code error;
    // Opening with an error code makes a missing folder an empty set instead of an exception.
    for (const auto& item : std::filesystem::directory_iterator(folder, error))
        names.insert(item.path().filename().string());
    return names;
}

std::vector<platform::Uuid> idsOf(const std::vector<RigEntry>& entries) {
    std::vector<platform::Uuid> ids;
    for (const RigEntry& entry : entries) ids.push_back(entry.id());
    return ids;
}

void settle(RigLibraryStore& store, DrainedMainExecutor& main) {
    // Pumped work may queue new file jobs, so one pass is not enough. Flushing comes first, so a
    // pump that then reports 0 ends the loop. The bound turns endless reposting into a failure
    // instead of a hang.
    for (int round = 0; round < 100; ++round) {
        store.flushPendingWrites();
        if (main.pump() == 0) return;
    }
    ADD_FAILURE() << "the store's file jobs and main-thread work kept posting more work";
}

StoreFixture::StoreFixture(std::shared_ptr<RigFiles> files)
    : clock(std::make_shared<platform::FixedWallClock>(platform::WallTime{.secondsSince1970 = 1750000000.4})) {
    // Made in the body, not in the initializer list: folder() needs _folder, which is declared
    // last and so is constructed after the other members.
    store = std::make_unique<RigLibraryStore>(folder(), false, options(std::move(files)));
}

RigLibraryStoreOptions StoreFixture::options(std::shared_ptr<RigFiles> files) const {
    RigLibraryStoreOptions options;
    options.files = std::move(files);
    options.clock = clock;
    options.collationLocale = "en_US";
    return options;
}

std::unique_ptr<RigLibraryStore> StoreFixture::startedStore(std::shared_ptr<RigFiles> files) {
    // Shares the fixture's folder, clock and executor with `store` but not its memory, so its
    // entries come from the files.
    auto fresh = std::make_unique<RigLibraryStore>(folder(), false, options(std::move(files)));
    fresh->start();
    settle(*fresh, main);
    EXPECT_TRUE(fresh->isLoaded());
    return fresh;
}

void StoreFixture::putFile(const RigEntry& entry, const std::string& name) const {
    std::filesystem::create_directories(folder());
    // The stream is a temporary, so the file is closed by the end of the statement and a store can
    // read it at once.
    std::ofstream(folder() / (name.empty() ? RigLibraryStore::fileName(entry) : name), std::ios::binary)
        << platform::serializeJson(entry.toJson());
}

// ---- CaseFoldingRigFiles -----------------------------------------------------

std::string CaseFoldingRigFiles::folded(const std::filesystem::path& path) {
    // The whole path is folded, folders included: "Rigs/./Rig-X.json" becomes the key
    // "rigs/rig-x.json".
    std::string text = path.lexically_normal().string();
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::vector<std::filesystem::path> CaseFoldingRigFiles::jsonFiles(const std::filesystem::path& folder) {
    std::lock_guard guard(_mutex);
    std::vector<std::filesystem::path> files;
    for (const auto& [key, file] : _files)
        if (file.shown.parent_path() == folder && file.shown.extension() == ".json") files.push_back(file.shown);
    return files;
}

std::string CaseFoldingRigFiles::read(const std::filesystem::path& file) {
    std::lock_guard guard(_mutex);
    const auto found = _files.find(folded(file));
    if (found == _files.end()) throw std::system_error(ENOENT, std::generic_category(), file.string());
    return found->second.bytes;
}

void CaseFoldingRigFiles::write(const std::filesystem::path& file, std::string_view bytes) {
    std::lock_guard guard(_mutex);
    // try_emplace leaves an existing File alone, so writing "RIG-X.json" over "Rig-X.json"
    // replaces the bytes and keeps the first name.
    auto [found, added] = _files.try_emplace(folded(file), File{file, {}});
    found->second.bytes = std::string(bytes);
}

void CaseFoldingRigFiles::remove(const std::filesystem::path& file) {
    std::lock_guard guard(_mutex);
    if (_files.erase(folded(file)) == 0) throw std::system_error(ENOENT, std::generic_category(), file.string());
}

bool CaseFoldingRigFiles::sameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::lock_guard guard(_mutex);
    // Equal keys mean one map entry, so testing that a exists covers b too.
    return _files.contains(folded(a)) && folded(a) == folded(b);
}

std::vector<std::string> CaseFoldingRigFiles::names() const {
    std::lock_guard guard(_mutex);
    std::vector<std::string> names;
    for (const auto& [key, file] : _files) names.push_back(file.shown.filename().string());
    return names;
}

// ---- CountingRigFiles --------------------------------------------------

CountingRigFiles::CountingRigFiles() : _real(makeLocalRigFiles()) {}

// Runs before the call is forwarded, so a call that throws is counted as well.
void CountingRigFiles::note() {
    ++_calls;
    if (platform::isMainThread()) ++_callsOnMain;
}

std::vector<std::filesystem::path> CountingRigFiles::jsonFiles(const std::filesystem::path& folder) {
    note();
    return _real->jsonFiles(folder);
}
std::string CountingRigFiles::read(const std::filesystem::path& file) {
    note();
    return _real->read(file);
}
void CountingRigFiles::write(const std::filesystem::path& file, std::string_view bytes) {
    note();
    ++_writes;
    _real->write(file, bytes);
}
void CountingRigFiles::remove(const std::filesystem::path& file) {
    note();
    _real->remove(file);
}
bool CountingRigFiles::sameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    note();
    return _real->sameFile(a, b);
}

}  // namespace fuzzmoor::test
