// The modulation kinds' wet graphs on the generator harness, sample by
// sample: what each kind's own graph must do beyond the board checks.
#include "BrellinFuzzmoor/Pedals/Modulation/ChorusPedal.h"
#include "BrellinFuzzmoor/Pedals/Modulation/FlangerPedal.h"
#include "BrellinFuzzmoor/Pedals/Modulation/ModulationPedal.h"
#include "BrellinFuzzmoor/Pedals/Modulation/ScriptPhaserPedal.h"
#include "BrellinFuzzmoor/Pedals/Modulation/VibratoPedal.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "BrellinSynth/Generators/Modulation/Phaser.h"
#include "tests/BrellinFuzzmoor/Pedals/Drive/WetGraph.h"
#include "tests/BrellinFuzzmoor/Support/SampledSignals.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace fuzzmoor::test {
namespace {

constexpr double sampleRate = 48000.0;
constexpr int block = 512;

/// Sets a parameter so that the graph reads it flat from its first sample,
/// as a graph the engine installs does.
void setFlat(const brellin::UIParam& param, double value) {
    param.node()->update(value);
    param.node()->primeRampOrigin();
}

/// x[n] = n for the whole run: a tap d samples back reads n - d.
std::shared_ptr<TestSource> ramp() {
    auto source = std::make_shared<TestSource>(1, [](int, std::int64_t n) { return static_cast<double>(n); });
    source->running = true;
    return source;
}

std::shared_ptr<TestSource> white(std::uint64_t seed) {
    const Signal signal = noise(0.5, seed);
    auto source = std::make_shared<TestSource>(1, [signal](int, std::int64_t n) { return signal(n); });
    source->running = true;
    return source;
}

// ---- Chorus --------------------------------------------------------------------

// On a ramp each side reads n - d: the two delays sweep 12 ms +- depth half a
// cycle apart, so they always add up to twice the base delay.
TEST(ModulationPedalTest, TheChorusSidesAreDelayedBySweepsHalfACycleApart) {
    ChorusPedal chorus(0, 0);
    setFlat(chorus.rate, 3.0);
    setFlat(chorus.depth, 0.008);
    GeneratorHarness h;
    const StereoSignal wet = chorus.wideEffect(ramp());
    std::vector<double> left;
    std::vector<double> right;
    for (int b = 0; b < 60; ++b) {
        h.beginSegment({.length = block});
        const auto l = h.pullAgain(wet.left).channel(0);
        const auto r = h.pullAgain(wet.right).channel(0);
        left.insert(left.end(), l.begin(), l.end());
        right.insert(right.end(), r.begin(), r.end());
    }
    double shortest = 1e9;
    double longest = 0.0;
    // From 30 ms on, when the line holds every sample a tap reads.
    for (std::size_t n = 1440; n < left.size(); ++n) {
        const double dLeft = static_cast<double>(n) - left[n];
        const double dRight = static_cast<double>(n) - right[n];
        ASSERT_NEAR(dLeft + dRight, 2.0 * 576.0, 1e-6) << n;
        shortest = std::min(shortest, dLeft);
        longest = std::max(longest, dLeft);
    }
    // 12 ms +- 8 ms: from 4 ms to 20 ms, inside the 30 ms line.
    EXPECT_NEAR(shortest, 192.0, 0.01);
    EXPECT_NEAR(longest, 960.0, 0.01);
}

// ---- Modulation ----------------------------------------------------------------------

// Depth 0 makes the chorus's two outputs the same tap, 25 ms back; their sum
// halved is that tap at unity.
TEST(ModulationPedalTest, TheMonoChorusYieldsEqualChorusOutputsAtUnity) {
    ModulationPedal modulation(0, 0);
    setFlat(modulation.depth, 0.0);
    const std::vector<double> wet = renderWet(modulation, white(7), 8);
    const Signal x = noise(0.5, 7);
    for (std::size_t n = 0; n < wet.size(); ++n)
        ASSERT_EQ(wet[n], n < 1200 ? 0.0 : x(static_cast<std::int64_t>(n) - 1200)) << n;
}

// ---- Vibrato --------------------------------------------------------------------------

// At 375/64 Hz the LFO steps exactly four of its table's 32768 frames a
// sample, so sample 6144 reads the trough exactly: 6 ms - 6 ms, no delay.
// Deeper than the knob goes, the sweep would go below 0; the line reads its
// shortest delay, 0, there instead.
TEST(ModulationPedalTest, TheVibratoAtFullDepthReachesTheLinesShortestDelayAtTheTrough) {
    for (const double depth : {0.006, 0.008}) {
        SCOPED_TRACE(testing::Message() << "depth " << depth);
        VibratoPedal vibrato(0, 0);
        setFlat(vibrato.rate, 375.0 / 64.0);
        setFlat(vibrato.depth, depth);
        const std::vector<double> wet = renderWet(vibrato, ramp(), 16);
        double shortest = 1e9;
        for (std::size_t n = 960; n < wet.size(); ++n) shortest = std::min(shortest, static_cast<double>(n) - wet[n]);
        EXPECT_EQ(shortest, 0.0);
        EXPECT_EQ(wet[6144], 6144.0);
    }
}

// ---- Flanger ---------------------------------------------------------------------------

TEST(ModulationPedalTest, FlangerFeedbackAboveTheFlangersLimitActsAsPointNine) {
    auto wetAt = [](double feedback) {
        FlangerPedal flanger(0, 0);
        setFlat(flanger.feedback, feedback);
        return renderWet(flanger, white(9), 8);
    };
    const std::vector<double> limit = wetAt(0.9);
    EXPECT_EQ(wetAt(0.95), limit);
    EXPECT_NE(wetAt(0.85), limit);
}

// ---- Script Phaser ------------------------------------------------------------------------

// The same graph all along: against a phaser whose feedback steps from 0.2
// to 0.45 at the switch, the pedal glides there. It differs in the first
// 30 ms after the switch and hardly at all from twice that on.
TEST(ModulationPedalTest, TheScriptPhasersVoicingGlidesItsFeedbackFromPointTwoToPointFourFiveInThirtyMilliseconds) {
    constexpr int switchBlock = 100;
    constexpr std::int64_t switched = static_cast<std::int64_t>(switchBlock) * block;
    ScriptPhaserPedal pedal(0, 0);
    const brellin::ValidGeneratorInput wet = pedal.effect(white(13));
    auto stepping = std::make_shared<TestSource>(1, [](int, std::int64_t n) { return n < switched ? 0.2 : 0.45; });
    stepping->running = true;
    const auto reference = std::make_shared<brellin::Phaser::Audio>(brellin::Phaser::Parameters{
        .input = white(13), .rate = 0.5, .depth = 0.9, .centerFreq = 800.0, .feedback = stepping, .stages = 4,
        .mix = 1.0, .sampleRate = sampleRate});
    GeneratorHarness h;
    std::vector<double> difference;
    for (int b = 0; b < switchBlock + 40; ++b) {
        if (b == switchBlock) pedal.voicing.set(1.0);
        h.beginSegment({.length = block});
        const auto ours = h.pullAgain(wet).channel(0);
        const auto theirs = h.pullAgain(reference).channel(0);
        for (int i = 0; i < block; ++i) difference.push_back(ours[static_cast<std::size_t>(i)] - theirs[static_cast<std::size_t>(i)]);
    }
    auto energy = [&difference](std::int64_t from, std::int64_t to) {
        double e = 0.0;
        for (std::int64_t n = from; n < to; ++n) e += difference[static_cast<std::size_t>(n)] * difference[static_cast<std::size_t>(n)];
        return e;
    };
    // Settled on the script voicing before the switch.
    for (std::int64_t n = switched - 24'000; n < switched; ++n)
        ASSERT_NEAR(difference[static_cast<std::size_t>(n)], 0.0, 1e-9) << n;
    const double glide = energy(switched, switched + 1440);
    EXPECT_GT(glide, 1e-3);
    EXPECT_GT(energy(switched + 720, switched + 1440), 1e-4 * glide) << "still on its way half way through";
    EXPECT_LT(energy(switched + 2880, switched + 4320), 1e-3 * glide) << "arrived";
    // And on the block voicing from then on.
    for (std::int64_t n = switched + 14'400; n < static_cast<std::int64_t>(difference.size()); ++n)
        ASSERT_NEAR(difference[static_cast<std::size_t>(n)], 0.0, 1e-8) << n;
}

}  // namespace
}  // namespace fuzzmoor::test
