// Tempo sync on a pedal: synced parameters follow the clock's tempo, free ones
// their knobs, and a synced value reaches the render within a block.
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "BrellinSynth/Graph/SynthGraph.h"
#include "BrellinFuzzmoor/Tempo/TapTempo.h"
#include "BrellinSynth/Sequencing/BrellinClock.h"
#include "Platform/ManualClock.h"
#include "tests/BrellinFuzzmoor/Support/PedalTestRig.h"
#include "tests/BrellinFuzzmoor/Support/TestPedalKinds.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// The members depend on their order: the clock needs the rig's engine, and the pedal is created by
// its own initialiser before the constructor body hands it the clock.
struct SyncRig {
    explicit SyncRig(double bpm) : clock(std::make_shared<BrellinClock>(rig.sharedEngine(), bpm)) {
        pedal->setClock(clock);
    }

    PedalTestRig rig;
    std::shared_ptr<BrellinClock> clock;
    std::shared_ptr<SyncTestPedal> pedal = std::make_shared<SyncTestPedal>();
};

// At 100 bpm a quarter lasts 0.6 s, so a dotted eighth, three quarters of it, lasts 0.45 s and the
// rate is about 2.22 Hz. A time parameter takes the length of the division, a rate parameter its
// reciprocal.
TEST(PedalTempoSyncTest, SyncedParametersGetTheDivisionsValueAtTheClocksTempoClamped) {
    struct Case {
        double bpm;
        const char* key;
        NoteDivision division;
        double expected;
    };
    const std::vector<Case> cases = {
        {100.0, "rate", NoteDivision::dottedEighth, 1.0 / (0.75 * 60.0 / 100.0)},
        {120.0, "time", NoteDivision::quarter, 0.5},
        {60.0, "time", NoteDivision::whole, SyncTestPedal::timeRange.upper},              // 4 s, clamped
        {240.0, "rate", NoteDivision::sixteenthTriplet, SyncTestPedal::rateRange.upper},  // 24 Hz, clamped
    };
    // Every case gets a new rig, so no setting or tempo carries over from the case before.
    for (const Case& c : cases) {
        SyncRig sync(c.bpm);
        sync.pedal->setSync(TempoSync::division(c.division), c.key);
        const UIParam& param = std::string(c.key) == "time" ? sync.pedal->time : sync.pedal->rate;
        EXPECT_DOUBLE_EQ(param.value(), c.expected) << c.key << " at " << c.bpm << " bpm";
    }
}

// Setting and value are separate: the setting is stored and the revision counted even when no
// tempo is there to work out a value from.
TEST(PedalTempoSyncTest, WithoutAClockSetSyncStoresTheSettingAndCountsItButLeavesTheValue) {
    SyncTestPedal pedal;
    std::vector<std::int64_t> told;
    // The subscription is held in a variable for the length of the test, and `told`, which the
    // callback writes to, is declared before it and so outlives it.
    auto subscription = pedal.tempoSyncRevision().value.subscribe([&told](const std::int64_t& v) { told.push_back(v); });
    pedal.setSync(TempoSync::division(NoteDivision::quarter), "time");
    EXPECT_EQ(pedal.time.value(), 0.25);
    EXPECT_EQ(pedal.tempoSync().at("time"), TempoSync::division(NoteDivision::quarter));
    EXPECT_EQ(pedal.tempoSyncRevision().value.get(), 1);
    pedal.setSync(TempoSync::free(), "time");
    EXPECT_EQ(pedal.tempoSync().at("time"), TempoSync::free());
    // Starts with 1, so subscribing does not report the current value, and going back to free
    // counts as a change like any other.
    EXPECT_EQ(told, (std::vector<std::int64_t>{1, 2}));

    // A clock that has gone counts as none.
    auto engineRig = std::make_unique<PedalTestRig>();
    auto clock = std::make_shared<BrellinClock>(engineRig->sharedEngine(), 120.0);
    pedal.setClock(clock);
    // This drops the test's strong reference, and the pedal must not keep the clock alive by
    // itself. A half note at 120 bpm lasts 1 s, so a time still at 0.25 shows that no tempo was
    // applied.
    clock.reset();
    pedal.setSync(TempoSync::division(NoteDivision::half), "time");
    EXPECT_EQ(pedal.time.value(), 0.25);
}

TEST(PedalTempoSyncTest, FreeOrUnsetParametersKeepTheirValuesAndAnEqualValueIsStillWritten) {
    SyncRig sync(120.0);
    SyncTestPedal& pedal = *sync.pedal;
    // Set by hand to a value that no sync in this test would produce, so an unwanted write to the
    // rate would be noticed.
    pedal.rate.set(3.0);
    pedal.setSync(TempoSync::division(NoteDivision::quarter), "time");
    EXPECT_EQ(pedal.time.value(), 0.5);
    EXPECT_EQ(pedal.rate.value(), 3.0) << "no entry";
    pedal.setSync(TempoSync::free(), "rate");
    EXPECT_EQ(pedal.rate.value(), 3.0) << "free";

    // Move the render's target behind the views' back: the next sync writes
    // the synced value again although the views' value already holds it.
    pedal.time.node()->ParameterNode::writeAtomicValue(1.5);
    // Confirms that the target really moved. Otherwise the final check would pass even if
    // `applyTempoSync` skipped the write.
    ASSERT_EQ(pedal.time.node()->floatValue(SynthGraph{}), 1.5);
    pedal.applyTempoSync();
    EXPECT_EQ(pedal.time.node()->floatValue(SynthGraph{}), 0.5);
}

// The answer depends on three things together: the node belongs to a syncable parameter, that
// parameter has an entry, and the entry is a division rather than free.
TEST(PedalTempoSyncTest, NodeSyncIsByIdentityAndOnlyForSyncableParametersFollowingADivision) {
    SyncRig sync(120.0);
    SyncTestPedal& pedal = *sync.pedal;
    EXPECT_FALSE(pedal.isNodeTempoSynced(pedal.time.node())) << "no settings";
    pedal.setSync(TempoSync::division(NoteDivision::eighth), "time");
    pedal.setSync(TempoSync::free(), "rate");
    EXPECT_TRUE(pedal.isNodeTempoSynced(pedal.time.node()));
    EXPECT_FALSE(pedal.isNodeTempoSynced(pedal.rate.node())) << "free";
    EXPECT_FALSE(pedal.isNodeTempoSynced(pedal.mixNode())) << "not syncable";
    // Another node holding the same value is not the parameter's node.
    EXPECT_FALSE(pedal.isNodeTempoSynced(std::make_shared<UIParamNode>(pedal.time.value())));
}

TEST(PedalTempoSyncTest, TappedTempoResyncsPedalsOnlyWhileTempoSyncIsOn) {
    SyncRig sync(100.0);
    sync.pedal->setSync(TempoSync::division(NoteDivision::quarter), "time");
    // 60 / 100 is 0.6 s for a quarter, which is the value the pass with sync off must leave alone.
    ASSERT_DOUBLE_EQ(sync.pedal->time.value(), 0.6);
    auto taps = std::make_shared<platform::ManualClock>();
    TapTempo tapTempo(taps);
    const std::vector<std::shared_ptr<Pedal>> pedals = {sync.pedal};
    // Off comes first because it expects the original 0.6. In the second pass the clock already
    // stands at 120, so the pedal must be synced even though the tapped tempo changes nothing on
    // the clock.
    for (const bool syncOn : {false, true}) {
        tapTempo.tap(*sync.clock, syncOn, pedals);
        // Two taps 500 ms apart make 60 / 0.5 = 120 bpm.
        taps->advance(std::chrono::milliseconds(500));
        tapTempo.tap(*sync.clock, syncOn, pedals);
        taps->advance(std::chrono::seconds(3));  // the next pair starts a new series
        // Checked in both passes: the flag decides whether pedals follow, not whether the clock
        // takes the tapped tempo.
        EXPECT_DOUBLE_EQ(sync.clock->bpm(), 120.0);
        EXPECT_DOUBLE_EQ(sync.pedal->time.value(), syncOn ? 0.5 : 0.6) << "tempo sync " << (syncOn ? "on" : "off");
    }
}

TEST(PedalTempoSyncTest, ASyncedValueReachesTheRenderWithinOneBlock) {
    SyncRig sync(120.0);
    SyncTestPedal& pedal = *sync.pedal;
    const int inputBus = sync.rig.newBus();
    const int outputBus = sync.rig.newBus();
    pedal.setInputBus(inputBus);
    pedal.setOutputBus(outputBus);
    const auto feed = sync.rig.addFeed(inputBus, [](std::int64_t) { return 1.0; });
    // The pedal has to run after the feed to read the input written in the same block.
    sync.rig.addAfter(feed, sync.pedal);
    sync.rig.step(2);
    ASSERT_NEAR(sync.rig.bus(outputBus)[511], 0.25f, 1e-6) << "wet = dry x time";

    pedal.setSync(TempoSync::division(NoteDivision::quarter), "time");
    sync.rig.step();
    // Only sample 511 is checked here, as the value may still be on its way earlier in this block.
    // The following block must hold 0.5 from its first sample to its last.
    EXPECT_NEAR(sync.rig.bus(outputBus)[511], 0.5f, 1e-6) << "the block after setSync ends on the synced value";
    sync.rig.step();
    for (float out : sync.rig.bus(outputBus)) ASSERT_NEAR(out, 0.5f, 1e-6);
}

}  // namespace
}  // namespace fuzzmoor::test
