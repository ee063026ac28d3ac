// The board-version store: captures stamped by the injected clock, the file
// name each version maps to, loading a folder that holds more than versions,
// writing and deleting with their failures, and a board that plays again as
// it did when it was captured.
#include "BrellinFuzzmoor/RigLibrary/BoardVersionStore.h"

#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/State/BoardCapture.h"
#include "Platform/AtomicFile.h"
#include "Platform/Json.h"
#include "Platform/StandardFolders.h"
#include "Platform/WallClock.h"
#include "tests/BrellinFuzzmoor/State/RecordSamples.h"
#include "tests/BrellinFuzzmoor/Support/BoardRig.h"
#include "tests/BrellinFuzzmoor/Support/TestPedalKinds.h"
#include "tests/support/DrainedMainExecutor.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace fuzzmoor::test {
namespace {

namespace fs = std::filesystem;

// The mix goes into knobValues[0], the slot that later tests alter or set to NaN, and 0.9 into the
// second knob.
PedalState negate(std::uint8_t n, double mix) {
    return PedalState{.id = sampleId(n),
                      .type = NegatingTestPedal::typeName,
                      .knobValues = {mix, 0.9},
                      .switchValues = {},
                      .sliderValues = {},
                      .selectorValues = {},
                      .advancedValues = {},
                      .bypass = 0.0,
                      .tempoSync = std::nullopt,
                      .resourcePath = std::nullopt};
}

// The board and its one pedal take the same id from n, and the mix is fixed at 0.25, so equal n
// gives equal states.
BoardState boardState(std::uint8_t n) {
    return BoardState{.id = sampleId(n), .label = "Board", .segments = {negate(n, 0.25)}};
}

platform::JsonDate at(double seconds) { return platform::JsonDate(std::chrono::duration<double>(seconds)); }

// n feeds both the version's id and its board. Left at 1 it gives versions that share an id
// whatever their names, so a test that needs several distinct versions must pass a different n for
// each.
BoardVersion version(std::string name, double savedAt, std::uint8_t n = 1) {
    return BoardVersion(sampleId(n), std::move(name), at(savedAt), boardState(n));
}

// Binary mode keeps the bytes as stored, which the comparison with serialised JSON needs. A file
// that cannot be opened reads as an empty string, not as an error.
std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The temporary stream is destroyed at the end of the statement, so the text is flushed and closed
// before a store reads the folder.
void writeText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Hidden files and subfolders are listed too. The set sorts the names, since directory_iterator
// promises no order.
std::set<std::string> filesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Member order matters: the clock must exist before the store built from it, and the subscription,
// declared last, is destroyed first, while the store and the counter its callback touches are
// still alive.
class BoardVersionStoreTest : public testing::Test {
protected:
    // The callback counts calls and ignores the list it is given. Tests that prepare a list with
    // setVersions put the counter back to 0 before the step they measure.
    BoardVersionStoreTest() {
        subscription = store.subscribe([this](const std::vector<BoardVersion>&) { ++notifications; });
    }

    DrainedMainExecutor main;
    ScopedTestPedalRegistrations kinds;
    TempFolder folder;
    // The half second makes the rounding of savedAt visible. The fixture keeps its own shared
    // pointer, so a test can advance the time the store reads.
    std::shared_ptr<platform::FixedWallClock> clock =
        std::make_shared<platform::FixedWallClock>(platform::WallTime{.secondsSince1970 = 1'700'000'000.5});
    BoardVersionStore store{clock};
    int notifications = 0;
    platform::Subscription subscription;
};

// ---- Capture and the in-memory list -----------------------------------------

TEST_F(BoardVersionStoreTest, CapturingTwiceUnderOneNameGivesTwoStampedVersionsAndTwoFiles) {
    BoardRig rig;
    buildBoardSegments({negate(3, 0.4)}, rig.board());

    store.capture(rig.board(), "  Take ");
    // The clock ends in 000.5 at the first capture and 002.7 at the second, which round to 001 and
    // 003. Truncation would give 000 and 002, and rounding halves to even would give 000 for the
    // first.
    clock->advance(2.2);
    store.capture(rig.board(), "  Take ");
    ASSERT_EQ(store.versions().size(), 2u);
    EXPECT_EQ(notifications, 2);
    const BoardVersion& first = store.versions()[0];
    const BoardVersion& second = store.versions()[1];
    EXPECT_NE(first.id(), second.id());
    EXPECT_EQ(first.name(), "  Take ");  // neither trimmed nor made unique
    EXPECT_EQ(second.name(), "  Take ");
    EXPECT_EQ(first.savedAt(), at(1'700'000'001.0));  // halves away from zero
    EXPECT_EQ(second.savedAt(), at(1'700'000'003.0));
    EXPECT_EQ(first.state(), captureState(rig.board()));

    // The id is part of the file name, so equal names do not make the second file overwrite the
    // first.
    store.writeAllToDisk(folder.path());
    EXPECT_EQ(filesIn(folder.path()).size(), 2u);
}

TEST_F(BoardVersionStoreTest, RemoveDropsEveryVersionWithTheIdAndAlwaysNotifies) {
    // The ids are 1, 2, 1: removing id 1 must take out the first and the last entry, not just the
    // first match.
    store.setVersions({version("a", 1, 1), version("b", 2, 2), version("a again", 3, 1)});
    notifications = 0;

    // Removal looks at the id alone. Id 7 matches nothing, so three versions stay, yet subscribers
    // are still called once.
    store.remove(version("whatever", 9, 7));  // not in the list
    EXPECT_EQ(store.versions().size(), 3u);
    EXPECT_EQ(notifications, 1);

    store.remove(version("whatever", 9, 1));
    ASSERT_EQ(store.versions().size(), 1u);
    EXPECT_EQ(store.versions()[0].name(), "b");
    EXPECT_EQ(notifications, 2);

    store.setVersions({version("b", 2, 2)});  // equal list: stored quietly
    EXPECT_EQ(notifications, 2);
}

// ---- File names --------------------------------------------------------------

TEST_F(BoardVersionStoreTest, AVersionsFileIsItsSanitisedNameAndUpperCaseId) {
    struct Case {
        std::string name;
        std::string stem;
    };
    // Names with nothing usable left fall back to "unnamed", the space in "Verse 2" becomes an
    // underscore, and "..v" loses its leading dots. The id after the hyphen still keeps versions
    // with equal stems apart.
    const std::vector<Case> cases{
        {"", "unnamed"}, {"    ", "unnamed"}, {"///", "unnamed"}, {"Verse 2", "Verse_2"}, {"..v", "v"}};
    for (const Case& c : cases) {
        SCOPED_TRACE("name \"" + c.name + "\"");
        const BoardVersion v = version(c.name, 5, 4);
        EXPECT_EQ(BoardVersionStore::fileFor(v, folder.path()),
                  folder / (c.stem + "-" + sampleId(4).toString() + ".json"));
    }
}

TEST_F(BoardVersionStoreTest, ALongNameIsCutOnAScalarBoundaryInTheFileNameOnly) {
    std::string name;
    for (int i = 0; i < 150; ++i)
        name += "\xC3\xA9";  // é, two bytes: 300 in all
    name += "x";
    // The name is 301 bytes long: 150 two-byte characters and the x. The file name keeps 200 of
    // them, which is 100 characters, and the hyphen, id and extension come on top.
    store.setVersions({version(name, 5, 4)});
    store.writeAllToDisk(folder.path());

    const std::string file = *filesIn(folder.path()).begin();
    const std::string stem = file.substr(0, file.size() - std::string("-" + sampleId(4).toString() + ".json").size());
    EXPECT_EQ(stem.size(), 200u);
    EXPECT_EQ(stem, name.substr(0, 200));  // whole scalars only: 100 of them

    // The name returns at its full 301 bytes because it is read from the JSON inside the file, not
    // from the shortened file name.
    BoardVersionStore other;
    other.loadAllFromDisk(folder.path());
    ASSERT_EQ(other.versions().size(), 1u);
    EXPECT_EQ(other.versions()[0].name(), name);
}

// Loading passes over files whose names begin with a dot, so a version written under such a name
// would be missing after the next load.
TEST_F(BoardVersionStoreTest, AVersionWhoseNameStartsWithDotsIsWrittenVisibleAndLoadsAgain) {
    store.setVersions({version("..v", 5, 4)});
    store.writeAllToDisk(folder.path());
    for (const std::string& file : filesIn(folder.path()))
        EXPECT_FALSE(file.starts_with(".")) << file;

    BoardVersionStore other;
    other.loadAllFromDisk(folder.path());
    EXPECT_EQ(other.versions(), store.versions());
}

// ---- Loading -------------------------------------------------------------------

TEST_F(BoardVersionStoreTest, APathThatIsNoFolderEmptiesTheListWithoutAnError) {
    writeText(folder / "plain.json", "{}");
    for (const fs::path& path : {folder / "missing", folder / "plain.json"}) {
        SCOPED_TRACE(path.string());
        // Refilled on each pass, so the empty list afterwards is the work of this load and not of
        // the one before.
        store.setVersions({version("a", 1)});
        EXPECT_NO_THROW(store.loadAllFromDisk(path));
        EXPECT_TRUE(store.versions().empty());
    }
}

TEST_F(BoardVersionStoreTest, AFolderThatCannotBeListedThrowsAndLeavesTheListAlone) {
    // The injected listing function fails whatever the folder's real permissions are, so the
    // result does not depend on the user who runs the test.
    BoardVersionStore failing(clock, {.list = [](const fs::path& path) -> std::vector<fs::path> {
                                   throw fs::filesystem_error("cannot list", path,
                                                              std::make_error_code(std::errc::permission_denied));
                               }});
    failing.setVersions({version("kept", 1)});
    // The listing must succeed before the list is touched. Unlike a missing folder, a failed
    // listing says nothing about what is stored, so clearing here would lose "kept" for no reason.
    EXPECT_THROW(failing.loadAllFromDisk(folder.path()), fs::filesystem_error);
    ASSERT_EQ(failing.versions().size(), 1u);
    EXPECT_EQ(failing.versions()[0].name(), "kept");
}

TEST_F(BoardVersionStoreTest, OnlyVisibleReadableVersionFilesLoadOldestFirst) {
    const BoardVersion newer = version("newer", 2000, 1);
    const BoardVersion older = version("older", 1000, 2);
    // Put in newest first, so the expected order has to come from the dates. The decoys dated 10
    // below would sort ahead of both if they were loaded.
    store.setVersions({newer, older});
    store.writeAllToDisk(folder.path());
    writeText(folder / "notes.txt", platform::serializeJson(version("text", 10, 3).toJson()));
    writeText(folder / ".hidden.json", platform::serializeJson(version("hidden", 10, 5).toJson()));
    // The text breaks off before a value, so parsing fails. That file is skipped and the load goes
    // on.
    writeText(folder / "broken.json", "{\"id\": ");
    // The record itself is valid; only the upper-case extension keeps it out.
    writeText(folder / "upper.JSON", platform::serializeJson(version("upper", 10, 6).toJson()));
    // Opening a FIFO for reading waits for a writer, and none comes here, so the entry's type has
    // to be checked before it is opened, whatever its extension says.
    ASSERT_EQ(::mkfifo((folder / "x.json").c_str(), 0600), 0);  // must not block the load

    BoardVersionStore other;
    other.loadAllFromDisk(folder.path());
    EXPECT_EQ(other.versions(), (std::vector<BoardVersion>{older, newer}));
}

TEST_F(BoardVersionStoreTest, VersionsSavedInTheSameSecondKeepTheListingOrder) {
    const BoardVersion a = version("a", 1000, 1);
    const BoardVersion b = version("b", 1000, 2);
    const BoardVersion c = version("c", 500, 3);
    store.setVersions({a, b, c});
    store.writeAllToDisk(folder.path());
    const fs::path fileA = BoardVersionStore::fileFor(a, folder.path());
    const fs::path fileB = BoardVersionStore::fileFor(b, folder.path());
    const fs::path fileC = BoardVersionStore::fileFor(c, folder.path());

    // Listing B, C, A must give c, b, a, and listing A, B, C must give c, a, b: c moves ahead on
    // its date of 500, while the two dated 1000 stay as listed. This needs a sort by date that is
    // stable.
    for (const auto& listing : {std::vector<fs::path>{fileB, fileC, fileA}, std::vector<fs::path>{fileA, fileB, fileC}}) {
        BoardVersionStore ordered(clock, {.list = [&](const fs::path&) { return listing; }});
        ordered.loadAllFromDisk(folder.path());
        ASSERT_EQ(ordered.versions().size(), 3u);
        EXPECT_EQ(ordered.versions()[0], c);
        EXPECT_EQ(ordered.versions()[1].id(), listing[0] == fileB ? b.id() : a.id());
        EXPECT_EQ(ordered.versions()[2].id(), listing[0] == fileB ? a.id() : b.id());
    }
}

TEST_F(BoardVersionStoreTest, LoadingAnUnchangedFolderAgainNotifiesNobody) {
    store.setVersions({version("a", 1, 1), version("b", 2, 2)});
    store.writeAllToDisk(folder.path());
    // Emptied so that the first load changes the list and counts once. The second load yields an
    // equal list, which is stored without a call.
    store.setVersions({});
    notifications = 0;
    store.loadAllFromDisk(folder.path());
    EXPECT_EQ(notifications, 1);
    store.loadAllFromDisk(folder.path());
    EXPECT_EQ(notifications, 1);
}

TEST_F(BoardVersionStoreTest, MergingKeepsUnwrittenVersionsInDateOrderWithFilesFirstOnATie) {
    const BoardVersion written = version("written", 1000, 1);
    const BoardVersion later = version("later", 3000, 2);
    store.setVersions({written, later});
    store.writeAllToDisk(folder.path());

    // Unwritten: one older than every file, one tied with a file, and an
    // in-memory copy of a written version, which the file replaces.
    const BoardVersion early = version("early", 500, 3);
    const BoardVersion tied = version("tied", 1000, 4);
    // The date of 9000 would put this copy last if memory won. The file with the same id wins
    // instead and brings back the name "written" and the date 1000.
    const BoardVersion stale(written.id(), "stale name", at(9000), boardState(1));
    store.setVersions({tied, stale, early});
    store.mergeFromDisk(folder.path());
    EXPECT_EQ(store.versions(), (std::vector<BoardVersion>{early, written, tied, later}));

    // No folder yet: nothing is read and nothing lost.
    store.mergeFromDisk(folder / "missing");
    // For the same path loadAllFromDisk would have emptied the list.
    EXPECT_EQ(store.versions().size(), 4u);
}

TEST_F(BoardVersionStoreTest, MergingFromAPlainFileOrAnUnlistableFolderThrowsAndChangesNothing) {
    writeText(folder / "plain", "x");
    store.setVersions({version("kept", 1)});
    notifications = 0;
    // Merging reports a plain file as an error, where loadAllFromDisk treats it like an empty
    // folder.
    EXPECT_THROW(store.mergeFromDisk(folder / "plain"), fs::filesystem_error);

    BoardVersionStore failing(clock, {.list = [](const fs::path& path) -> std::vector<fs::path> {
                                   throw fs::filesystem_error("cannot list", path,
                                                              std::make_error_code(std::errc::permission_denied));
                               }});
    failing.setVersions({version("kept", 1)});
    EXPECT_THROW(failing.mergeFromDisk(folder.path()), fs::filesystem_error);

    EXPECT_EQ(store.versions(), (std::vector<BoardVersion>{version("kept", 1)}));
    EXPECT_EQ(failing.versions(), (std::vector<BoardVersion>{version("kept", 1)}));
    // The counter hears from store alone, as nothing subscribes to failing.
    EXPECT_EQ(notifications, 0);
}

// ---- Writing and deleting ------------------------------------------------------

TEST_F(BoardVersionStoreTest, WritingAllStopsAtTheFirstFailureAndKeepsFilesOfRemovedVersions) {
    const BoardVersion gone = version("gone", 1, 9);
    // Written once and then dropped from the list: writing all versions adds or replaces files but
    // does not delete those of versions no longer listed.
    store.setVersions({gone});
    store.writeAllToDisk(folder.path());

    const BoardVersion first = version("first", 1, 1), second = version("second", 2, 2), third = version("third", 3, 3);
    store.setVersions({first, second, third});
    // A directory with something in it stands where the second version's file belongs, so that
    // file cannot be put in place.
    fs::create_directories(BoardVersionStore::fileFor(second, folder.path()) / "occupied");
    EXPECT_THROW(store.writeAllToDisk(folder.path()), platform::AtomicFileError);

    // Files are written in list order without rollback: the first is already there when the second
    // fails, and the third is not reached.
    EXPECT_TRUE(fs::is_regular_file(BoardVersionStore::fileFor(first, folder.path())));
    EXPECT_FALSE(fs::exists(BoardVersionStore::fileFor(third, folder.path())));
    EXPECT_TRUE(fs::is_regular_file(BoardVersionStore::fileFor(gone, folder.path())));
}

TEST_F(BoardVersionStoreTest, WritingCreatesTheFolderAndAFailedWriteKeepsTheEarlierFile) {
    const fs::path nested = folder / "a" / "b";
    const BoardVersion v = version("v", 1);
    store.writeToDisk(v, nested);
    const std::string written = readAll(BoardVersionStore::fileFor(v, nested));
    EXPECT_EQ(written, platform::serializeJson(v.toJson()));

    writeText(folder / "file", "x");
    // The parent is a regular file, so the folder cannot be created, and the filesystem's own
    // error comes through.
    EXPECT_THROW(store.writeToDisk(v, folder / "file" / "sub"), fs::filesystem_error);

    BoardState unencodable = boardState(1);
    // JSON has no form for NaN, so this state cannot be serialised. Id and name are unchanged, so
    // the target is the file written above, whose bytes must survive.
    std::get<PedalState>(unencodable.segments[0]).knobValues[0] = std::nan("");
    EXPECT_THROW(store.writeToDisk(BoardVersion(v.id(), v.name(), v.savedAt(), unencodable), nested),
                 platform::JsonError);
    EXPECT_EQ(readAll(BoardVersionStore::fileFor(v, nested)), written);
}

TEST_F(BoardVersionStoreTest, DeletingIgnoresOnlyAMissingFile) {
    const BoardVersion v = version("v", 1);
    EXPECT_NO_THROW(store.deleteFromDisk(v, folder.path()));  // never written

    store.writeToDisk(v, folder.path());
    store.deleteFromDisk(v, folder.path());
    EXPECT_FALSE(fs::exists(BoardVersionStore::fileFor(v, folder.path())));

    // An empty directory could be removed much like a file. The child inside makes removal fail,
    // and that failure must reach the caller.
    fs::create_directories(BoardVersionStore::fileFor(v, folder.path()) / "inside");
    EXPECT_THROW(store.deleteFromDisk(v, folder.path()), fs::filesystem_error);
}

TEST_F(BoardVersionStoreTest, TheDefaultFolderIsUnderTheDataFolderAndIsNotCreated) {
    // Only XDG_DATA_HOME gets an answer, so the machine's own environment has no part in the
    // result.
    const platform::StandardFolders folders([&](std::string_view name) -> std::optional<std::string> {
        if (name == "XDG_DATA_HOME")
            return (folder / "data").string();
        return std::nullopt;
    });
    const fs::path expected = folder / "data" / "BrellinFuzzmoor" / "FuzzmoorVersions";
    EXPECT_EQ(BoardVersionStore::defaultDirectory(folders), expected);
    EXPECT_FALSE(fs::exists(folder / "data"));
}

// ---- A board played again -------------------------------------------------------

double input(std::int64_t n) {
    // The value depends on the frame number alone, so both rigs receive the same signal, with a
    // peak of at most 0.6.
    const double t = static_cast<double>(n) / BoardRig::sampleRate;
    return 0.4 * std::sin(2.0 * std::numbers::pi * 220.0 * t) + 0.2 * std::sin(2.0 * std::numbers::pi * 1330.0 * t);
}

TEST_F(BoardVersionStoreTest, ABoardRebuiltFromAVersionReadBackPlaysAsItDidWhenCaptured) {
    const std::vector<BoardSegmentState> original{negate(1, 0.6), negate(2, 0.3)};
    // This rig is left as built and supplies the sound that the rebuilt board must match.
    BoardRig reference;
    buildBoardSegments(original, reference.board());

    BoardRig live;
    buildBoardSegments(original, live.board());
    store.capture(live.board(), "A");
    std::vector<BoardSegmentState> changed = original;
    std::get<PedalState>(changed[0]).knobValues[0] = 0.1;
    applySegmentStatesInPlace(changed, live.board());
    // Guards the test's worth: had the first mix not moved from 0.6 to 0.1, the live board would
    // match the reference without any rebuild.
    ASSERT_NE(captureState(live.board()), store.versions()[0].state());

    store.writeAllToDisk(folder.path());
    // A fresh store, so the state used below has been through the file and is not the captured
    // object in memory.
    BoardVersionStore loaded;
    loaded.loadAllFromDisk(folder.path());
    ASSERT_EQ(loaded.versions().size(), 1u);
    // Refers into the loaded store's list, so that store must stay alive and unchanged until the
    // rebuild is over.
    const BoardState& state = loaded.versions()[0].state();
    live.rebuild([&](PedalBoard& board) { buildBoardSegments(state.segments, board); });

    constexpr int blocks = 12;
    reference.setInput(input);
    live.setInput(input);
    const auto expected = reference.renderGuarded(blocks);
    const auto heard = live.renderGuarded(blocks);
    for (std::size_t side = 0; side < expected.size(); ++side) {
        // Two silent outputs would agree frame for frame, so the squares are summed to show that
        // there was something to compare.
        double energy = 0.0;
        for (std::size_t n = 0; n < expected[side].size(); ++n) {
            // Exact equality without a tolerance: the values read back must be the very doubles
            // that were captured. The first differing frame ends the test.
            ASSERT_EQ(heard[side][n], expected[side][n]) << "output " << side << ", frame " << n;
            energy += static_cast<double>(expected[side][n]) * expected[side][n];
        }
        EXPECT_GT(energy, 1e-3) << "output " << side << " is all but silent";
    }
}

}  // namespace
}  // namespace fuzzmoor::test
