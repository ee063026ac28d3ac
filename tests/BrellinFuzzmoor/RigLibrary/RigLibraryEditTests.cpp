// The store's edits, export and import, each judged by `entries` and by what
// the folder holds once the file queue has run.
#include "RigLibraryFixtures.h"

#include "BrellinFuzzmoor/RigLibrary/FuzzmoorDocument.h"
#include "BrellinFuzzmoor/RigLibrary/RigArchive.h"
#include "BrellinFuzzmoor/RigLibrary/RigLibraryStore.h"
#include "Platform/Json.h"
#include "Platform/JsonError.h"
#include "Platform/JsonReader.h"
#include "tests/BrellinFuzzmoor/State/RecordSamples.h"
#include "tests/support/FileBytes.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <cstdint>
#include <fstream>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace fuzzmoor::test {
namespace {

// A plain number of seconds since the epoch, fractions included, so that a test can compare it
// with a literal such as 1750000060.0.
double secondsOf(platform::JsonDate date) { return date.time_since_epoch().count(); }

// The store of `f`, started on a folder holding these rigs' files.
void loadWith(StoreFixture& f, const std::vector<RigEntry>& rigs) {
    // The files have to be there before start(), which is what reads the folder. The names are the
    // store's own, so rigs that share both name and id would overwrite each other.
    for (const RigEntry& rig : rigs) f.putFile(rig);
    f.store->start();
    settle(*f.store, f.main);
    // A fatal failure leaves only this helper, and the calling test goes on. Here it marks the
    // setup as the cause of whatever fails afterwards.
    ASSERT_EQ(f.store->entries().size(), rigs.size());
}

std::vector<std::string> namesOf(const std::vector<RigEntry>& entries) {
    std::vector<std::string> names;
    for (const RigEntry& entry : entries) names.push_back(entry.name());
    return names;
}

// An unplaced rig stays in the list as nullopt, so positions match those of the entries.
std::vector<std::optional<std::int64_t>> indicesOf(const std::vector<RigEntry>& entries) {
    std::vector<std::optional<std::int64_t>> indices;
    for (const RigEntry& entry : entries) indices.push_back(entry.sortIndex());
    return indices;
}

// Gives the index the store holds for the id, which can differ from the one in the entry that
// save, rename or duplicate was given or returned.
std::optional<std::int64_t> storedIndexOf(const RigLibraryStore& store, const platform::Uuid& id) {
    for (const RigEntry& entry : store.entries())
        if (entry.id() == id) return entry.sortIndex();
    // The ASSERT macros need a function returning void. The failure is recorded separately because
    // the nullopt returned below could also be the answer for an unplaced rig.
    ADD_FAILURE() << "no entry of " << id.toString();
    return std::nullopt;
}

// Covers the three sources of a stored index: the one the saved entry brings, the one its id
// already has in the library, and otherwise the next free one at the end.
TEST(RigLibraryEditTest, SaveFixesTheSortIndexAsTheTableSays) {
    // The highest possible index, where adding one for the next free place would overflow.
    constexpr auto last = std::numeric_limits<std::int64_t>::max();
    struct Case {
        const char* why;
        std::vector<RigEntry> library;
        RigEntry saved;
        std::int64_t stored;
    };
    // The next free index is one above the highest in use: 0 to 4 give 5, and a library without
    // indices gives 0. A known id does not take it: with 3 and 7 in use the next would be 8, but
    // the rig with id 1 stays at 3. An explicit 42 wins over both.
    const std::vector<Case> cases = {
        {"a new rig after 0...4",
         {sampleEntry("A", 1, 0), sampleEntry("B", 2, 1), sampleEntry("C", 3, 2), sampleEntry("D", 4, 3),
          sampleEntry("E", 5, 4)},
         sampleEntry("New", 9),
         5},
        {"a new rig in an unplaced library", {sampleEntry("A", 1), sampleEntry("B", 2)}, sampleEntry("New", 9), 0},
        {"an existing rig keeps its place", {sampleEntry("A", 1, 3), sampleEntry("B", 2, 7)},
         sampleEntry("A again", 1), 3},
        {"an explicit index is kept", {sampleEntry("A", 1, 3), sampleEntry("B", 2, 7)}, sampleEntry("A", 1, 42), 42},
        // Only a place at the very end ties with the unplaced rigs, so only
        // then can the first entry of an id be unplaced and a later one not;
        // the next free index stops there rather than overflowing.
        {"the first entry of the id decides",
         {sampleEntry("Alpha", 1), RigEntry(sampleId(1), "Zulu", dateAt(1700000000.0), smallRig(1), last),
          sampleEntry("B", 2, 6)},
         sampleEntry("Alpha", 1),
         last},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        StoreFixture f;
        // Named by position, so each rig of the table gets a file of its own, even where two of
        // them share an id.
        for (std::size_t i = 0; i < c.library.size(); ++i)
            f.putFile(c.library[i], "rig" + std::to_string(i) + ".json");
        f.store->start();
        settle(*f.store, f.main);
        // The checks follow without running the file queue: the entries have to be right as soon
        // as save returns.
        f.store->save(c.saved);
        EXPECT_EQ(storedIndexOf(*f.store, c.saved.id()), c.stored);
        // In the last case two loaded entries share the id, and one save has to leave a single
        // entry in place of both.
        EXPECT_EQ(std::count_if(f.store->entries().begin(), f.store->entries().end(),
                                [&](const RigEntry& e) { return e.id() == c.saved.id(); }),
                  1)
            << "saving an id replaces every entry of it";
    }
}

// Encoding has to come before the entries change or a write is queued. In the other order, a
// failing save would leave memory and folder disagreeing.
TEST(RigLibraryEditTest, AnEntryThatCannotBeEncodedChangesNeitherEntriesNorTheDisk) {
    StoreFixture f;
    const RigEntry a = sampleEntry("A", 1, 0);
    loadWith(f, {a});
    const std::string before = readFileBytes(f.folder() / RigLibraryStore::fileName(a));
    FuzzmoorState broken = smallRig(90);
    // JSON has no form for NaN, so this state can be held in memory but not encoded.
    broken.bpm = std::nan("");
    int notices = 0;
    // The subscription itself must not count as a notice, since the total is expected to be 0 at
    // the end.
    auto watch = f.store->subscribeEntries([&](const std::vector<RigEntry>&) { ++notices; });
    // The first save would replace a rig and the second would add one; neither path may leave a
    // trace. The error reaches the caller directly, not through the file queue.
    EXPECT_THROW(f.store->save(RigEntry(a.id(), "A", dateAt(1800000000.0), broken)), platform::JsonError);
    EXPECT_THROW(f.store->save(RigEntry(sampleId(2), "B", dateAt(1800000000.0), broken)), platform::JsonError);
    // Lets any write that was queued by mistake reach the folder before the folder is judged.
    settle(*f.store, f.main);
    EXPECT_EQ(notices, 0);
    EXPECT_EQ(f.store->entries(), std::vector{a});
    EXPECT_EQ(folderNames(f.folder()), std::set<std::string>{RigLibraryStore::fileName(a)});
    EXPECT_EQ(readFileBytes(f.folder() / RigLibraryStore::fileName(a)), before);
}

// Neither rig has an index at first, so the test also follows how rename and duplicate place rigs:
// the renamed one gets 0 and the copy gets 1, while the second rig stays unplaced.
TEST(RigLibraryEditTest, RenameLeavesOneFileUnderTheNewNameAndDuplicateAddsAPlacedCopy) {
    StoreFixture f;
    const RigEntry a = sampleEntry("Clean", 1);
    const RigEntry b = sampleEntry("Lead", 2);
    loadWith(f, {a, b});

    const RigEntry renamed = f.store->rename(a, "Crunch");
    settle(*f.store, f.main);
    EXPECT_EQ(renamed.id(), a.id());
    EXPECT_EQ(renamed.sortIndex(), std::nullopt) << "the returned entry keeps its missing index";
    // The time of the fixture's clock: a rename counts as a new save and does not keep the old
    // date.
    EXPECT_EQ(secondsOf(renamed.savedAt()), 1750000000.0);
    // No rig was placed before, so the first free index is 0. The store holds it although the
    // returned entry lacks it.
    EXPECT_EQ(storedIndexOf(*f.store, a.id()), 0);
    // The file under the old name has to be gone, or the next load would find the same rig twice.
    EXPECT_EQ(folderNames(f.folder()),
              (std::set<std::string>{RigLibraryStore::fileName(renamed), RigLibraryStore::fileName(b)}));

    // A new name that gives the same file name rewrites that file.
    f.clock->advance(60.0);
    // The trailing space changes the rig's name but not its file name. A rename that removed the
    // old file after writing the new one would here delete what it had just written.
    const RigEntry same = f.store->rename(renamed, "Crunch ");
    settle(*f.store, f.main);
    EXPECT_EQ(RigLibraryStore::fileName(same), RigLibraryStore::fileName(renamed));
    EXPECT_EQ(folderNames(f.folder()),
              (std::set<std::string>{RigLibraryStore::fileName(renamed), RigLibraryStore::fileName(b)}));
    // Read from the file itself, because the store's entries would show the new name even if the
    // rewrite had not happened.
    const RigEntry onDisk = RigEntry::fromJson(
        platform::JsonReader::parse(readFileBytes(f.folder() / RigLibraryStore::fileName(same))));
    EXPECT_EQ(onDisk.name(), "Crunch ");
    EXPECT_EQ(secondsOf(onDisk.savedAt()), 1750000060.0);

    const RigEntry copy = f.store->duplicate(b, "Lead copy");
    settle(*f.store, f.main);
    EXPECT_NE(copy.id(), b.id());
    EXPECT_EQ(copy.state(), b.state());
    EXPECT_EQ(copy.sortIndex(), std::nullopt);
    // The copy is dated by the clock, now 60 seconds on, and does not take over the date of its
    // source.
    EXPECT_EQ(secondsOf(copy.savedAt()), 1750000060.0);
    EXPECT_EQ(storedIndexOf(*f.store, copy.id()), 1) << "after every placed rig";
    // The copy stands before the rig it was made from: that one is still unplaced, and unplaced
    // rigs come after the placed ones.
    EXPECT_EQ(f.store->entries()[1].id(), copy.id());
    EXPECT_EQ(folderNames(f.folder()).size(), 3u);
}

// The old and the new file name differ only in case, which on such a file system means a single
// file. Removing the old name after writing the new one would take away the rig's only file.
TEST(RigLibraryEditTest, ACaseOnlyRenameOnACaseFoldingFileSystemKeepsTheRigsFile) {
    StoreFixture f;
    // Shared by both stores, so the second one reads what the first one wrote.
    auto files = std::make_shared<CaseFoldingRigFiles>();
    RigLibraryStore store(f.folder(), false, f.options(files));
    const RigEntry rig = sampleEntry("Rig", 1);
    store.save(rig);
    // The first file has to be in place before the rename, otherwise there would be no old name to
    // collide with.
    store.flushPendingWrites();
    store.rename(store.entries().front(), "RIG");
    store.flushPendingWrites();
    ASSERT_EQ(files->names().size(), 1u) << "the rig lost its file";
    // A separate store shows what a later start would find, independent of the first store's
    // memory.
    RigLibraryStore reread(f.folder(), false, f.options(files));
    reread.reload();
    settle(reread, f.main);
    ASSERT_EQ(reread.entries().size(), 1u);
    EXPECT_EQ(reread.entries().front().name(), "RIG");
}

// Each case runs one edit on a fresh library and counts the files written. The ones that reorder
// are followed by a second move, to show that unchanged rigs are not written again.
TEST(RigLibraryEditTest, MovesAndOrdersPlaceEveryRigAndWriteOnlyWhatChanged) {
    // None of the four has a sort index. A reorder that takes effect therefore gives each of them
    // one and writes four files, even where the visible order stays the same.
    const RigEntry a = sampleEntry("A", 1);
    const RigEntry b = sampleEntry("B", 2);
    const RigEntry c = sampleEntry("C", 3);
    const RigEntry d = sampleEntry("D", 4);
    struct Case {
        const char* why;
        std::function<void(RigLibraryStore&)> edit;
        std::vector<std::string> order;
        int writes;
    };
    // A move that has nowhere to go or names an unknown rig writes nothing, whereas applyOrder
    // with an empty list still places all four. Rigs that applyOrder does not name follow in their
    // old order, and an unknown id is passed over: {9, C} gives C, A, B, D. The target of move is
    // a gap in the old list: taking A and C out and putting them at 4, behind D, gives B, D, A, C.
    const std::vector<Case> cases = {
        {"moveUp of the first", [&](RigLibraryStore& s) { s.moveUp(a); }, {"A", "B", "C", "D"}, 0},
        {"moveDown of the last", [&](RigLibraryStore& s) { s.moveDown(d); }, {"A", "B", "C", "D"}, 0},
        {"a move of an unknown rig", [&](RigLibraryStore& s) { s.moveUp(sampleEntry("X", 9)); }, {"A", "B", "C", "D"},
         0},
        {"moveDown of the first", [&](RigLibraryStore& s) { s.moveDown(a); }, {"B", "A", "C", "D"}, 4},
        {"moveUp of the last", [&](RigLibraryStore& s) { s.moveUp(d); }, {"A", "B", "D", "C"}, 4},
        {"applyOrder B, A", [&](RigLibraryStore& s) { s.applyOrder({b.id(), a.id()}); }, {"B", "A", "C", "D"}, 4},
        {"applyOrder of nothing", [&](RigLibraryStore& s) { s.applyOrder({}); }, {"A", "B", "C", "D"}, 4},
        {"applyOrder with an unknown id", [&](RigLibraryStore& s) { s.applyOrder({sampleId(9), c.id()}); },
         {"C", "A", "B", "D"}, 4},
        {"move {0, 2} to the end", [&](RigLibraryStore& s) { s.move({0, 2}, 4); }, {"B", "D", "A", "C"}, 4},
        {"move {3} to the start", [&](RigLibraryStore& s) { s.move({3}, 0); }, {"D", "A", "B", "C"}, 4},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.why);
        auto files = std::make_shared<CountingRigFiles>();
        StoreFixture f(files);
        loadWith(f, {a, b, c, d});
        // Taken after loading, so that the difference below counts the writes of the edit alone.
        const int writesBefore = files->writes();
        one.edit(*f.store);
        settle(*f.store, f.main);
        EXPECT_EQ(namesOf(f.store->entries()), one.order);
        EXPECT_EQ(files->writes() - writesBefore, one.writes);
        if (one.writes > 0) {
            EXPECT_EQ(indicesOf(f.store->entries()),
                      (std::vector<std::optional<std::int64_t>>{0, 1, 2, 3}));
        }
        // After a case without writes the rigs are still unplaced, and the next move would write
        // four files instead of two.
        if (one.writes == 0) continue;
        // A second reorder writes only the rigs whose place changed.
        f.store->moveDown(f.store->entries()[0]);
        settle(*f.store, f.main);
        // Moving the first rig down swaps indices 0 and 1 and leaves 2 and 3 alone, so two writes
        // are added: 4 + 2 = 6.
        EXPECT_EQ(files->writes() - writesBefore, one.writes + 2);
        // A freshly loaded store has to come to the same order from the files alone.
        EXPECT_EQ(idsOf(f.startedStore()->entries()), idsOf(f.store->entries()));
    }
}

// Notices are owed per call, not per change: deleting an unknown rig or erasing an empty library
// still tells the subscribers. On disk, what is not a plain rig file has to stay.
TEST(RigLibraryEditTest, DeleteAndEraseAllAlwaysNotifyAndRemoveOnlySingleRigFiles) {
    StoreFixture f;
    const RigEntry a = sampleEntry("A", 1);
    const RigEntry b = sampleEntry("B", 2);
    loadWith(f, {a, b});
    int notices = 0;
    auto watch = f.store->subscribeEntries([&](const std::vector<RigEntry>&) { ++notices; });
    LogCapture log;

    f.store->deleteRig(a);
    f.store->deleteRig(sampleEntry("Unknown", 9));
    settle(*f.store, f.main);
    EXPECT_EQ(notices, 2);
    EXPECT_EQ(f.store->entries(), std::vector{b});
    EXPECT_EQ(folderNames(f.folder()), std::set<std::string>{RigLibraryStore::fileName(b)});

    // A folder under a rig's file name cannot be removed as a file.
    const RigEntry stuck = sampleEntry("Stuck", 3);
    // The folder inside makes this one non-empty, so that a plain remove fails; an empty folder
    // could be removed like a file.
    std::filesystem::create_directories(f.folder() / RigLibraryStore::fileName(stuck) / "inside");
    // This rig is not among the entries, yet the file name derived from it is tried all the same,
    // and the failure is logged instead of thrown.
    f.store->deleteRig(stuck);
    settle(*f.store, f.main);
    ASSERT_EQ(log.lines().size(), 1u);
    // rfind with position 0 tests for a prefix. The rest of the line depends on the system's error
    // text.
    EXPECT_EQ(log.lines()[0].rfind("[RigLibraryStore] delete failed: ", 0), 0u) << log.lines()[0];
    // The lines counted further down have to come from eraseAll alone.
    log.clear();

    // Of the five names added here only stray.json is removed. Its contents do not matter, just
    // its name and its being a file; an upper-case extension, a leading dot, another extension or
    // a folder each keep an entry in place.
    std::ofstream(f.folder() / "keep.JSON") << "{}";
    std::ofstream(f.folder() / ".hidden.json") << "{}";
    std::ofstream(f.folder() / "notes.txt") << "{}";
    std::ofstream(f.folder() / "stray.json") << "not a rig";
    std::filesystem::create_directories(f.folder() / "x.json" / "inside");
    notices = 0;
    f.store->eraseAll();
    // The second call finds no entries, yet it gives its notice and tries the two folders again.
    f.store->eraseAll();
    settle(*f.store, f.main);
    EXPECT_EQ(notices, 2);
    EXPECT_TRUE(f.store->entries().empty());
    EXPECT_EQ(folderNames(f.folder()), (std::set<std::string>{".hidden.json", "keep.JSON", "notes.txt", "x.json",
                                                              RigLibraryStore::fileName(stuck)}));
    EXPECT_TRUE(std::filesystem::exists(f.folder() / "x.json" / "inside"));
    const std::vector<std::string> lines = log.lines();
    ASSERT_EQ(lines.size(), 4u);  // two folders, each erase
    EXPECT_EQ(lines[0].rfind("[RigLibraryStore] eraseAll: removing " + RigLibraryStore::fileName(stuck) + " failed: ", 0),
              0u)
        << lines[0];
    EXPECT_EQ(lines[1].rfind("[RigLibraryStore] eraseAll: removing x.json failed: ", 0), 0u) << lines[1];
}

// Both exports are read back through their own types and compared with the entries, so the test
// depends neither on key order nor on spacing in the text.
TEST(RigLibraryEditTest, ExportGivesTheLibraryAsADocumentOrAVersionOneArchive) {
    StoreFixture f;
    // The store has not been started here: exporting an empty library gives a valid document
    // without rigs.
    const FuzzmoorDocument empty =
        FuzzmoorDocument::fromJson(platform::JsonReader::parse(f.store->exportDocumentData()));
    EXPECT_EQ(empty, FuzzmoorDocument(std::vector<RigEntry>{}));

    // The rig with index 1 is put first, so the comparisons below also cover the order, which
    // follows the indices.
    loadWith(f, {sampleEntry("B", 2, 1), sampleEntry("A", 1, 0)});
    const FuzzmoorDocument full = FuzzmoorDocument::fromJson(platform::JsonReader::parse(f.store->exportDocumentData()));
    EXPECT_EQ(full.rigEntries(), f.store->entries());
    const RigArchive archive = RigArchive::fromJson(platform::JsonReader::parse(f.store->exportArchiveData()));
    EXPECT_EQ(archive.version, 1);
    EXPECT_EQ(archive.rigs, f.store->entries());
}

// Import only adds. A rig keeps its id if that id is free, and otherwise gets a new one, whether
// the clash is with the library or with an earlier rig of the same archive.
TEST(RigLibraryEditTest, ImportAddsEveryIncomingRigAtTheEndUnderAFreeId) {
    StoreFixture f;
    const RigEntry existing = sampleEntry("Existing", 1, 0);
    loadWith(f, {existing});
    LogCapture log;

    // A readable document that holds a board and no rigs is not an error: it adds nothing and says
    // 0.
    EXPECT_EQ(f.store->importArchive(
                  FuzzmoorDocument(BoardVersion(sampleId(5), "Board", dateAt(1.0), fullRig().boards.front())).data(),
                  "Legacy"),
              0);
    EXPECT_EQ(f.store->entries(), std::vector{existing});

    // One id twice in the archive: both rigs stay, and the count says so.
    const RigEntry twiceA(sampleId(7), "Twice A", dateAt(1700000000.5), smallRig(100), 4);
    const RigEntry twiceB(sampleId(7), "Twice B", dateAt(1700000001.0), smallRig(101));
    // The library's own rig is in the archive too, which makes the clash with an existing id.
    const std::string archive = FuzzmoorDocument(std::vector{twiceA, twiceB, existing}).data();
    EXPECT_EQ(f.store->importArchive(archive, "Legacy"), 3);
    settle(*f.store, f.main);
    const std::vector<RigEntry> once = f.store->entries();
    ASSERT_EQ(once.size(), 4u);
    EXPECT_EQ(namesOf(once), (std::vector<std::string>{"Existing", "Twice A", "Twice B", "Existing"}));
    // The first rig of the archive finds id 7 free and keeps it; the second then finds it taken.
    EXPECT_EQ(once[1].id(), sampleId(7));
    EXPECT_NE(once[2].id(), sampleId(7));
    EXPECT_NE(once[3].id(), existing.id());
    // The incoming indices are dropped: after the existing rig at 0 the three follow as 1, 2 and
    // 3, in archive order.
    EXPECT_EQ(indicesOf(once), (std::vector<std::optional<std::int64_t>>{0, 1, 2, 3}));
    EXPECT_EQ(secondsOf(once[1].savedAt()), 1700000001.0) << "its own date, rounded";
    EXPECT_EQ(once[1].state(), smallRig(100));

    // The same archive again: a second copy of every rig, each under a new id.
    EXPECT_EQ(f.store->importArchive(archive, "Legacy"), 3);
    settle(*f.store, f.main);
    // Four entries from before and three more.
    ASSERT_EQ(f.store->entries().size(), 7u);
    // A set drops repeated ids, so its size equals the number of entries only if no two share one.
    std::set<platform::Uuid> ids;
    for (const RigEntry& entry : f.store->entries()) ids.insert(entry.id());
    EXPECT_EQ(ids.size(), 7u);
    // Names repeat in this library, so seven files also show that the id keeps equal names apart
    // on disk.
    EXPECT_EQ(folderNames(f.folder()).size(), 7u);
    EXPECT_TRUE(log.lines().empty());
}

// Two kinds of failure behave differently. An archive that cannot be read is refused before
// anything is saved, while an error in encoding one rig comes after earlier rigs were saved, and
// those stay.
TEST(RigLibraryEditTest, AnImportThatFailsKeepsWhatItSavedAndTouchesNothingElse) {
    StoreFixture f;
    const RigEntry existing = sampleEntry("Existing", 1, 0);
    loadWith(f, {existing});
    const std::vector<RigEntry> before = f.store->entries();

    // The reader's error: a truncated archive, or one with an unreadable rig.
    const std::string archive = FuzzmoorDocument(std::vector{sampleEntry("In", 2)}).data();
    // The document's "rigs" holds an archive object, which has a "rigs" array of its own. The
    // values are copied out, so the changed rig has to be set back from the inside outwards.
    platform::JsonValue unreadable = FuzzmoorDocument(std::vector{sampleEntry("In", 2)}).toJson();
    platform::JsonValue archiveObject = *unreadable.find("rigs");
    platform::JsonValue rig = archiveObject.find("rigs")->elements().front();
    // A number where the name belongs: valid JSON, but not a rig.
    rig.set("name", 12);
    archiveObject.set("rigs", platform::JsonValue(platform::JsonValue::Array{rig}));
    unreadable.set("rigs", archiveObject);
    // The first text breaks off half way and fails in parsing; the second parses and fails when
    // its rig is read.
    for (const std::string& bad : {archive.substr(0, archive.size() / 2), platform::serializeJson(unreadable)}) {
        EXPECT_THROW(f.store->importArchive(bad, "Legacy"), platform::JsonError);
        // A save queued before the error would show up now, in the entries or in the folder.
        settle(*f.store, f.main);
        EXPECT_EQ(f.store->entries(), before);
        EXPECT_EQ(folderNames(f.folder()).size(), 1u);
    }

    // The encoder's error on the second rig: the first stays saved.
    const RigEntry first = sampleEntry("First", 3);
    const RigEntry second = sampleEntry("Second", 4);
    const RigEntry third = sampleEntry("Third", 5);
    RigLibraryStoreOptions options = f.options();
    // Fails by name, so the rigs before and after the second one can be encoded.
    options.encoder = [&](const RigEntry& entry) -> std::string {
        if (entry.name() == "Second") throw platform::JsonError(platform::JsonError::Kind::notFinite, "state.bpm", "nan");
        return platform::serializeJson(entry.toJson());
    };
    RigLibraryStore store(f.folder(), false, options);
    // Loads the existing rig from the shared folder, so that the import has something to leave
    // untouched.
    store.reload();
    settle(store, f.main);
    EXPECT_THROW(store.importArchive(FuzzmoorDocument(std::vector{first, second, third}).data(), "Legacy"),
                 platform::JsonError);
    settle(store, f.main);
    // The third rig is missing too: the import ends at the error and does not go on to the rigs
    // behind it.
    EXPECT_EQ(namesOf(store.entries()), (std::vector<std::string>{"Existing", "First"}));
    EXPECT_EQ(store.entries()[0], existing);
    // Memory and folder agree after the partial import: a fresh store finds the same rigs in the
    // same order.
    EXPECT_EQ(idsOf(f.startedStore()->entries()), idsOf(store.entries()));
}

}  // namespace
}  // namespace fuzzmoor::test
