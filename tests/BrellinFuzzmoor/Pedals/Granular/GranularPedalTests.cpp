// The granular kinds by their graphs' numbers: when Granular Reverb's cloud
// starts its grains, its level as grains pile up and its pitch; the
// Granulator's grain rate and level; the Auto Granulator's grain size at
// both ends of the player's dynamics; and the two wideners on a board.
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/FuzzmoorError.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "tests/BrellinFuzzmoor/Support/BoardRig.h"
#include "tests/BrellinFuzzmoor/Support/PedalGraphChecks.h"
#include "tests/BrellinFuzzmoor/Support/WetGraphWalk.h"
#include "tests/support/GeneratorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace fuzzmoor::test {
namespace {

using Settings = std::vector<std::pair<std::string, double>>;

/// The registry's `type` with its controls set by label.
std::shared_ptr<Pedal> makeSet(const std::string& type, const Settings& settings = {}) {
    std::shared_ptr<Pedal> pedal = PedalRegistry::makePedal(type);
    EXPECT_NE(pedal, nullptr) << type;
    if (pedal)
        for (const auto& [label, value] : settings) setControl(*pedal, label, value);
    return pedal;
}

/// Granular Reverb's cloud, built in its wet graph on `input` with the controls settled.
std::shared_ptr<brellin::InputGrain> cloudOf(GeneratorHarness& h, const std::shared_ptr<Pedal>& pedal,
                                             brellin::ValidGeneratorInput input = 1.0) {
    settleControls(h, *pedal);
    const auto clouds = generatorsOf<brellin::InputGrain>(pedal->effect(input));
    EXPECT_EQ(clouds.size(), 1u);
    return clouds.empty() ? nullptr : clouds.front();
}

/// The last sample of `input` in the open segment.
double lastOf(GeneratorHarness& h, const brellin::ValidGeneratorInput& input) {
    return h.pullAgain(input).channel(0).back();
}

// ---- Granular Reverb --------------------------------------------------------------

// Grains of 960 samples, one at a time: a start shows as the one live grain
// appearing. Density 7 puts them on the first sample at or after each
// multiple of 48000 / 7.
TEST(GranularReverbTest, TheCloudStartsAGrainOnTheFirstSampleAndThenEveryHop) {
    struct Case {
        double density;
        std::vector<int> starts;
    };
    for (const Case& c : {Case{10.0, {0, 4800, 9600, 14400}}, Case{7.0, {0, 6858, 13715, 20572}}}) {
        SCOPED_TRACE(testing::Message() << "density " << c.density);
        GeneratorHarness h;
        const auto cloud = cloudOf(h, makeSet("Granular Reverb", {{"Density", c.density}, {"Grain", 0.02}, {"Scatter", 0.0}}));
        ASSERT_NE(cloud, nullptr);
        std::vector<int> starts;
        int live = 0;
        for (int n = 0; n <= c.starts.back(); ++n) {
            (void)h.pull(cloud, GeneratorHarness::Segment{.length = 1});
            if (cloud->pool().activeCount() > live) starts.push_back(n);
            live = cloud->pool().activeCount();
        }
        EXPECT_EQ(starts, c.starts);
    }
}

TEST(GranularReverbTest, TheCloudIsScaledByHalfOverTheRootOfTheGrainsSoundingAtOnceNeverBelowOne) {
    struct Case {
        double density;
        double grain;
        double gain;
    };
    for (const Case c : {Case{5.0, 0.02, 0.5}, Case{80.0, 0.3, 0.5 / std::sqrt(24.0)}, Case{25.0, 0.12, 0.5 / std::sqrt(3.0)}}) {
        SCOPED_TRACE(testing::Message() << "density " << c.density << ", grain " << c.grain);
        GeneratorHarness h;
        const auto cloud = cloudOf(h, makeSet("Granular Reverb", {{"Density", c.density}, {"Grain", c.grain}}));
        ASSERT_NE(cloud, nullptr);
        h.beginSegment({.length = 512});
        EXPECT_NEAR(lastOf(h, cloud->mulAdd().mulInput()), c.gain, 1e-9);
    }
}

// The rate every grain starts from and its spread: 2 and 2 x Scatter an
// octave up, a quarter two octaves down; each grain's rate lies within them.
TEST(GranularReverbTest, PitchMovesEveryGrainsRateAndScatterSpreadsItInProportion) {
    struct Case {
        double pitch;
        double ratio;
    };
    for (const Case c : {Case{12.0, 2.0}, Case{-24.0, 0.25}, Case{0.0, 1.0}}) {
        SCOPED_TRACE(testing::Message() << "pitch " << c.pitch);
        GeneratorHarness h;
        const auto cloud = cloudOf(h, makeSet("Granular Reverb", {{"Pitch", c.pitch}, {"Scatter", 0.4}, {"Density", 80.0}}));
        ASSERT_NE(cloud, nullptr);
        h.beginSegment({.length = 512});
        EXPECT_NEAR(lastOf(h, cloud->pitchRatio()), c.ratio, 1e-12);
        EXPECT_NEAR(lastOf(h, cloud->pitchDispersion()), 0.4 * c.ratio, 1e-12);
        for (int block = 0; block < 20; ++block) (void)h.pull(cloud, GeneratorHarness::Segment{.length = 512});
        ASSERT_GT(cloud->pool().activeCount(), 5);
        for (int j = 0; j < cloud->pool().activeCount(); ++j) {
            EXPECT_GE(cloud->pool().activeGrain(j).phaseInc, 0.6 * c.ratio - 1e-12);
            EXPECT_LE(cloud->pool().activeGrain(j).phaseInc, 1.4 * c.ratio + 1e-12);
        }
    }
}

// ---- The granulators -----------------------------------------------------------------

// Overlap 4 of 3840-sample grains: one starts every 960 samples, and once the
// first has run four windows a quarter apart add to 2, so each side holds
// 0.5 cos(pi / 4) x 2 / 4.
TEST(GranulatorTest, AGrainStartsFiftyTimesASecondAndAConstantSettlesAtItsWindowedLevel) {
    GeneratorHarness h;
    const auto pedal = makeSet("Granulator", {{"Spread", 0.0}, {"Overlap", 4.0}, {"Grain", 0.08}});
    settleControls(h, *pedal);
    const StereoSignal wet = pedal->wideEffect(0.5);
    const auto grains = generatorsOf<StereoGranulator>(wet.left);
    ASSERT_EQ(grains.size(), 1u);
    ASSERT_EQ(generatorsOf<StereoGranulator>(wet.right), grains);
    const double level = 0.5 * (std::sqrt(2.0) / 2.0) * (4.0 / 2.0) / 4.0;
    for (int block = 0; block < 20; ++block) {
        h.beginSegment({.length = 512});
        const auto left = h.pullAgain(wet.left).channel(0);
        const auto right = h.pullAgain(wet.right).channel(0);
        for (int i = 0; i < 512; ++i) {
            if (block * 512 + i <= 3840) continue;
            ASSERT_NEAR(left[static_cast<std::size_t>(i)], level, 0.01 * level) << block * 512 + i;
            ASSERT_NEAR(right[static_cast<std::size_t>(i)], level, 0.01 * level) << block * 512 + i;
        }
    }
    EXPECT_EQ(grains[0]->grainFrames(), 3840);
    EXPECT_EQ(grains[0]->spawnInterval(), 960);
    EXPECT_EQ(grains[0]->activeVoices(), 4);
}

// The grain size the granulator is handed: silence and a follower level of
// 0.5 (a steady 0.5 in) at the two ends of the range, which Response and
// Min Grain above Max Grain turn round.
TEST(AutoGranulatorTest, TheGrainSizeRunsBetweenTheKnobsEndsWithTheLevelAndResponseTurnsItRound) {
    struct Case {
        const char* name;
        double response;
        double minGrain;
        double maxGrain;
        double input;
        double size;
    };
    for (const Case& c : {Case{"Loud→Short, silence", 0.0, 0.02, 0.25, 0.0, 0.25},
                          Case{"Loud→Short, loud", 0.0, 0.02, 0.25, 0.5, 0.02},
                          Case{"Loud→Long, silence", 1.0, 0.02, 0.25, 0.0, 0.02},
                          Case{"Loud→Long, loud", 1.0, 0.02, 0.25, 0.5, 0.25},
                          Case{"Min above Max, silence", 0.0, 0.1, 0.05, 0.0, 0.05},
                          Case{"Min above Max, loud", 0.0, 0.1, 0.05, 0.5, 0.1}}) {
        SCOPED_TRACE(c.name);
        GeneratorHarness h;
        const auto pedal = makeSet("Auto Granulator", {{"Response", c.response}, {"Min Grain", c.minGrain}, {"Max Grain", c.maxGrain}});
        settleControls(h, *pedal);
        const StereoSignal wet = pedal->wideEffect(c.input);
        const auto grains = generatorsOf<StereoGranulator>(wet.left);
        ASSERT_EQ(grains.size(), 1u);
        for (int block = 0; block < 100; ++block) (void)h.pull(wet.left, GeneratorHarness::Segment{.length = 512});
        h.beginSegment({.length = 512});
        (void)h.pullAgain(wet.left);
        EXPECT_NEAR(lastOf(h, grains[0]->grainSize()), c.size, 1e-9);
    }
}

TEST(GranulatorTest, EachWidenerMakesAMonoBoardStereoAndIsRefusedOnAStereoOne) {
    for (const char* type : {"Granulator", "Auto Granulator"}) {
        SCOPED_TRACE(type);
        BoardRig rig;
        const auto first = makeSet(type);
        rig.board().add(first);
        EXPECT_EQ(rig.board().width(), 2);
        EXPECT_TRUE(first->outputBusRight().has_value());
        const auto pedalsBefore = rig.board().pedals();
        try {
            rig.board().add(makeSet(type));
            ADD_FAILURE() << "a widener went onto a stereo board";
        } catch (const FuzzmoorError& error) {
            EXPECT_EQ(error.kind(), FuzzmoorError::Kind::stereoWidthExceeded);
        }
        EXPECT_EQ(rig.board().pedals(), pedalsBefore);
    }
}

}  // namespace
}  // namespace fuzzmoor::test
