// The library's bootstrap on the drained main executor, a library folder and
// a configuration folder of the test's own: when the seed version installs the
// starter rigs, an installation that fails half way, a preferences file that
// cannot be read, and the player's restore.
#include "RigLibraryFixtures.h"

#include "BrellinFuzzmoor/AppIdentity.h"
#include "BrellinFuzzmoor/RigLibrary/Factory/FactoryRigLibrary.h"
#include "BrellinFuzzmoor/RigLibrary/RigLibraryBootstrap.h"
#include "Platform/Json.h"
#include "Platform/JsonError.h"
#include "Platform/Preferences.h"
#include "tests/support/FileBytes.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fuzzmoor::test {
namespace {

namespace Bootstrap = RigLibraryBootstrap;

/// Where the preferences live, under a configuration folder of the test's own.
class ConfigurationFolder {
public:
    // The tests open their Preferences on this path too, so the bootstrap and seedVersion() look
    // at the same file.
    std::filesystem::path file() const { return platform::Preferences::fileIn(_folder.path(), applicationFolderName); }
    // Opens a second Preferences on the file instead of asking the one handed to the bootstrap, so
    // a version counts here once it has reached the disk. nullopt means that the file holds no
    // version.
    std::optional<std::int64_t> seedVersion() const { return platform::Preferences(file()).integer(factorySeedVersionKey); }

private:
    // Removed with this object, so one ConfigurationFolder must outlive each store and Preferences
    // that stands for a start of the same installation.
    TempFolder _folder;
};

/// Runs the bootstrap until its completion; false when it never came.
bool bootstrapped(RigLibraryStore& store, platform::Preferences& preferences, DrainedMainExecutor& main) {
    // Read after settle has returned, so a completion that arrives through the main executor is
    // counted as well as one called at once.
    bool done = false;
    Bootstrap::bootstrap(store, preferences, [&] { done = true; });
    settle(store, main);
    return done;
}

/// The library's files by name, with their bytes.
std::map<std::string, std::string> filesIn(const std::filesystem::path& folder) {
    // Keyed by name, so two snapshots of a folder can be compared file by file whatever order the
    // listing had.
    std::map<std::string, std::string> files;
    for (const std::string& name : folderNames(folder)) files[name] = readFileBytes(folder / name);
    return files;
}

/// A starter rig the player saved after changing one value: the same id and name.
RigEntry editedStarterRig(std::size_t index) {
    // The index is not checked and must lie below the number of starter rigs; the tests use 11,
    // and the library holds 18.
    const FactoryRig& rig = FactoryRigLibrary::all()[index];
    FuzzmoorState state = smallRig(77.0);
    return RigEntry(rig.id, rig.name, dateAt(1700000000.0), state, 0);
}

// Each case begins with an empty library folder, so the number of entries afterwards tells
// directly whether the starter rigs were installed. The third case shows that the recorded version
// decides and not the contents of the folder: with 4 stored, an empty library stays empty.
TEST(RigLibraryBootstrapTest, TheSeedVersionDecidesWhetherTheStarterRigsAreInstalled) {
    const struct {
        const char* what;
        std::optional<std::int64_t> before;
        bool installs;
        // The version expected on disk afterwards. An install raises an absent version or 3 to 4,
        // while a later version such as 7 must not be lowered.
        std::int64_t after;
    } cases[] = {
        {"absent: a first start", std::nullopt, true, 4},
        {"an older seed", 3, true, 4},
        {"the current seed, though the library holds no starter rig", 4, false, 4},
        {"a later seed", 7, false, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StoreFixture fixture;
        const ConfigurationFolder configuration;
        platform::Preferences preferences(configuration.file());
        // The absent case writes nothing at all, because a stored value, even 0, would be a
        // different case from a missing key.
        if (c.before) preferences.setInteger(factorySeedVersionKey, *c.before);
        LogCapture log;
        ASSERT_TRUE(bootstrapped(*fixture.store, preferences, fixture.main));

        EXPECT_TRUE(fixture.store->isLoaded());
        const std::size_t expected = c.installs ? FactoryRigLibrary::all().size() : 0;
        ASSERT_EQ(fixture.store->entries().size(), expected);
        // Together with the loop below this pins the folder down: as many files as entries, and
        // each entry's own file among them.
        EXPECT_EQ(folderNames(fixture.folder()).size(), expected);
        for (const RigEntry& entry : fixture.store->entries())
            EXPECT_TRUE(std::filesystem::is_regular_file(fixture.folder() / RigLibraryStore::fileName(entry)));
        EXPECT_EQ(configuration.seedVersion(), c.after);
        EXPECT_TRUE(log.lines().empty()) << testing::PrintToString(log.lines());
    }
}

// The first store stops half way and leaves the seed unrecorded; a second store on the same folder
// then plays the next start. What the first one saved has to survive the second unchanged.
TEST(RigLibraryBootstrapTest, AnInstallationFailingOnItsFifthSaveKeepsFourAndTheNextStartAddsTheRest) {
    StoreFixture fixture;
    const ConfigurationFolder configuration;
    {
        RigLibraryStoreOptions options = fixture.options();
        // The encoder is a const call operator held in a copyable function object. The shared
        // pointer lets it count, and copies of it go on with the same count.
        auto saves = std::make_shared<int>(0);
        options.encoder = [saves](const RigEntry& entry) {
            // Calls 1 to 4 encode normally and call 5 throws. A sixth call would succeed again, so
            // finding exactly four entries shows that the installation ended at the error instead
            // of skipping one rig.
            if (++*saves == 5) throw platform::JsonError(platform::JsonError::Kind::notFinite, "state.bpm", "NaN");
            return platform::serializeJson(entry.toJson());
        };
        RigLibraryStore failing(fixture.folder(), false, options);
        platform::Preferences preferences(configuration.file());
        LogCapture log;
        ASSERT_TRUE(bootstrapped(failing, preferences, fixture.main));
        // Built from the same arguments as the error thrown in the encoder, so the log line can be
        // compared whole without spelling out the exception's wording here.
        const std::string error = platform::JsonError(platform::JsonError::Kind::notFinite, "state.bpm", "NaN").what();
        EXPECT_EQ(log.lines(),
                  std::vector<std::string>{"[RigLibraryBootstrap] installing factory rigs failed: " + error});
        EXPECT_EQ(failing.entries().size(), 4u);
    }
    EXPECT_EQ(configuration.seedVersion(), std::nullopt) << "unchanged, so the next start tries again";
    // Taken before the second store opens the folder; the loop at the end compares these bytes
    // with what that store leaves.
    const auto firstFour = filesIn(fixture.folder());
    ASSERT_EQ(firstFour.size(), 4u);

    // This store knows of the earlier failure only through the four files and the missing seed
    // version.
    auto next = std::make_unique<RigLibraryStore>(fixture.folder(), false, fixture.options());
    platform::Preferences preferences(configuration.file());
    ASSERT_TRUE(bootstrapped(*next, preferences, fixture.main));
    // Four rigs read from the folder and fourteen installed now.
    EXPECT_EQ(next->entries().size(), 18u);
    EXPECT_EQ(configuration.seedVersion(), 4);
    const auto all = filesIn(fixture.folder());
    EXPECT_EQ(all.size(), 18u);
    // at() throws for a missing name, so a file that was renamed or removed fails the test as
    // surely as one with other bytes.
    for (const auto& [name, bytes] : firstFour) EXPECT_EQ(all.at(name), bytes) << name << " was saved again";
}

// Without a readable version the bootstrap behaves as on a first start, although the library
// already holds a starter rig that the player has changed. Adding by id, and not by overwriting,
// is what keeps that change.
TEST(RigLibraryBootstrapTest, AfterAnUnreadablePreferencesFileTheSeedingAddsOnlyWhatIsMissing) {
    StoreFixture fixture;
    const ConfigurationFolder configuration;
    const RigEntry edited = editedStarterRig(11);
    fixture.putFile(edited);
    const std::string editedBytes = readFileBytes(fixture.folder() / RigLibraryStore::fileName(edited));
    // An ofstream does not create missing folders, so the parent has to exist before the broken
    // file is written.
    std::filesystem::create_directories(configuration.file().parent_path());
    // The closing brace is missing, so the text is not valid JSON. The 4 in it matters: if it were
    // read all the same, it would be the current seed and no starter rig would be installed.
    std::ofstream(configuration.file(), std::ios::binary) << "{\"org.fuzzmoor.builder.factorySeedVersion\": 4";

    LogCapture log;
    platform::Preferences preferences(configuration.file());  // sets the file aside: the version reads absent
    ASSERT_TRUE(bootstrapped(*fixture.store, preferences, fixture.main));
    // The edited rig and the seventeen that were missing.
    EXPECT_EQ(fixture.store->entries().size(), 18u);
    EXPECT_EQ(readFileBytes(fixture.folder() / RigLibraryStore::fileName(edited)), editedBytes)
        << "the player's edit of a starter rig stays";
    EXPECT_EQ(folderNames(fixture.folder()).size(), 18u);
    EXPECT_EQ(configuration.seedVersion(), 4);
    EXPECT_EQ(folderNames(configuration.file().parent_path()).size(), 2u) << "the unreadable file is kept aside";
}

// No entry can be loaded from the damaged file, yet its starter rig must not be installed beside
// it. The player's file would otherwise be joined by a second one for the same id.
TEST(RigLibraryBootstrapTest, AStarterRigsFileThatDoesNotReadIsReportedAndLeftAsItIs) {
    StoreFixture fixture;
    const ConfigurationFolder configuration;
    // The player's copy of a starter rig, renamed and then cut short.
    const std::string name = "My Dub-" + FactoryRigLibrary::all()[11].id.toString() + ".json";
    const std::string partial = platform::serializeJson(editedStarterRig(11).toJson()).substr(0, 200);
    std::filesystem::create_directories(fixture.folder());
    std::ofstream(fixture.folder() / name, std::ios::binary) << partial;

    LogCapture log;
    platform::Preferences preferences(configuration.file());
    ASSERT_TRUE(bootstrapped(*fixture.store, preferences, fixture.main));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.lines()[0].starts_with("[RigLibraryStore] skipped " + name + ": ")) << log.lines()[0];
    EXPECT_EQ(readFileBytes(fixture.folder() / name), partial) << "neither replaced nor removed";
    // Seventeen entries against eighteen files: the difference is the damaged file, whose rig was
    // not installed again.
    EXPECT_EQ(fixture.store->entries().size(), 17u);
    EXPECT_EQ(folderNames(fixture.folder()).size(), 18u);
    // Recorded although one starter rig is missing, so a later start with this version does not
    // try to install it again.
    EXPECT_EQ(configuration.seedVersion(), 4);
}

// Restoring replaces by id. The edited starter rig therefore goes back to its built-in state,
// while a rig with an id of its own stays, even if it bears a starter's name.
TEST(RigLibraryBootstrapTest, RestoringPutsTheBuiltInRigsBackOverThePlayersAndRecordsTheSeed) {
    StoreFixture fixture;
    const ConfigurationFolder configuration;
    const RigEntry edited = editedStarterRig(11);
    const RigEntry own(platform::Uuid::random(), "Dub Delay Throw", dateAt(1700000000.0), smallRig(81.0), 1);
    fixture.putFile(edited);
    fixture.putFile(own);
    const std::string ownBytes = readFileBytes(fixture.folder() / RigLibraryStore::fileName(own));
    // Started after both files were put in the folder, so the restore meets the player's rigs as
    // loaded entries.
    auto store = fixture.startedStore();
    platform::Preferences preferences(configuration.file());

    // A restore that cannot save leaves the seed as it was.
    {
        RigLibraryStoreOptions options = fixture.options();
        options.encoder = [](const RigEntry&) -> std::string {
            throw platform::JsonError(platform::JsonError::Kind::notFinite, "state", "NaN");
        };
        RigLibraryStore refusing(fixture.folder(), false, options);
        LogCapture log;
        EXPECT_EQ(Bootstrap::restoreStarterRigs(refusing, preferences), std::nullopt);
        // One line for the attempt as a whole, not one for each rig that could not be saved.
        EXPECT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(configuration.seedVersion(), std::nullopt);
    }

    // The count includes the starter rig that took the place of the player's edit.
    EXPECT_EQ(Bootstrap::restoreStarterRigs(*store, preferences), 18);
    settle(*store, fixture.main);
    EXPECT_EQ(configuration.seedVersion(), 4);
    // Eighteen starter rigs and the player's own. Twenty would mean that the edited rig was kept
    // beside the built-in one.
    EXPECT_EQ(store->entries().size(), 19u);
    // The two iterators come from separate calls, so this relies on entries() giving access to one
    // and the same container.
    const auto restored = std::find_if(store->entries().begin(), store->entries().end(),
                                       [&](const RigEntry& e) { return e.id() == edited.id(); });
    ASSERT_NE(restored, store->entries().end());
    EXPECT_NE(restored->state(), edited.state()) << "the built-in rig is back";
    // Checked fatally because the next line indexes the first board.
    ASSERT_EQ(restored->state().boards.size(), 1u);
    EXPECT_EQ(restored->state().boards[0].pedals().size(), 3u);
    EXPECT_EQ(readFileBytes(fixture.folder() / RigLibraryStore::fileName(own)), ownBytes)
        << "a rig of the player's own under a starter's name is never touched";
}

}  // namespace
}  // namespace fuzzmoor::test
