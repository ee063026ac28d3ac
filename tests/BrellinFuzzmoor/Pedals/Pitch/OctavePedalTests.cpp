// The bass octaver and the octave splitter: their wet graphs on the
// generator harness, read at the nodes inside them.
#include "BrellinFuzzmoor/Pedals/Pitch/BassOctaverPedal.h"
#include "BrellinFuzzmoor/Pedals/Pitch/OctaveUpSplitterPedal.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "tests/BrellinFuzzmoor/Pedals/Pitch/WetGraphWalk.h"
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

constexpr double sampleRate = 48000.0;
constexpr int block = 512;

void setFlat(const brellin::UIParam& param, double value) {
    param.node()->update(value);
    param.node()->primeRampOrigin();
}

std::shared_ptr<TestSource> pluck(double frequency, double amplitude, std::int64_t onset, double decay) {
    auto source = std::make_shared<TestSource>(1, [=](int, std::int64_t n) {
        if (n < onset) return 0.0;
        const double t = static_cast<double>(n - onset) / sampleRate;
        return amplitude * std::exp(-t / decay) * std::sin(2.0 * std::numbers::pi * frequency * t);
    });
    source->running = true;
    return source;
}

/// `samples` of `wet`, and of each probe as the same segments gave it.
std::vector<std::vector<double>> record(GeneratorHarness& h, const brellin::ValidGeneratorInput& wet,
                                        const std::vector<brellin::ValidGeneratorInput>& probes, int samples,
                                        const std::function<void(int)>& beforeBlock = {}) {
    std::vector<std::vector<double>> out(1 + probes.size());
    for (int b = 0; static_cast<int>(out[0].size()) < samples; ++b) {
        if (beforeBlock) beforeBlock(b);
        h.beginSegment({.length = block});
        const auto w = h.pullAgain(wet).channel(0);
        out[0].insert(out[0].end(), w.begin(), w.end());
        for (std::size_t p = 0; p < probes.size(); ++p) {
            const auto v = h.pullAgain(probes[p]).channel(0);
            out[p + 1].insert(out[p + 1].end(), v.begin(), v.end());
        }
    }
    return out;
}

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
        for (const auto& side : record(h, wet, {voices.at(0), voices.at(1)}, 40 * block))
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
        const auto out = record(h, octaver.effect(input), {input}, 40 * block);
        EXPECT_EQ(out[0], out[1]) << "mode " << mode;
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
        const auto out = record(h, octaver.effect(input), {input}, 3 * 48'000);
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
        for (std::size_t n = first; n + 480 <= last; n += 480) gaps.push_back(rmsDb(out[0], n) - rmsDb(out[1], n));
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
    const auto out = record(h, wet, {voices[0], paths[0], paths[1]}, 60 * block, [&](int b) {
        if (b == flipBlock) octaver.mode.node()->update(1.0);
    });
    auto blockOf = [&](const std::vector<double>& x, int b) {
        return std::vector<double>(x.begin() + b * block, x.begin() + (b + 1) * block);
    };
    EXPECT_EQ(blockOf(out[1], flipBlock - 1), blockOf(out[2], flipBlock - 1)) << "flip before";
    EXPECT_NE(blockOf(out[2], flipBlock + 1), blockOf(out[3], flipBlock + 1)) << "the paths differ";
    for (int b = flipBlock + 1; b < 60; ++b) ASSERT_EQ(blockOf(out[1], b), blockOf(out[3], b)) << "track, block " << b;
    // Within the block of the write the node ramps there, and the path changes where it passes one half.
    EXPECT_EQ(out[1][flipBlock * block], out[2][flipBlock * block]);
    EXPECT_EQ(out[1][(flipBlock + 1) * block - 1], out[3][(flipBlock + 1) * block - 1]);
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
        const auto out = record(h, wet.right, {shaped[0]}, static_cast<int>(from + periods));
        const std::vector<double> steady(out[1].begin() + from, out[1].begin() + from + periods);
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
