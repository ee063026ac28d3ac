// The library's bootstrap in the application delegate, on the stepping
// device: the starter rigs arrive beside the player's rigs and never over
// them, whatever the seed version says; the player's restore puts them back;
// the live rig plays on while they are built; and a quit right after keeps
// every rig saved.
#include "tests/FuzzmoorBuilder/AppRig.h"
#include "tests/FuzzmoorBuilder/ToneChecks.h"

#include "BrellinFuzzmoor/AppIdentity.h"
#include "BrellinFuzzmoor/RigLibrary/Factory/FactoryRigLibrary.h"
#include "BrellinFuzzmoor/RigLibrary/RigLibraryBootstrap.h"
#include "BrellinFuzzmoor/RigLibrary/RigLibraryStore.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "Platform/Json.h"
#include "Platform/Preferences.h"
#include "Platform/StandardFolders.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <numeric>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace fuzzmoor::test {
namespace {

namespace fs = std::filesystem;

/// A data and a configuration folder of the test's own, as the delegate's folders.
class AppFolders {
public:
    // Answers the lookup of environment variables from this test's folders and reports every other
    // name as unset, so the user's own settings stay out. The lambda holds copies of both paths
    // and does not refer back to this object.
    std::shared_ptr<const platform::StandardFolders> folders() const {
        return std::make_shared<const platform::StandardFolders>(
            [data = _root / "data", config = _root / "config"](std::string_view name) -> std::optional<std::string> {
                if (name == "XDG_DATA_HOME") return data.string();
                if (name == "XDG_CONFIG_HOME") return config.string();
                return std::nullopt;
            });
    }
    // Has to match the folder the delegate derives from XDG_DATA_HOME, since the tests write and
    // read the rig files here directly.
    fs::path library() const { return _root / "data" / "BrellinFuzzmoor" / "Rigs"; }
    fs::path preferences() const { return platform::Preferences::fileIn(_root / "config", applicationFolderName); }

    // Writes an entry under the store's own file name and in its JSON form, as a save would leave
    // it. The tests call it before making the delegate, so the launch finds the file.
    void put(const RigEntry& entry) const {
        fs::create_directories(library());
        std::ofstream(library() / RigLibraryStore::fileName(entry), std::ios::binary)
            << platform::serializeJson(entry.toJson());
    }
    // File names with their bytes, for comparing the folder before and after a run. A folder not
    // yet created gives an empty map, where the iterator would throw.
    std::map<std::string, std::string> files() const {
        std::map<std::string, std::string> bytes;
        if (fs::is_directory(library()))
            for (const auto& item : fs::directory_iterator(library()))
                bytes[item.path().filename().string()] = readFileBytes(item.path());
        return bytes;
    }

private:
    TempFolder _root;
};

// Built on first use and then shared, so tests must copy an entry's state before changing it.
const std::vector<RigEntry>& starterRigs() {
    static const std::vector<RigEntry> entries = [] {
        DrainedMainExecutor main;
        return FactoryRigLibrary::makeEntries();
    }();
    return entries;
}

/// Starter rig 12 as the player saved it after raising its delay's Decay Time to 9 s.
RigEntry dubDelayRaised() {
    const RigEntry& builtIn = starterRigs()[11];
    FuzzmoorState state = builtIn.state();
    PedalState& delay = std::get<PedalState>(state.boards[0].segments[1]);
    EXPECT_EQ(delay.type, "Feedback Delay");
    delay.knobValues.at(1) = 9.0;
    // Keeps the starter's id, which is what makes this an edited starter rig and not a further rig
    // of the player's.
    return RigEntry(builtIn.id(), builtIn.name(), builtIn.savedAt(), state, 3);
}

const std::string readyPrefix = "[FuzzmoorBuilder] rig library ready: ";

/// Finishes the launch and runs the main thread until the library says it is
/// ready; its line, or none when that never came.
std::optional<std::string> launchUntilReady(AppRig& rig) {
    rig.delegate->finishLaunching();
    for (int round = 0; round < 100; ++round) {
        rig.delegate->library().flushPendingWrites();
        rig.main.pump();
        for (const std::string& line : rig.log.lines())
            if (line.starts_with(readyPrefix)) return line;
    }
    return std::nullopt;
}

TEST(StarterRigLibraryTest, TheStartersArriveBesideThePlayersRigsAndNeverOverThem) {
    // Shares a starter's name and content but has a random id, so a library that told rigs apart
    // by name would lose one of them.
    const RigEntry own(platform::Uuid::random(), "Dub Delay Throw", platform::JsonDate(std::chrono::duration<double>(1.7e9)),
                       starterRigs()[0].state(), 0);
    const RigEntry raised = dubDelayRaised();
    struct Case {
        const char* what;
        std::vector<RigEntry> before;
        // None means the preference is not written at all, as on a first launch.
        std::optional<std::int64_t> seed;
        // Rigs expected at the end: 1 + 18 = 19 for the player's own rig, 1 + 17 = 18 for the
        // edited starter, which already fills one of the eighteen places, and 18 - 2 = 16 after
        // the deletions.
        std::size_t after;
    };
    // Leaves out the first two starters, the pair the deletion check below looks for.
    std::vector<RigEntry> sixteen(starterRigs().begin() + 2, starterRigs().end());
    const std::vector<Case> cases = {
        {"a rig of the player's own under a starter's name: the eighteen join it", {own}, std::nullopt, 19},
        {"an edited starter rig, the seed lost: only the other seventeen are added", {raised}, std::nullopt, 18},
        {"an edited starter rig, an older seed: the automatic path never replaces", {raised}, 3, 18},
        {"the eighteen, two deleted by the player, the current seed: nothing added", sixteen, 4, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const AppFolders folders;
        for (const RigEntry& entry : c.before) folders.put(entry);
        // Set before the delegate is made, so the launch already sees this seed version.
        if (c.seed) platform::Preferences(folders.preferences()).setInteger(factorySeedVersionKey, *c.seed);
        const auto before = folders.files();

        AppRig rig;
        rig.makeDelegate({.folders = folders.folders()});
        const auto ready = launchUntilReady(rig);
        ASSERT_TRUE(ready.has_value()) << testing::PrintToString(rig.log.lines());
        EXPECT_EQ(*ready, readyPrefix + std::to_string(c.after) + " rigs");
        // A quit right away still writes every rig saved before it.
        rig.delegate->terminate();

        const auto after = folders.files();
        EXPECT_EQ(after.size(), c.after);
        // Only files that were there before are compared, byte for byte; the added starters are
        // covered by the count and the lookup by id.
        for (const auto& [name, bytes] : before) {
            ASSERT_TRUE(after.contains(name)) << name;
            EXPECT_EQ(after.at(name), bytes) << name << " was rewritten";
        }
        for (const RigEntry& starter : starterRigs()) {
            // Only the case with the current seed has deleted rigs. With no seed the comparison
            // with 4 is false, so all eighteen starters are expected.
            const bool deleted = c.seed == 4 && (starter.id() == starterRigs()[0].id() || starter.id() == starterRigs()[1].id());
            // Looks the file up by id, so the player's rig of the same name cannot pass for the
            // starter.
            EXPECT_EQ(RigLibraryStore::fileURL(*makeLocalRigFiles(), starter.id(), folders.library()).has_value(), !deleted)
                << starter.name();
        }
        // Every case ends at seed 4, whether it began with none, with 3 or with 4.
        EXPECT_EQ(platform::Preferences(folders.preferences()).integer(factorySeedVersionKey), 4);
    }
}

TEST(StarterRigLibraryTest, RestoringReplacesTheEditedStarterRigAndRecordsTheSeed) {
    const AppFolders folders;
    const RigEntry raised = dubDelayRaised();
    folders.put(raised);
    AppRig rig;
    AppDelegate& delegate = rig.makeDelegate({.folders = folders.folders()});
    ASSERT_TRUE(launchUntilReady(rig).has_value());
    // The automatic path has added the other 17 beside the edited one. The restore then reports 18
    // rigs, as it also puts back the one that was edited.
    ASSERT_EQ(delegate.library().entries().size(), 18u);

    EXPECT_EQ(RigLibraryBootstrap::restoreStarterRigs(delegate.library(), delegate.preferences()), 18);
    // Quitting comes before the file is read below, so the restored rigs are on disk by then.
    delegate.terminate();
    const auto restored = std::find_if(delegate.library().entries().begin(), delegate.library().entries().end(),
                                       [&](const RigEntry& e) { return e.id() == raised.id(); });
    ASSERT_NE(restored, delegate.library().entries().end());
    const PedalState& delay = std::get<PedalState>(restored->state().boards[0].segments[1]);
    EXPECT_EQ(delay.knobValues.at(1), 6.0) << "the built-in Decay Time is back";
    const auto file = RigLibraryStore::fileURL(*makeLocalRigFiles(), raised.id(), folders.library());
    ASSERT_TRUE(file.has_value());
    // Shows that the restore reached the file too and not just the entries in memory.
    EXPECT_NE(readFileBytes(*file), platform::serializeJson(raised.toJson()));
    EXPECT_EQ(platform::Preferences(folders.preferences()).integer(factorySeedVersionKey), 4);
}

TEST(StarterRigLibraryTest, TheLiveRigPlaysOnWhileTheStarterRigsAreBuilt) {
    const AppFolders folders;
    AppRig rig;
    AppDelegate& delegate = rig.makeDelegate({.folders = folders.folders()});
    ASSERT_TRUE(delegate.start());
    // Taken before the launch is finished and the starters are installed, as the reference for the
    // comparison at the end.
    const FuzzmoorState live = delegate.fuzzmoor()->captureState();

    // The device's own thread plays the tone through the seed board all along.
    constexpr std::uint32_t frames = 512;
    const std::vector<float> tone = guitarTone(frames * 94);  // 94 blocks hold whole periods of 110 Hz
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    // Plain vectors, not atomics: the device thread alone fills them, and this thread reads them
    // only after the join.
    std::vector<double> levels;
    std::vector<bool> finite;
    std::thread device([&] {
        AllocationGuard guard;
        const AllocationGuard::Pause stepping;
        for (std::size_t b = 0; !stop.load(); ++b) {
            // The tone repeats: block 94 starts again at sample 0, so the input never runs out
            // however long the launch takes.
            const auto out = rig.step(frames, std::span<const float>(tone).subspan((b % 94) * frames, frames));
            // The block's RMS level on the first output channel.
            levels.push_back(std::sqrt(std::inner_product(out[0].begin(), out[0].end(), out[0].begin(), 0.0) / frames));
            finite.push_back(allFinite(out[0]) && allFinite(out[1]));
            blocks.fetch_add(1);
        }
    });
    const auto ready = launchUntilReady(rig);
    // Blocks rendered after the installation too, however the threads ran.
    const int afterInstall = blocks.load() + 20;
    // Keeps a stalled device thread from hanging the test; the loop then ends and the checks below
    // decide.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (blocks.load() < afterInstall && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    // The thread is joined before the next assertion: a failed one returns from the test, and
    // destroying a thread that is still joinable ends the whole process.
    stop.store(true);
    device.join();

    ASSERT_TRUE(ready.has_value());
    EXPECT_EQ(*ready, readyPrefix + "18 rigs");
    // The level check skips the first 20 blocks, so 40 leave at least 20 to judge.
    ASSERT_GE(levels.size(), 40u);
    for (std::size_t b = 0; b < levels.size(); ++b) {
        EXPECT_TRUE(finite[b]) << "block " << b;
        // The first 20 blocks, 10,240 frames, may still be quiet as the sound builds up; they only
        // have to be finite.
        if (b >= 20) {
            EXPECT_GT(levels[b], 0.01) << "block " << b << " fell silent";
        }
    }
    EXPECT_EQ(delegate.fuzzmoor()->captureState(), live) << "the installation never touches the live rig";
    delegate.terminate();
}

}  // namespace
}  // namespace fuzzmoor::test
