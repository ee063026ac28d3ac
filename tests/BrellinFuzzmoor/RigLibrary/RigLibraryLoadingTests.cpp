// Where the library lives, how it loads, orders and names its files, and the
// order of its file jobs.
#include "RigLibraryFixtures.h"

#include "BrellinFuzzmoor/AppIdentity.h"
#include "BrellinFuzzmoor/RigLibrary/FuzzmoorDocument.h"
#include "BrellinFuzzmoor/RigLibrary/RigLibraryLocation.h"
#include "BrellinFuzzmoor/RigLibrary/RigLibraryOrder.h"
#include "BrellinFuzzmoor/RigLibrary/RigLibraryStore.h"
#include "Platform/Json.h"
#include "Platform/StandardFolders.h"
#include "tests/BrellinFuzzmoor/State/RecordSamples.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <memory>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fuzzmoor::test {
namespace {

using Environment = std::map<std::string, std::string>;

// ICU's default locale set for one scope, as the process's environment would set it.
class DefaultIcuLocale {
public:
    // The old default is copied before setDefault replaces it, and the destructor puts it back
    // even when a failed assertion leaves the scope early.
    explicit DefaultIcuLocale(const char* name) : _saved(icu::Locale::getDefault()) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(name), status);
    }
    ~DefaultIcuLocale() {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(_saved, status);
    }
    // A copy would restore the saved locale a second time, at the end of its own life.
    DefaultIcuLocale(const DefaultIcuLocale&) = delete;
    DefaultIcuLocale& operator=(const DefaultIcuLocale&) = delete;

private:
    icu::Locale _saved;
};

// The folders of an environment that the test may change later.
platform::StandardFolders foldersWith(std::shared_ptr<const Environment> variables) {
    // The lambda shares the map and looks the name up on each call, so a change made through
    // another pointer to the same map shows in the next lookup. A name that is absent reads as an
    // unset variable. The made-up home folder keeps the tests away from the real one.
    return platform::StandardFolders(
        [variables](std::string_view name) -> std::optional<std::string> {
            const auto found = variables->find(std::string(name));
            if (found == variables->end()) return std::nullopt;
            return found->second;
        },
        [] { return std::optional<std::string>("/nonexistent-home"); });
}

platform::StandardFolders foldersWith(Environment variables) {
    // Here nobody else holds the map, so these folders stay as given.
    return foldersWith(std::make_shared<const Environment>(std::move(variables)));
}

TEST(RigLibraryLocationTest, TheLibraryIsUnderTheDataFolderElseTheTemporaryFolderWithOneWarning) {
    TempFolder root;
    const auto folders = foldersWith({{"XDG_DATA_HOME", (root / "data").string()}, {"TMPDIR", (root / "tmp").string()}});
    LogCapture log;
    const auto first = RigLibraryLocation::resolve(RigLibraryLocation::containerIdentifier, folders);
    EXPECT_EQ(first.directory, root / "data" / "BrellinFuzzmoor" / "Rigs");
    EXPECT_TRUE(std::filesystem::is_directory(first.directory));
    EXPECT_FALSE(first.isICloud);
    // The second call finds the folder already made and must give the same answer, still without a
    // log line.
    EXPECT_EQ(RigLibraryLocation::resolve(RigLibraryLocation::containerIdentifier, folders), first);
    EXPECT_TRUE(log.lines().empty());

    // A file where the data folder should be.
    std::ofstream(root / "blocked") << "not a folder";
    // No folder can be made below a regular file, so the data folder fails and TMPDIR has to
    // serve.
    const auto blocked =
        foldersWith({{"XDG_DATA_HOME", (root / "blocked").string()}, {"TMPDIR", (root / "tmp").string()}});
    EXPECT_EQ(RigLibraryLocation::localDirectory(blocked), root / "tmp" / "BrellinFuzzmoor" / "Rigs");
    EXPECT_TRUE(std::filesystem::is_directory(root / "tmp" / "BrellinFuzzmoor" / "Rigs"));
    // The log was empty until this call, so a size of 1 means one warning for the fallback. It
    // must name the folder that failed.
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find((root / "blocked").string()), std::string::npos) << log.lines()[0];

    // A library folder that cannot be made is still the answer.
    std::filesystem::create_directories(root / "data2");
    // This time the data folder itself is usable and just the library's own folder inside it is
    // blocked. That does not lead to the temporary folder: the path comes back although it cannot
    // be created.
    std::ofstream(root / "data2" / "BrellinFuzzmoor") << "in the way";
    const auto stuck = foldersWith({{"XDG_DATA_HOME", (root / "data2").string()}});
    EXPECT_EQ(RigLibraryLocation::localDirectory(stuck), root / "data2" / "BrellinFuzzmoor" / "Rigs");
}

TEST(RigLibraryStoreTest, StartResolvesOffTheMainThreadPublishesTheFolderOnceAndLoadsAnEmptyLibrary) {
    TempFolder root;
    DrainedMainExecutor main;
    RigLibraryStoreOptions options;
    options.folders = foldersWith({{"XDG_DATA_HOME", (root / "data").string()}});
    auto files = std::make_shared<CountingRigFiles>();
    options.files = files;
    RigLibraryStore store(options);
    const auto library = root / "data" / "BrellinFuzzmoor" / "Rigs";
    // The folder is already known before start(), which is why resolving it again later brings no
    // directory notice.
    EXPECT_EQ(store.directory(), library);
    EXPECT_FALSE(store.isLoaded());
    EXPECT_EQ(RigLibraryStore::ioQueueLabel(), std::string(applicationIdentifierPrefix) + ".riglibrary.io");

    int directoryNotices = 0;
    int iCloudNotices = 0;
    std::vector<bool> loadedNotices;
    auto d = store.subscribeDirectory([&](const std::filesystem::path&) { ++directoryNotices; });
    auto c = store.subscribeICloud([&](const bool&) { ++iCloudNotices; });
    auto l = store.subscribeLoaded([&](const bool& loaded) { loadedNotices.push_back(loaded); });
    bool completed = false;
    store.start([&] { completed = true; });
    // Nothing has pumped the main executor yet, so a completion seen here would have run inside
    // start() itself.
    EXPECT_FALSE(completed) << "start finished on the main thread without waiting for the file queue";
    settle(store, main);
    EXPECT_TRUE(completed);
    EXPECT_TRUE(store.isLoaded());
    EXPECT_TRUE(store.entries().empty());
    EXPECT_FALSE(store.isICloud());
    EXPECT_EQ(directoryNotices, 0) << "the resolved folder equals the one the store began with";
    EXPECT_EQ(iCloudNotices, 0);
    // One value, true: subscribing does not deliver the initial false, and loading is announced a
    // single time.
    EXPECT_EQ(loadedNotices, std::vector<bool>{true});
    // Without this check, a store that bypassed the counting layer would pass the next line too.
    EXPECT_GT(files->calls(), 0);
    EXPECT_EQ(files->callsOnMain(), 0);

    // A missing folder loads as an empty library too.
    RigLibraryStore missing(root / "gone", false, {});
    // Removed between construction and start(), so the folder is absent when loading begins,
    // whether or not the constructor made it.
    std::filesystem::remove_all(root / "gone");
    missing.start();
    settle(missing, main);
    EXPECT_TRUE(missing.isLoaded());
    EXPECT_TRUE(missing.entries().empty());
}

TEST(RigLibraryStoreTest, LoadingReadsVisibleJsonFilesOnlyAndNamesEverySkippedFile) {
    StoreFixture f;
    const RigEntry a = sampleEntry("A", 1);
    const RigEntry b = sampleEntry("B", 2);
    // Same id and same 92 BPM rig as b, but another name and a date 500 s later. The file name it
    // gets below carries no id at all.
    const RigEntry twin = sampleEntry("B twin", 2, std::nullopt, 1700000500.0);
    f.putFile(a);
    f.putFile(b);
    f.putFile(twin, "renamed by hand.json");  // any name ending in .json reads
    // This file, the hidden one, the temporary one and notes.txt must be passed over silently.
    // They add neither entries nor log lines, which the exact counts below confirm.
    f.putFile(sampleEntry("Upper", 3), "Upper.JSON");
    f.putFile(sampleEntry("Hidden", 4), ".hidden.json");
    f.putFile(sampleEntry("Temp", 5), ".x.json.tmp-0A1B");
    std::ofstream(f.folder() / "notes.txt") << "{}";
    std::ofstream(f.folder() / "broken.json") << "{\"id\": ";
    platform::JsonValue missingState = a.toJson();
    // Still valid JSON, so this file fails when the entry is read from it, while broken.json
    // already fails in parsing.
    missingState.remove("state");
    std::ofstream(f.folder() / "partial.json") << platform::serializeJson(missingState);

    LogCapture log;
    f.store->start();
    settle(*f.store, f.main);
    // No entry has a place, so the names decide: "A", "B", "B twin".
    EXPECT_EQ(f.store->entries(), (std::vector{a, b, twin})) << "two files of one id both load";
    ASSERT_EQ(log.lines().size(), 2u);
    // rfind with position 0 tests for a prefix, leaving the reason after the colon open. The order
    // of the two lines is checked as well.
    EXPECT_EQ(log.lines()[0].rfind("[RigLibraryStore] skipped broken.json: ", 0), 0u) << log.lines()[0];
    EXPECT_EQ(log.lines()[1].rfind("[RigLibraryStore] skipped partial.json: ", 0), 0u) << log.lines()[1];
}

TEST(RigLibraryStoreTest, LibraryOrderPutsPlacesFirstThenCollatedNamesThenNewestThenId) {
    struct Case {
        const char* why;
        std::vector<RigEntry> given;
        std::vector<RigEntry> ordered;
    };
    // Each pair below ties on every rule before the one it tests. Aardvark would come first by
    // name, so its last position shows that having a place outweighs the name.
    const RigEntry zero = sampleEntry("Zed", 1, 0);
    const RigEntry two = sampleEntry("Able", 2, 2);
    const RigEntry none = sampleEntry("Aardvark", 3);
    const RigEntry beta = sampleEntry("beta", 4, 1);
    const RigEntry alpha = sampleEntry("Alpha", 5, 1);
    const RigEntry older = sampleEntry("Same", 6, 1, 1700000000.0);
    const RigEntry newer = sampleEntry("same", 7, 1, 1700000009.0);
    const RigEntry lowId = sampleEntry("Tie", 8, 1);
    const RigEntry highId = sampleEntry("Tie", 9, 1);
    // These two differ in case and date. An order that weighed case could put the capital first,
    // while the expected one puts "eclair" first because it was saved 9 s later.
    const RigEntry capital = sampleEntry("Eclair", 10, 1, 1700000000.0);
    const RigEntry small = sampleEntry("eclair", 11, 1, 1700000009.0);
    const std::vector<Case> cases = {
        {"places first, unplaced last", {none, two, zero}, {zero, two, none}},
        {"same place: collated names, case ignored", {beta, alpha}, {alpha, beta}},
        {"same name: newer first", {older, newer}, {newer, older}},
        {"names equal but for case: newer first", {capital, small}, {small, capital}},
        {"same time: id text", {highId, lowId}, {lowId, highId}},
    };
    // A locale given, and the process's own: under LANG=C.UTF-8 ICU's default
    // is en_US_POSIX, whose collation would put every capital first.
    struct Locale {
        const char* given;
        const char* processDefault;
    };
    for (const Locale locale : {Locale{"en_US", "en_US"}, Locale{"", "en_US_POSIX"}, Locale{"", "de_DE"}}) {
        SCOPED_TRACE(std::string("collation ") + locale.given + " under default " + locale.processDefault);
        // Pinned before the order is constructed, so that an empty locale name meets this default,
        // and held until the end of the round.
        const DefaultIcuLocale pinned(locale.processDefault);
        const RigLibraryOrder order(locale.given);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.why);
            std::vector<RigEntry> sorted = c.given;
            order.sort(sorted);
            EXPECT_EQ(idsOf(sorted), idsOf(c.ordered));
            // Asking the comparator both ways catches one that treats the pair as equal, which
            // sort() might still leave in the expected order by luck.
            EXPECT_TRUE(order(c.ordered[0], c.ordered[1]));
            EXPECT_FALSE(order(c.ordered[1], c.ordered[0]));
        }
    }

    // The store loads in that order.
    StoreFixture f;
    for (const RigEntry& e : {none, two, zero, beta, alpha}) f.putFile(e);
    f.store->start();
    settle(*f.store, f.main);
    // By place: Zed at 0, then Alpha and beta sharing 1, then Able at 2, and Aardvark without a
    // place.
    EXPECT_EQ(idsOf(f.store->entries()), idsOf({zero, alpha, beta, two, none}));
}

TEST(RigLibraryStoreTest, FilesAreNamedByStemAndIdAndFoundOnlyByTheExactSuffix) {
    StoreFixture f;
    const RigEntry rig = sampleEntry("My Rig/2", 1);
    // The space and the slash both become underscores, so the name stays a single path component.
    EXPECT_EQ(RigLibraryStore::fileName(rig), "My_Rig_2-" + rig.id().toString() + ".json");

    f.store->save(rig);
    // The store has not been started. Flushing is enough here, because the check below looks at
    // the folder and not at the store's entries.
    f.store->flushPendingWrites();
    auto files = makeLocalRigFiles();
    // The lookup is given an id and no name, so it has to recognise the file by the end of its
    // name.
    EXPECT_EQ(RigLibraryStore::fileURL(*files, rig.id(), f.folder()), f.folder() / RigLibraryStore::fileName(rig));

    // The same id under names without the exact suffix is never found, and
    // survives a rename of the rig and a reload.
    const RigEntry other = sampleEntry("Other", 2);
    // Gives a suffix that differs from the real one in letter case alone, the nearest miss there
    // is.
    std::string lowerSuffix = other.id().toString();
    for (char& c : lowerSuffix) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    f.putFile(other, "Other-" + lowerSuffix + ".json");
    f.putFile(other, "handmade.json");
    EXPECT_EQ(RigLibraryStore::fileURL(*files, other.id(), f.folder()), std::nullopt);
    f.store->start();
    settle(*f.store, f.main);
    // "Other" sorts after "My Rig/2", so back() is one of the two entries with this id. Neither of
    // their files counts as its own, so the rename writes a third file and leaves both in place.
    f.store->rename(f.store->entries().back(), "Other renamed");
    settle(*f.store, f.main);
    EXPECT_TRUE(std::filesystem::exists(f.folder() / ("Other-" + lowerSuffix + ".json")));
    EXPECT_TRUE(std::filesystem::exists(f.folder() / "handmade.json"));
    // A new store has to read the folder, so the count rests on files and not on what the first
    // store remembered.
    const auto fresh = f.startedStore();
    // Three entries share the id: the two under inexact names, and the renamed one.
    EXPECT_EQ(std::count_if(fresh->entries().begin(), fresh->entries().end(),
                            [&](const RigEntry& e) { return e.id() == other.id(); }),
              3);
}

TEST(RigLibraryStoreTest, FileJobsRunInCallOrderEachWithTheFolderOfItsCall) {
    StoreFixture f;
    EXPECT_NO_FATAL_FAILURE(f.store->flushPendingWrites()) << "nothing queued returns at once";

    // A reload queued after a save reads what the save wrote.
    const RigEntry a = sampleEntry("A", 1, 0);
    f.store->save(a);
    bool reloaded = false;
    // Queued straight after the save with no flush between. If the reload ran first, it would find
    // no file and the entry would be missing below.
    f.store->reload([&] { reloaded = true; });
    settle(*f.store, f.main);
    EXPECT_TRUE(reloaded);
    EXPECT_EQ(f.store->entries(), std::vector{a});

    // An edit made before start() has chosen the folder goes to the folder of
    // the call, though start() then moves the library elsewhere.
    TempFolder root;
    // Kept non-const here so that the test can change the variable later. The store sees the same
    // map through a pointer to const.
    auto environment = std::make_shared<Environment>(Environment{{"XDG_DATA_HOME", (root / "first").string()}});
    RigLibraryStoreOptions options = f.options();
    options.folders = foldersWith(environment);
    RigLibraryStore store(options);
    std::vector<std::filesystem::path> published;
    auto watch = store.subscribeDirectory([&](const std::filesystem::path& folder) { published.push_back(folder); });
    // At this point the store's folder is the one under "first", and the job takes that folder
    // with it.
    store.save(a);
    (*environment)["XDG_DATA_HOME"] = (root / "second").string();
    // The variable has changed by now, so start() resolves to "second", while the save queued
    // before it still writes to "first".
    store.start();
    settle(store, f.main);
    const auto second = root / "second" / "BrellinFuzzmoor" / "Rigs";
    // One notice, for the new folder. The first one was set at construction, before anyone
    // subscribed.
    EXPECT_EQ(published, std::vector{second});
    EXPECT_EQ(store.directory(), second);
    EXPECT_TRUE(std::filesystem::exists(root / "first" / "BrellinFuzzmoor" / "Rigs" / RigLibraryStore::fileName(a)));
    // Loading replaces the list with what the new folder holds, so the rig saved earlier is no
    // longer listed.
    EXPECT_TRUE(store.entries().empty()) << "the second folder holds no rig";
}

TEST(RigLibraryStoreTest, NoRigFileIsTouchedOnTheMainThread) {
    StoreFixture f;
    auto files = std::make_shared<CountingRigFiles>();
    auto store = f.startedStore(files);
    const RigEntry a = sampleEntry("A", 1);
    // The edits follow each other without settling, so the entries in memory must change at once:
    // rename takes entries().front() right after the save. The one settle() at the end then runs
    // all the file jobs.
    store->save(a);
    store->rename(store->entries().front(), "B");
    store->importArchive(FuzzmoorDocument(sampleEntry("C", 3)).data(), "Imported");
    // Passes the entry as it was before the rename, still named "A".
    store->deleteRig(a);
    store->reload();
    store->eraseAll();
    settle(*store, f.main);
    // With no calls at all, the zero on the main thread would prove nothing.
    EXPECT_GT(files->calls(), 0);
    EXPECT_EQ(files->callsOnMain(), 0);
}

}  // namespace
}  // namespace fuzzmoor::test
