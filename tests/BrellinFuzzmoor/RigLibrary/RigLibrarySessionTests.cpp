// A live rig through the library and back into another session: it must
// sound the same, sample for sample, and neither render may allocate.
#include "RigLibraryFixtures.h"

#include "BrellinFuzzmoor/Board/InputSource.h"
#include "BrellinFuzzmoor/RigLibrary/RigEntry.h"
#include "BrellinFuzzmoor/RigLibrary/RigLibraryStore.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinFuzzmoor/State/FormatVersion.h"
#include "Platform/WallClock.h"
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
    record.knobValues = {drive, tone, mix, level};
    return record;
}

// Two boards of the deterministic kinds, every knob away from its default.
FuzzmoorState twoBoardRig() {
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

double signal(std::int64_t n) { return 0.5 * std::sin(0.013 * double(n)) + 0.25 * std::sin(0.0021 * double(n)); }

TEST(RigLibrarySessionTest, ARigSurvivesTheLibrary) {
    constexpr int blocks = 20;
    TempFolder folder;
    const std::filesystem::path library = folder / "Rigs";
    const platform::Uuid id = platform::Uuid::random();
    std::vector<std::vector<float>> played;
    std::optional<RigEntry> saved;
    {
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
        EXPECT_EQ(entry.savedAt().time_since_epoch().count(), 1750000001.0);
        EXPECT_EQ(entry.sortIndex(), std::nullopt);
        EXPECT_EQ(entry.state(), rig.fuzzmoor->captureState());

        RigLibraryStore store(library, false);
        store.start();
        settle(store, rig.main());
        store.save(entry);
        store.flushPendingWrites();
        ASSERT_EQ(store.entries().size(), 1u);
        saved = store.entries().front();
    }
    double peak = 0.0;
    for (const float sample : played[0]) peak = std::max(peak, std::abs(double(sample)));
    ASSERT_GT(peak, 0.05) << "the rig played silence";

    SessionRig rig({}, InputSource::liveInput(0));
    RigLibraryStore store(library, false);
    store.start();
    settle(store, rig.main());
    ASSERT_EQ(store.entries().size(), 1u);
    EXPECT_EQ(store.entries().front(), *saved);
    rig.fuzzmoor->loadRig(store.entries().front().state(), true);
    rig.start();
    rig.setInput(signal);
    EXPECT_EQ(rig.renderGuarded(blocks), played);
}

}  // namespace
}  // namespace fuzzmoor::test
