#include "BrellinSynth/Generators/Reverb/PlateReverb.h"

#include "BrellinSynth/Generators/Routing/ChannelSelect.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/ReverbRender.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

/// The plate pedal's reverb at its defaults.
PlateReverb::Parameters plate48k(ValidGeneratorInput input) {
    return PlateReverb::Parameters{.input = std::move(input),
                                   .decay = 0.7,
                                   .bandwidth = 0.9,
                                   .damping = 0.2,
                                   .modDepth = 0.5,
                                   .modRate = 1.0,
                                   .preDelay = 0.0,
                                   .mix = 1.0,
                                   .sampleRate = 48000.0};
}

std::shared_ptr<PlateReverb::Audio> plate(const PlateReverb::Parameters& p) {
    return std::make_shared<PlateReverb::Audio>(p);
}

Channels render(const PlateReverb::Parameters& p, int blocks = 24, std::initializer_list<int> cuts = {}) {
    GeneratorHarness h;
    return renderBlocks(h, plate(p), blocks, cuts);
}

FUZZMOOR_CONFORMANCE_ROW(PlateReverbAudio) {
    ConformanceRow row;
    row.name = "PlateReverb.Audio";
    row.make = [](GeneratorHarness&) {
        PlateReverb::Parameters p = plate48k(TestSource::sine({.frequency = 441.0}));
        p.mix = 0.5;
        return plate(p);
    };
    row.rateClass = RateClass::audio;
    row.outputChannels = 2;
    return row;
}
FUZZMOOR_CONFORMANCE_ROW(PlateReverbAudioConstantInput) {
    ConformanceRow row;
    row.name = "PlateReverb.Audio (constant input)";
    row.make = [](GeneratorHarness&) {
        PlateReverb::Parameters p = plate48k(0.25);
        p.mix = 0.5;
        return plate(p);
    };
    row.rateClass = RateClass::audio;
    row.outputChannels = 2;
    return row;
}

TEST(PlateReverbTest, LinesAndTapsAreTheReferenceTablesScaledTo48kHz) {
    const PlateReverb::Lengths l = plate(plate48k(0.0))->lengths();
    EXPECT_EQ(l.inputDiffusers, (std::array<int, 4>{229, 172, 611, 446}));
    EXPECT_EQ(l.leftModulatedBase, 1083);
    EXPECT_EQ(l.leftModulatedLine, 1099);
    EXPECT_EQ(l.rightModulatedBase, 1464);
    EXPECT_EQ(l.rightModulatedLine, 1480);
    EXPECT_EQ(l.left, (std::array<int, 3>{7182, 2903, 5999}));
    EXPECT_EQ(l.right, (std::array<int, 3>{6801, 4283, 5101}));
    EXPECT_EQ(l.leftTaps, (std::array<int, 7>{429, 4796, 3085, 3219, 3209, 301, 1719}));
    EXPECT_EQ(l.rightTaps, (std::array<int, 7>{569, 5849, 1980, 4311, 3404, 540, 195}));
    EXPECT_NEAR(l.modulationExcursion, 12.9028, 1e-4);
    EXPECT_EQ(l.preDelayLine, 48001);

    // A pre-delay input that moves gets the one-second line; a constant one
    // longer than a second gets its own length.
    PlateReverb::Parameters p = plate48k(0.0);
    p.preDelay = TestSource::constant(0.01);
    EXPECT_EQ(plate(p)->lengths().preDelayLine, 48001);
    p.preDelay = 1.5;
    EXPECT_EQ(plate(p)->lengths().preDelayLine, 72001);
    p.preDelay = inf;
    EXPECT_EQ(plate(p)->lengths().preDelayLine, 48001);
}

/// A click through a plate whose modulation holds still, so that the output
/// is the same wherever the click falls.
PlateReverb::Parameters stillPlate(ValidGeneratorInput preDelay, std::int64_t click = 0) {
    PlateReverb::Parameters p = plate48k(TestSource::impulse({.position = click}));
    p.modDepth = 0.0;
    p.preDelay = std::move(preDelay);
    return p;
}

TEST(PlateReverbTest, APreDelayOfPSamplesFeedsTheInputOfPMinusOneSamplesEarlier) {
    const Channels undelayed = render(stillPlate(0.0, 479));
    // 10 ms: P = 480, the input of 479 samples earlier.
    EXPECT_EQ(render(stillPlate(0.01)), undelayed);
    EXPECT_EQ(render(stillPlate(TestSource::constant(0.01))), undelayed);
    // A pre-delay below two samples is the current input; so is one that is
    // not a number, or endless, or negative: none ever becomes an index.
    const Channels now = render(stillPlate(0.0));
    for (const ValidGeneratorInput& none :
         {ValidGeneratorInput(1.5 / 48000.0), ValidGeneratorInput(-1.0), ValidGeneratorInput(nan),
          ValidGeneratorInput(inf), ValidGeneratorInput(-inf), ValidGeneratorInput(TestSource::constant(nan)),
          ValidGeneratorInput(TestSource::constant(inf))})
        EXPECT_EQ(render(stillPlate(none)), now);
    // A moving pre-delay beyond the line is capped at its last slot.
    EXPECT_EQ(render(stillPlate(TestSource::constant(3.0)), 100), render(stillPlate(0.0, 47999), 100));
}

TEST(PlateReverbTest, AModulationRateThatIsNoNumberFreezesTheLfosWhereTheyStand) {
    PlateReverb::Parameters p = plate48k(runningNoise());
    p.modDepth = 1.0;
    p.modRate = 0.0;
    const Channels frozen = render(p);
    for (const double rate : {nan, inf, -inf, -2.0}) {
        SCOPED_TRACE(rate);
        p.input = runningNoise();
        p.modRate = rate;
        EXPECT_EQ(render(p), frozen);
        p.input = runningNoise();
        p.modRate = TestSource::constant(rate);
        EXPECT_EQ(render(p), frozen);
    }
    p.input = runningNoise();
    p.modRate = 3.0;
    const Channels moving = render(p);
    EXPECT_NE(moving, frozen);
    for (const auto& side : moving)
        for (const double v : side) ASSERT_TRUE(std::isfinite(v));
}

TEST(PlateReverbTest, ControlsAtAndBeyondTheirLimits) {
    const auto run = [](auto adjust) {
        PlateReverb::Parameters p = plate48k(runningNoise(4800));
        adjust(p);
        return render(p, 40);
    };
    // Decay 1 acts as 0.99.
    EXPECT_EQ(run([](auto& p) { p.decay = 1.0; }), run([](auto& p) { p.decay = 0.99; }));
    // Decay 0 leaves the second all-passes and delays silent: the damping,
    // which reaches the output only through them, then changes nothing.
    EXPECT_EQ(run([](auto& p) { p.decay = 0.0; p.damping = 0.0; }),
              run([](auto& p) { p.decay = 0.0; p.damping = 0.9; }));
    EXPECT_NE(run([](auto& p) { p.decay = 0.5; p.damping = 0.0; }),
              run([](auto& p) { p.decay = 0.5; p.damping = 0.9; }));
    // Depth 0 holds the modulated all-passes at their base: the rate changes nothing.
    EXPECT_EQ(run([](auto& p) { p.modDepth = 0.0; p.modRate = 1.0; }),
              run([](auto& p) { p.modDepth = 0.0; p.modRate = 7.0; }));
    EXPECT_NE(run([](auto& p) { p.modDepth = 1.0; p.modRate = 1.0; }),
              run([](auto& p) { p.modDepth = 1.0; p.modRate = 7.0; }));
    // Bandwidth 0 blocks the input.
    for (const auto& side : run([](auto& p) { p.bandwidth = 0.0; })) EXPECT_EQ(firstNonZeroAt(side), -1);
    // Mix 0 returns the input on both channels.
    for (const auto& side : run([](auto& p) { p.mix = 0.0; }))
        for (std::size_t n = 0; n < side.size(); ++n)
            ASSERT_EQ(side[n], n < 4800 ? hashNoise(static_cast<std::int64_t>(n)) : 0.0) << n;
}

TEST(PlateReverbTest, SplitBlocksAndTheChannelSelectorsGiveTheSameBits) {
    expectSplitBlocksAndSelectorsAgree([] {
        PlateReverb::Parameters p = plate48k(runningNoise());
        p.decay = TestSource::line({0.3}, 0.0001);
        p.mix = 0.6;
        p.mul = 0.5;
        p.add = 0.1;
        return plate(p);
    });
}

TEST(PlateReverbTest, PullsAllocateNothing) {
    expectPullsAllocateNothing([](ValidGeneratorInput in) {
        PlateReverb::Parameters p = plate48k(std::move(in));
        p.preDelay = runningNoise();
        p.modRate = runningNoise();
        p.mul = 0.5;
        return plate(p);
    });
}

}  // namespace
}  // namespace fuzzmoor::test
