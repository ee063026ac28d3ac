// A live rig through the library, the autosave or a board version and back
// into a session: it must sound the same, sample for sample, and no render
// may allocate.
#include "RigLibraryFixtures.h"

#include "BrellinFuzzmoor/Board/InputSource.h"
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/RigLibrary/BoardVersionStore.h"
#include "BrellinFuzzmoor/RigLibrary/FuzzmoorDocument.h"
#include "BrellinFuzzmoor/RigLibrary/RigEntry.h"
#include "BrellinFuzzmoor/RigLibrary/RigLibraryStore.h"
#include "BrellinFuzzmoor/RigLibrary/RigStore.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinFuzzmoor/State/BoardCapture.h"
#include "BrellinFuzzmoor/State/FormatVersion.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "Platform/JsonReader.h"
#include "Platform/WallClock.h"
#include "tests/BrellinFuzzmoor/Support/AutosaveDataFolder.h"
#include "tests/BrellinFuzzmoor/Support/MIDIMapFixtures.h"
#include "tests/BrellinFuzzmoor/Support/SessionRig.h"
#include "tests/BrellinFuzzmoor/Support/TestPedalKinds.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

namespace fuzzmoor::test {
namespace {

PedalState controls(double drive, double tone, double mix, double level) {
    PedalState record = pedalRecord(ControlsTestPedal::typeName);
    // The values go by position: drive, tone, mix, level.
    record.knobValues = {drive, tone, mix, level};
    return record;
}

// Two boards of the deterministic kinds, every knob away from its default.
FuzzmoorState twoBoardRig() {
    // Board ids are random, so two calls give rigs with equal knobs and different ids. A test that
    // refers to a board by id must keep the record it built from.
    FuzzmoorState rig;
    rig.version = presetFormatVersion;
    rig.boards = {
        BoardState{.id = platform::Uuid::random(),
                   .label = "Drive",
                   .segments = {controls(0.6, 0.3, 0.8, 0.7), pedalRecord(NegatingTestPedal::typeName)}},
        BoardState{.id = platform::Uuid::random(),
                   .label = "Level",
                   .segments = {controls(1.7, 0.9, 0.5, 1.2), controls(0.4, 0.1, 1.0, 0.9)}},
    };
    return rig;
}

// Depends on the sample number alone, so a second session can be fed exactly the same input. The
// two sines together stay within 0.75 of zero.
double signal(std::int64_t n) { return 0.5 * std::sin(0.013 * double(n)) + 0.25 * std::sin(0.0021 * double(n)); }

// Guards the comparisons of renders, since two silent ones would also be equal. The assertion
// leaves this helper but does not stop the test that called it.
void expectAudible(const std::vector<std::vector<float>>& played) {
    double peak = 0.0;
    for (const float sample : played.at(0)) peak = std::max(peak, std::abs(double(sample)));
    ASSERT_GT(peak, 0.05) << "the rig played silence";
}

TEST(RigLibrarySessionTest, ARigSurvivesTheLibrary) {
    constexpr int blocks = 20;
    TempFolder folder;
    const std::filesystem::path library = folder / "Rigs";
    const platform::Uuid id = platform::Uuid::random();
    std::vector<std::vector<float>> played;
    std::optional<RigEntry> saved;
    {
        // The first session and its store end with this scope, so the second pair can know the rig
        // from the folder alone.
        SessionRig rig({}, InputSource::liveInput(0));
        const FuzzmoorState record = twoBoardRig();
        rig.fuzzmoor->buildRig(record);
        rig.start();
        rig.setInput(signal);
        played = rig.renderGuarded(blocks);

        const platform::FixedWallClock clock(platform::WallTime{.secondsSince1970 = 1750000000.5});
        const RigEntry entry = rig.fuzzmoor->captureEntry("Live", id, clock);
        EXPECT_EQ(entry.id(), id);
        EXPECT_EQ(entry.name(), "Live");
        // The clock's half second is rounded up: 1750000000.5 is saved as 1750000001.
        EXPECT_EQ(entry.savedAt().time_since_epoch().count(), 1750000001.0);
        EXPECT_EQ(entry.sortIndex(), std::nullopt);
        EXPECT_EQ(entry.state(), rig.fuzzmoor->captureState());

        RigLibraryStore store(library, false);
        store.start();
        settle(store, rig.main());
        store.save(entry);
        // The entry must be on disk before the scope ends and the second store reads the folder.
        store.flushPendingWrites();
        ASSERT_EQ(store.entries().size(), 1u);
        // Taken from the store's list and not from `entry`, so the reload is compared with what
        // the store held after saving.
        saved = store.entries().front();
    }
    expectAudible(played);

    SessionRig rig({}, InputSource::liveInput(0));
    RigLibraryStore store(library, false);
    store.start();
    settle(store, rig.main());
    ASSERT_EQ(store.entries().size(), 1u);
    EXPECT_EQ(store.entries().front(), *saved);
    rig.fuzzmoor->loadRig(store.entries().front().state(), true);
    rig.start();
    rig.setInput(signal);
    // Exact float equality, not a tolerance: every knob value must come through the file
    // unchanged.
    EXPECT_EQ(rig.renderGuarded(blocks), played);
}

TEST(RigLibrarySessionTest, TheRigComesBackFromTheAutosave) {
    constexpr int blocks = 20;
    // Outside the inner scope, so that it outlasts the session that saves and is still there for
    // the one that restores.
    AutosaveDataFolder data;
    const platform::Uuid id = platform::Uuid::random();
    FuzzmoorState saved;
    std::vector<std::vector<float>> played;
    {
        SessionRig rig({}, InputSource::liveInput(0));
        const FuzzmoorState record = twoBoardRig();
        rig.fuzzmoor->buildRig(record);
        // The map points at the second board's first pedal by id, so those ids have to come back
        // unchanged for the mapping to fit.
        rig.fuzzmoor->assignMidiMap(everyCaseMIDIMap(
            {.boardID = record.boards[1].id, .pedalID = std::get<PedalState>(record.boards[1].segments[0]).id}));
        rig.fuzzmoor->setBpm(97.0);
        rig.fuzzmoor->assignCurrentRigID(id);
        rig.start();
        rig.setInput(signal);
        played = rig.renderGuarded(blocks);
        ASSERT_TRUE(RigStore::save(*rig.fuzzmoor));
        saved = rig.fuzzmoor->captureState();
    }
    expectAudible(played);

    // Built without the live input the first session had, so finding liveInput(0) below shows that
    // it came from the autosave.
    SessionRig rig;
    // The rig is restored while the engine is stopped, and rendering starts afterwards.
    ASSERT_FALSE(rig.engine().isRunning());
    ASSERT_TRUE(RigStore::restore(*rig.fuzzmoor));
    EXPECT_TRUE(rig.fuzzmoor->captureState().hasSameRigContent(saved));
    EXPECT_EQ(rig.fuzzmoor->currentRigID.get(), id);
    EXPECT_EQ(rig.fuzzmoor->inputSource.get(), InputSource::liveInput(0)) << "the rig's own input, not the session's";
    rig.start();
    rig.setInput(signal);
    EXPECT_EQ(rig.renderGuarded(blocks), played);
}

TEST(RigLibrarySessionTest, ABoardComesBackFromAVersion) {
    constexpr int blocks = 12;
    TempFolder folder;
    SessionRig rig({}, InputSource::liveInput(0));
    FuzzmoorState record = rigRecord();
    // Swaps the sample rig's boards for one of the deterministic kind, because the test compares
    // renders exactly.
    record.boards = {twoBoardRig().boards[0]};
    rig.fuzzmoor->buildRig(record);
    rig.start();
    // Sets the signal anew for each run, so a difference between runs comes from the board and not
    // from the input.
    const auto playAgain = [&] {
        rig.setInput(signal);
        return rig.renderGuarded(blocks);
    };
    const auto before = playAgain();
    expectAudible(before);

    const auto clock = std::make_shared<platform::FixedWallClock>(platform::WallTime{.secondsSince1970 = 1.75e9});
    BoardVersionStore store(clock);
    const std::shared_ptr<PedalBoard> board = rig.fuzzmoor->boards.get().at(0);
    // The version is captured before the knob moves, so it holds drive at 0.6 and not the 1.9 set
    // below.
    store.capture(*board, "A");
    BoardState changed = captureState(*board);
    std::get<PedalState>(changed.segments[0]).knobValues[0] = 1.9;
    // The return value says whether the board must be rebuilt. False means the knob was set on the
    // live board, so `board` still refers to the one playing.
    ASSERT_FALSE(applySegmentStatesInPlace(changed.segments, *board)) << "a knob needs no rebuild";
    // If the change made no audible difference, the final comparison would pass even when the
    // rebuild did nothing.
    ASSERT_NE(playAgain(), before) << "the change is not heard";

    store.writeAllToDisk(folder.path());
    // A second store that starts without versions, so what it lists comes from the folder.
    BoardVersionStore loaded;
    loaded.loadAllFromDisk(folder.path());
    ASSERT_EQ(loaded.versions(), store.versions());
    // Uses the version read from disk, so the render below tests the file as well as the rebuild.
    rig.fuzzmoor->rebuildBoard(board, loaded.versions()[0].state());
    EXPECT_EQ(playAgain(), before);

    const FuzzmoorDocument shared(loaded.versions()[0]);
    const FuzzmoorDocument readBack = FuzzmoorDocument::fromJson(platform::JsonReader::parse(shared.data()));
    EXPECT_EQ(readBack, shared);
    // Compared with the version first captured, which closes the chain from memory through the
    // disk and the shared document.
    EXPECT_EQ(readBack.boardVersion(), store.versions()[0]);
}

}  // namespace
}  // namespace fuzzmoor::test
