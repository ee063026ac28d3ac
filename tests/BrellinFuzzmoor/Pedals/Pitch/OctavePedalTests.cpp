// The bass octaver and the octave splitter: their wet graphs on the
// generator harness, read at the nodes inside them.
#include "BrellinFuzzmoor/Pedals/Pitch/BassOctaverPedal.h"
#include "BrellinFuzzmoor/Pedals/Pitch/OctaveUpSplitterPedal.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "tests/BrellinFuzzmoor/Pedals/Pitch/PitchTestSignals.h"
#include "tests/BrellinFuzzmoor/Support/WetGraphWalk.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

namespace fuzzmoor::test {
namespace {

using namespace pitchtest;

constexpr double sampleRate = 48000.0;
constexpr int block = 512;

/// The octaver's two Select nodes (octave 1, octave 2).
std::vector<std::shared_ptr<brellin::Select::Audio>> octaveVoices(const brellin::ValidGeneratorInput& wet) {
    auto voices = generatorsOf<brellin::Select::Audio>(wet);
    EXPECT_EQ(voices.size(), 2u);
    return voices;
}

// ---- Bass Octaver --------------------------------------------------------------------

TEST(BassOctaverPedalTest, OnSilenceTheOctavesAreSilentInBothModesAndTheOutputIsTheInput) {
    for (const double mode : {0.0, 1.0}) {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        GeneratorHarness h;
        BassOctaverPedal octaver(0, 0);
        setFlat(octaver.mode, mode);
        setFlat(octaver.oct1, 1.0);
        setFlat(octaver.oct2, 1.0);
        const auto wet = octaver.effect(0.0);
        const auto voices = octaveVoices(wet);
        const Recording r = record(h, wet, {voices.at(0), voices.at(1)}, 40 * block);
        for (const auto& side : {r.wet, r.probes[0], r.probes[1]})
            for (const double v : side) ASSERT_EQ(v, 0.0);
    }
}

TEST(BassOctaverPedalTest, WithBothOctavesAtZeroItPassesTheInputUnchanged) {
    for (const double mode : {0.0, 1.0}) {
        GeneratorHarness h;
        BassOctaverPedal octaver(0, 0);
        setFlat(octaver.mode, mode);
        setFlat(octaver.oct1, 0.0);
        setFlat(octaver.oct2, 0.0);
        auto input = pluck(82.41, 0.8, 200, 0.5);
        const Recording r = record(h, octaver.effect(input), {input}, 40 * block);
        EXPECT_EQ(r.wet, r.probes[0]) << "mode " << mode;
    }
}

// A plucked note's sub-octave follows the note's level: over 10 ms windows,
// from the attack until the note falls to -40 dBFS, the sub-octave's level
// less the note's stays within 3 dB of its median.
TEST(BassOctaverPedalTest, APluckedNotesSubOctaveDecaysWithTheNote) {
    for (const double mode : {0.0, 1.0}) {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        constexpr std::int64_t onset = 4800;
        constexpr double decay = 0.6;
        GeneratorHarness h;
        BassOctaverPedal octaver(0, 0);
        setFlat(octaver.mode, mode);
        setFlat(octaver.oct1, 1.0);
        setFlat(octaver.direct, 0.0);
        auto input = pluck(110.0, 0.7, onset, decay);
        const Recording r = record(h, octaver.effect(input), {input}, 3 * 48'000);
        auto rmsDb = [](const std::vector<double>& x, std::size_t from) {
            double e = 0.0;
            for (std::size_t n = from; n < from + 480; ++n) e += x[n] * x[n];
            return 10.0 * std::log10(e / 480.0);
        };
        // From 50 ms after the attack (the tracker's first pitch in Track)
        // until -40 dBFS.
        const auto first = static_cast<std::size_t>(onset + 2400);
        const auto last = static_cast<std::size_t>(onset + decay * std::log(0.7 / 0.01) * sampleRate);
        std::vector<double> gaps;
        for (std::size_t n = first; n + 480 <= last; n += 480) gaps.push_back(rmsDb(r.wet, n) - rmsDb(r.probes[0], n));
        ASSERT_GT(gaps.size(), 100u);
        std::vector<double> sorted = gaps;
        std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
        const double median = sorted[sorted.size() / 2];
        for (std::size_t w = 0; w < gaps.size(); ++w) ASSERT_NEAR(gaps[w], median, 3.0) << "window " << w;
    }
}

// The switch moves a live input: the block after the write plays the other
// path, in the graph that was already running.
TEST(BassOctaverPedalTest, TheModeSwitchChangesPathAtOnceWithoutANewGraph) {
    GeneratorHarness h;
    BassOctaverPedal octaver(0, 0);
    EXPECT_FALSE(octaver.effectSwitches().at(0).rebuildsOnChange);
    EXPECT_TRUE(octaver.rebuildTopologyValues().empty());
    setFlat(octaver.oct1, 1.0);
    auto input = TestSource::sine({.frequency = 110.0, .amplitude = 0.5});
    const auto wet = octaver.effect(input);
    const auto voices = octaveVoices(wet);
    const auto& paths = voices[0]->inputs();  // flip, track
    ASSERT_EQ(paths.size(), 2u);
    constexpr int flipBlock = 40;
    const Recording r = record(h, wet, {voices[0], paths[0], paths[1]}, 60 * block, [&](int b) {
        if (b == flipBlock) octaver.mode.node()->update(1.0);
    });
    auto blockOf = [&](const std::vector<double>& x, int b) {
        return std::vector<double>(x.begin() + b * block, x.begin() + (b + 1) * block);
    };
    const std::vector<double>& played = r.probes[0];
    const std::vector<double>& flip = r.probes[1];
    const std::vector<double>& track = r.probes[2];
    EXPECT_EQ(blockOf(played, flipBlock - 1), blockOf(flip, flipBlock - 1)) << "flip before";
    EXPECT_NE(blockOf(flip, flipBlock + 1), blockOf(track, flipBlock + 1)) << "the paths differ";
    for (int b = flipBlock + 1; b < 60; ++b) ASSERT_EQ(blockOf(played, b), blockOf(track, b)) << "track, block " << b;
    // Within the block of the write the node ramps there, and the path changes where it passes one half.
    EXPECT_EQ(played[flipBlock * block], flip[flipBlock * block]);
    EXPECT_EQ(played[(flipBlock + 1) * block - 1], track[(flipBlock + 1) * block - 1]);
}

// ---- Octave Splitter ------------------------------------------------------------------

// At Drive 40 the rectified voice is driven nearly to a square before the
// tone filter: its crest factor, peak over RMS, is below 1.3.
TEST(OctaveSplitterPedalTest, AtFullDriveTheOctaveVoiceIsNearlySquareBeforeTheToneFilter) {
    struct Case {
        double drive;
        double lowest;
        double highest;
    };
    for (const Case c : {Case{40.0, 1.0, 1.3}, Case{1.0, 1.5, 3.0}}) {
        SCOPED_TRACE(testing::Message() << "drive " << c.drive);
        GeneratorHarness h;
        OctaveUpSplitterPedal splitter(0, 0);
        setFlat(splitter.drive, c.drive);
        const StereoSignal wet = splitter.wideEffect(TestSource::sine({.frequency = 220.0, .amplitude = 0.5}));
        EXPECT_EQ(generatorsOf<brellin::Tanh::Audio>(wet.left).size(), 0u) << "the left side is the input";
        const auto shaped = generatorsOf<brellin::Tanh::Audio>(wet.right);
        ASSERT_EQ(shaped.size(), 1u);
        // 0.2 s on, 100 periods of the octave.
        constexpr std::ptrdiff_t from = 9600;
        constexpr std::ptrdiff_t periods = 10'909;
        const Recording r = record(h, wet.right, {shaped[0]}, static_cast<int>(from + periods));
        const std::vector<double> steady(r.probes[0].begin() + from, r.probes[0].begin() + from + periods);
        double peak = 0.0;
        double energy = 0.0;
        for (const double v : steady) {
            peak = std::max(peak, std::abs(v));
            energy += v * v;
        }
        const double crest = peak / std::sqrt(energy / static_cast<double>(steady.size()));
        EXPECT_GE(crest, c.lowest);
        EXPECT_LT(crest, c.highest);
    }
}

}  // namespace
}  // namespace fuzzmoor::test
