/*
 * Checks a phaser, a chain of first-order all-passes with LFO-swept break frequency, feedback and
 * a dry mix, against answers that don't come from the phaser itself or against a second phaser set
 * up to match. Settings go through phaser() into a generator, sources that compute each sample
 * from its index feed it, and render() pulls blocks of 512 whose first channel is compared. The
 * expected values come from a recurrence, a closed form or the twin's output. A phaser carries
 * filter state and LFO phase from pull to pull, so compared runs each build their own generator
 * and sources, and sine levels are measured only after the start-up transient.
 */
#include "BrellinSynth/Generators/Modulation/Phaser.h"

#include "tests/BrellinSynth/Generators/Modulation/ModulationTestSupport.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

using namespace modulation;

constexpr double pi = std::numbers::pi;

/// Settings held for the whole run; every field an input of its own.
struct Setting {
    // LFO cycles per second: each sample moves the phase by rate / 48000.
    double rate = 0.5;
    // The share of the centre frequency the sweep covers either way: 0.9 around 800 Hz reaches
    // from 80 to 1520 Hz.
    double depth = 0.9;
    double centerFreq = 800.0;
    // Zero leaves the chain without a loop, so a test that doesn't set it sees the plain all-pass
    // cascade.
    double feedback = 0.0;
    // A plain count fixed at construction, even in the tests that drive the other settings from
    // generators.
    int stages = 6;
    // 1 is the chain alone and 0 the dry input alone; the notches need both, so those tests set
    // 0.5.
    double mix = 1.0;
};

// Numbers passed this way are held settings. Tests that need generators as settings, another
// sample rate, or mul and add build the Parameters themselves.
std::shared_ptr<Phaser::Audio> phaser(const ValidGeneratorInput& input, const Setting& s) {
    return std::make_shared<Phaser::Audio>(Phaser::Parameters{.input = input,
                                                              .rate = s.rate,
                                                              .depth = s.depth,
                                                              .centerFreq = s.centerFreq,
                                                              .feedback = s.feedback,
                                                              .stages = s.stages,
                                                              .mix = s.mix,
                                                              .sampleRate = sampleRate});
}

FUZZMOOR_CONFORMANCE_ROW(PhaserAudio) {
    ConformanceRow row;
    row.name = "Phaser.Audio";
    row.make = [](GeneratorHarness&) {
        // Feedback and a half mix are both on, so the row exercises the loop and the dry path as
        // well as the chain.
        return phaser(TestSource::sine({.frequency = 441.0}), {.rate = 3.0, .feedback = 0.5, .mix = 0.5});
    };
    row.rateClass = RateClass::audio;
    return row;
}

std::shared_ptr<TestSource> sineSource(double frequency) {
    // The phase comes from the running sample index, so the sine has no jump at block edges; a
    // jump would excite the chain again and spoil a settled level.
    return runningSource([frequency](std::int64_t n) {
        return std::sin(2.0 * pi * frequency * static_cast<double>(n) / sampleRate);
    });
}

/// The largest magnitude over the last `tail` samples: a settled sine's amplitude.
double settledPeak(const std::vector<double>& out, std::size_t tail) {
    double peak = 0.0;
    // The tail must not be longer than the output, since the unsigned start index would wrap. With
    // 20 blocks, 10240 samples, a tail of 4800 starts at sample 5440 and covers a tenth of a
    // second, five whole cycles at 50 Hz.
    for (std::size_t n = out.size() - tail; n < out.size(); ++n) peak = std::max(peak, std::fabs(out[n]));
    return peak;
}

/// The coefficient of one stage with break frequency f.
double allPassCoefficient(double f) {
    // The tangent is the bilinear transform's warp, which puts the 90 degree turn exactly at f. At
    // 12000 Hz, a quarter of the sample rate, t is 1 and the coefficient 0; it nears -1 towards 0
    // Hz and 1 towards 24000 Hz, so f has to stay between those ends for the stage to be stable.
    const double t = std::tan(pi * f / sampleRate);
    return (t - 1.0) / (t + 1.0);
}

// ---- Construction ----------------------------------------------------------------

TEST(PhaserDeathTest, AStageCountOtherThanFourSixOrEightStopsTheProgram) {
    // These cover odd counts between the accepted ones, zero, an even count just above the range
    // and the negative of an accepted count, so neither a parity test nor a plain range test would
    // pass. Each construction dies in a child process, which lets the loop go on.
    for (const int stages : {5, 0, 10, -6, 7}) {
        SCOPED_TRACE(stages);
        EXPECT_DEATH(phaser(0.0, {.stages = stages}), "Phaser: the stage count must be 4, 6 or 8");
    }
    // phaser() always passes 48000, so a zero sample rate needs the Parameters written out. Every
    // other setting is valid, leaving the rate as the one reason to stop.
    EXPECT_DEATH(std::make_shared<Phaser::Audio>(Phaser::Parameters{.input = 0.0, .rate = 1.0, .depth = 0.5,
                                                                    .centerFreq = 800.0, .feedback = 0.0,
                                                                    .stages = 6, .mix = 1.0, .sampleRate = 0.0}),
                 "Phaser: the sample rate");
}

TEST(PhaserTest, FourSixAndEightStagesAreAccepted) {
    for (const int stages : {4, 6, 8}) {
        const auto g = phaser(0.0, {.stages = stages});
        EXPECT_EQ(g->stages(), stages);
        // The limit sits 1 Hz below half the sample rate: 48000 / 2 - 1. At 24000 Hz itself the
        // tangent in the coefficient has its pole.
        EXPECT_EQ(g->nyquistLimit(), 23999.0);
    }
}

// ---- The chain --------------------------------------------------------------------

// Depth 0 holds every stage at the centre's coefficient: an impulse through
// the generator is the impulse response of a cascade of fixed first-order
// all-passes, worked out here stage by stage.
TEST(PhaserTest, DepthZeroHoldsTheCoefficientAtTheCentreFrequency) {
    for (const int stages : {4, 6, 8}) {
        SCOPED_TRACE(stages);
        GeneratorHarness h;
        // The LFO keeps turning at 7 Hz, but depth 0 multiplies its sine away, so a coefficient
        // that still moved would show up within the block.
        const Channels out =
            render(h, phaser(TestSource::impulse(), {.rate = 7.0, .depth = 0.0, .centerFreq = 1234.0, .stages = stages}), 1);
        const double a = allPassCoefficient(1234.0);
        std::vector<double> v(512, 0.0);
        v[0] = 1.0;
        for (int j = 0; j < stages; ++j) {
            std::vector<double> y(512);
            // One stage is y[n] = a v[n] + v[n-1] - a y[n-1], with everything before sample 0
            // taken as zero. For the first stage's impulse that gives y[0] = a and y[1] = 1 - a *
            // a.
            for (std::size_t n = 0; n < v.size(); ++n)
                y[n] = a * v[n] + (n > 0 ? v[n - 1] - a * y[n - 1] : 0.0);
            // The stage's output becomes the next stage's input; after the last pass v holds the
            // response of the whole cascade.
            v = y;
        }
        for (std::size_t n = 0; n < v.size(); ++n) ASSERT_NEAR(out[0][n], v[n], 1e-12) << n;
    }
}

// With mix 0.5 and no feedback the dry signal cancels the chain wherever its
// phase is an odd multiple of 180 degrees: each stage turns through 30, 90 and
// 150 degrees there, at 0.268, 1 and 3.73 times the break frequency on the
// prototype's axis, warped by the bilinear transform.
TEST(PhaserTest, HalfMixWithoutFeedbackNotchesWhereTheChainTurnsThroughOddHalfTurns) {
    constexpr double centre = 1000.0;
    // The ratios hold on the analogue frequency axis, so the centre is moved there by the tangent,
    // scaled, and brought back by the arctangent. For 1000 Hz the three notches land near 268,
    // 1000 and 3665 Hz.
    const double warpedCentre = std::tan(pi * centre / sampleRate);
    for (const double ratio : {std::tan(pi / 12.0), 1.0, std::tan(5.0 * pi / 12.0)}) {
        const double notch = sampleRate / pi * std::atan(ratio * warpedCentre);
        SCOPED_TRACE(testing::Message() << "notch at " << notch << " Hz");
        GeneratorHarness h;
        const Channels out =
            render(h, phaser(sineSource(notch), {.rate = 3.0, .depth = 0.0, .centerFreq = centre, .mix = 0.5}), 20);
        // Half the dry sine plus half an equal sine of opposite sign is zero. The start-up
        // transient does not cancel, which is why only the tail is measured.
        EXPECT_LT(settledPeak(out[0], 4800), 1e-6);
        // Off the notch the sum is loud: halfway (in log frequency) to the next.
        GeneratorHarness h2;
        const Channels between = render(
            h2, phaser(sineSource(notch * 1.6), {.rate = 3.0, .depth = 0.0, .centerFreq = centre, .mix = 0.5}), 20);
        EXPECT_GT(settledPeak(between[0], 4800), 0.1);
    }
    // Unwarped, the upper notch would sit 0.7 % lower: the warp is there.
    GeneratorHarness h;
    // 3.7320508 is tan(75 degrees), the upper ratio without the warp. It gives about 3732 Hz, far
    // enough from the true notch near 3665 Hz for the sum to stay above the bound.
    const double unwarped = 3.7320508 * centre;
    const Channels out =
        render(h, phaser(sineSource(unwarped), {.rate = 3.0, .depth = 0.0, .centerFreq = centre, .mix = 0.5}), 20);
    EXPECT_GT(settledPeak(out[0], 4800), 1e-3);
}

TEST(PhaserTest, MixOneWithoutFeedbackIsAPurePhaseShift) {
    // An all-pass has gain 1 at every frequency, so six in a row leave a unit sine's amplitude
    // alone. The list has frequencies on both sides of the 700 Hz break, where the chain turns the
    // phase by very different amounts.
    for (const double frequency : {50.0, 440.0, 1000.0, 5000.0, 15000.0}) {
        SCOPED_TRACE(frequency);
        GeneratorHarness h;
        const Channels out =
            render(h, phaser(sineSource(frequency), {.rate = 0.0, .depth = 0.0, .centerFreq = 700.0}), 20);
        EXPECT_NEAR(settledPeak(out[0], 4800), 1.0, 1e-3);
    }
}

// Clamped and limited settings act exactly as the values they are held at.
TEST(PhaserTest, SettingsOutOfRangeActAsTheLimitsTheyAreHeldAt) {
    struct Case {
        const char* name;
        Setting given;
        Setting actsAs;
    };
    // Every value here is inside its limits, and feedback and mix are both partial, so each case
    // differs from its twin only in the settings it changes and those changes can reach the
    // output.
    const Setting base{.rate = 2.0, .depth = 0.6, .centerFreq = 900.0, .feedback = 0.5, .stages = 6, .mix = 0.5};
    auto with = [&base](auto change) {
        Setting s = base;
        change(s);
        return s;
    };
    // The cases that push a numeric centre past a limit also set depth 0, so the break frequency
    // equals the centre and the limit alone decides it. The NaN centre and NaN rate keep depth 0.6
    // but are matched with depth 0: NaN passes through the sweep's arithmetic, so the break
    // frequency stays at the upper limit with no sweep left.
    const Case cases[] = {
        {"feedback 1.5 acts as 0.9", with([](Setting& s) { s.feedback = 1.5; }),
         with([](Setting& s) { s.feedback = 0.9; })},
        {"NaN feedback acts as 0.9", with([](Setting& s) { s.feedback = nan; }),
         with([](Setting& s) { s.feedback = 0.9; })},
        {"negative feedback acts as 0", with([](Setting& s) { s.feedback = -0.5; }),
         with([](Setting& s) { s.feedback = 0.0; })},
        {"depth 2 acts as 1", with([](Setting& s) { s.depth = 2.0; }), with([](Setting& s) { s.depth = 1.0; })},
        {"negative depth acts as 0", with([](Setting& s) { s.depth = -1.0; }),
         with([](Setting& s) { s.depth = 0.0; })},
        {"mix 3 acts as 1", with([](Setting& s) { s.mix = 3.0; }), with([](Setting& s) { s.mix = 1.0; })},
        {"NaN mix acts as 1", with([](Setting& s) { s.mix = nan; }), with([](Setting& s) { s.mix = 1.0; })},
        {"a centre at half the sample rate is held at 23999 Hz",
         with([](Setting& s) { s.centerFreq = 24000.0; s.depth = 0.0; }),
         with([](Setting& s) { s.centerFreq = 23999.0; s.depth = 0.0; })},
        {"a centre above half the sample rate is held at 23999 Hz",
         with([](Setting& s) { s.centerFreq = 1e9; s.depth = 0.0; }),
         with([](Setting& s) { s.centerFreq = 23999.0; s.depth = 0.0; })},
        {"a centre of 0 with depth 0 is held at 1 Hz",
         with([](Setting& s) { s.centerFreq = 0.0; s.depth = 0.0; }),
         with([](Setting& s) { s.centerFreq = 1.0; s.depth = 0.0; })},
        {"a negative centre is held at 1 Hz", with([](Setting& s) { s.centerFreq = -500.0; s.depth = 0.0; }),
         with([](Setting& s) { s.centerFreq = 1.0; s.depth = 0.0; })},
        {"a NaN centre is held at the upper limit", with([](Setting& s) { s.centerFreq = nan; }),
         with([](Setting& s) { s.centerFreq = 23999.0; s.depth = 0.0; })},
        {"a NaN rate holds the break frequency at the upper limit", with([](Setting& s) { s.rate = nan; }),
         with([](Setting& s) { s.centerFreq = 23999.0; s.depth = 0.0; })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeneratorHarness h1, h2;
        // The comparison is exact, and since NaN never equals itself, a NaN that leaked into both
        // outputs would fail here as well.
        EXPECT_EQ(render(h1, phaser(noiseSource(), c.given), 3), render(h2, phaser(noiseSource(), c.actsAs), 3));
    }
}

TEST(PhaserTest, MixZeroReturnsTheInputExactly) {
    GeneratorHarness h;
    // The chain still runs with strong feedback, so any trace of it in the output breaks the exact
    // match with the dry noise.
    const Channels out = render(h, phaser(noiseSource(), {.rate = 4.0, .feedback = 0.9, .mix = 0.0}), 3);
    for (std::size_t n = 0; n < out[0].size(); ++n) ASSERT_EQ(out[0][n], noise(static_cast<std::int64_t>(n))) << n;
}

TEST(PhaserTest, FeedbackRingsTheChainLonger) {
    // An impulse through the chain alone: feedback puts the output back in,
    // so energy long after the impulse grows with it.
    auto lateEnergy = [](double feedback) {
        GeneratorHarness h;
        const Channels out =
            render(h, phaser(TestSource::impulse(), {.rate = 0.0, .depth = 0.0, .feedback = feedback}), 2);
        double energy = 0.0;
        // At 800 Hz the coefficient is about -0.9, so without feedback a stage dies away roughly
        // as 0.9 to the power n and little is left by sample 200. What remains in the other 824
        // samples is mainly what the loop has sent round again.
        for (std::size_t n = 200; n < out[0].size(); ++n) energy += out[0][n] * out[0][n];
        return energy;
    };
    EXPECT_GT(lateEnergy(0.5), 10.0 * lateEnergy(0.0));
    EXPECT_GT(lateEnergy(0.9), 10.0 * lateEnergy(0.5));
}

// ---- The LFO -------------------------------------------------------------------------

// A quarter cycle per sample, depth 1: were the phase used before it moved,
// the first sample would see the centre; advanced first, it sees phase 0.25,
// twice the centre. One stage's response to an impulse at sample 0 is a, so
// four give a^4.
TEST(PhaserTest, TheFirstSampleOfAFreshPhaserUsesThePhaseRateOverTheSampleRate) {
    GeneratorHarness h;
    // A rate of 12000 moves the phase by 0.25 a sample, where the sine is 1, so the break
    // frequency is 2000 * (1 + 1) = 4000 Hz. The coefficient there is about -0.577 and its fourth
    // power 1/9. Mix 1 and feedback 0, the defaults, keep other terms out of that first sample.
    auto g = phaser(TestSource::impulse(), {.rate = sampleRate / 4.0, .depth = 1.0, .centerFreq = 2000.0, .stages = 4});
    h.beginSegment({.length = 1});
    const double first = h.pullAgain(g, 1).channel(0)[0];
    EXPECT_NEAR(first, std::pow(allPassCoefficient(4000.0), 4), 1e-15);
    // Exact equality works because 12000 / 48000 is exact in binary.
    EXPECT_EQ(g->lfoPhase(), 0.25);
}

TEST(PhaserTest, TheLfoPhaseRunsOnAcrossBlocksAndWrapsOnce) {
    GeneratorHarness h;
    // The generator is kept in a variable so that its phase can be read after the run. One step,
    // 7.5 / 48000, has no exact binary form, so the check leaves room for rounding built up over
    // the additions.
    auto g = phaser(noiseSource(), {.rate = 7.5});
    render(h, g, 10);
    // 5120 samples at 7.5 / 48000 cycles each: 0.8 of a cycle.
    EXPECT_NEAR(g->lfoPhase(), 0.8, 1e-9);
}

// ---- Inputs ------------------------------------------------------------------------

std::shared_ptr<Phaser::Audio> modulatedPhaser(int stages) {
    // Each setting but the stage count varies per sample, and some formulas cross their limits:
    // depth spans -0.1 to 1.1 and feedback 0 to 1, past the 0.9 it is held at. The noise offsets
    // 3, 99 and 7 keep those controls from moving in step with the input, which uses the same
    // hash.
    return std::make_shared<Phaser::Audio>(Phaser::Parameters{
        .input = noiseSource(),
        .rate = runningSource([](std::int64_t n) { return 2.0 + std::sin(n * 0.0003); }),
        .depth = runningSource([](std::int64_t n) { return 0.5 + 0.6 * std::sin(n * 0.0007); }),
        .centerFreq = runningSource([](std::int64_t n) { return 900.0 + 400.0 * std::sin(n * 0.001); }),
        .feedback = runningSource([](std::int64_t n) { return 0.5 + 0.5 * noise(n + 3); }),
        .stages = stages,
        .mix = runningSource([](std::int64_t n) { return 0.5 + 0.4 * noise(n + 99); }),
        .sampleRate = sampleRate,
        .mul = runningSource([](std::int64_t n) { return 1.0 + 0.1 * noise(n + 7); }),
        .add = 0.25});
}

TEST(PhaserTest, SplitBlocksGiveBitIdenticalOutput) {
    for (const int stages : {4, 6, 8}) {
        GeneratorHarness h1, h2;
        // Filter memory, the fed-back sample and the LFO phase must all carry over a cut in
        // mid-block; losing any of them or working per segment would change bits after the first
        // cut.
        EXPECT_EQ(render(h1, modulatedPhaser(stages), 4), render(h2, modulatedPhaser(stages), 4, {1, 300}));
    }
}

// Constant settings run a loop of their own: it must give the samples the
// same settings give as generators.
TEST(PhaserTest, HeldAndPulledSettingsGiveTheSameSamples) {
    // The defaults come first, then depth, centre and feedback beyond their limits, then NaN for
    // rate and mix, so both loops have to apply the same limits and the same NaN handling.
    for (const Setting& s : {Setting{}, Setting{.rate = 3.0, .depth = 1.5, .centerFreq = 30000.0, .feedback = 2.0,
                                                .stages = 8, .mix = 0.3},
                             Setting{.rate = nan, .depth = 0.2, .centerFreq = 300.0, .feedback = 0.7, .stages = 4,
                                     .mix = nan}}) {
        GeneratorHarness h1, h2;
        const Channels held = render(h1, phaser(noiseSource(), s), 3);
        const Channels pulled = render(h2, std::make_shared<Phaser::Audio>(Phaser::Parameters{
                                               .input = noiseSource(),
                                               .rate = TestSource::constant(s.rate),
                                               .depth = TestSource::constant(s.depth),
                                               .centerFreq = TestSource::constant(s.centerFreq),
                                               .feedback = TestSource::constant(s.feedback),
                                               .stages = s.stages,
                                               .mix = TestSource::constant(s.mix),
                                               .sampleRate = sampleRate}),
                                       3);
        // Equality is exact, so a change to the arithmetic in one loop, even to the order of
        // operations, has to be made in the other too.
        EXPECT_EQ(held, pulled);
    }
}

TEST(PhaserTest, MulAndAddApplyLast) {
    const Setting s{.rate = 1.5, .feedback = 0.4, .mix = 0.6};
    GeneratorHarness h1, h2;
    const Channels plain = render(h1, phaser(noiseSource(), s), 2);
    // Feedback is on, so scaling inside the loop instead of after it would alter the later
    // samples. The order matters as well: a plain sample of 0.25 must give 0.25 * 2 + 0.5 = 1.0,
    // while adding first would give 1.5.
    const Channels scaled = render(h2, std::make_shared<Phaser::Audio>(Phaser::Parameters{
                                           .input = noiseSource(), .rate = s.rate, .depth = s.depth,
                                           .centerFreq = s.centerFreq, .feedback = s.feedback, .stages = s.stages,
                                           .mix = s.mix, .sampleRate = sampleRate, .mul = 2.0, .add = 0.5}),
                                   2);
    for (std::size_t n = 0; n < plain[0].size(); ++n) ASSERT_DOUBLE_EQ(scaled[0][n], plain[0][n] * 2.0 + 0.5);
}

TEST(PhaserTest, AnInputWithoutAChannelIsSilenceAndAShortOneEndsInZeros) {
    // The source would be a steady 0.5 if it were read, so an output of exact zeros shows that the
    // missing channel counts as silence.
    auto gone = TestSource::constant(0.5);
    gone->returns = TestSource::Returns::noChannel;
    GeneratorHarness h;
    EXPECT_EQ(render(h, phaser(gone, {.feedback = 0.9, .mix = 0.5}), 2)[0], std::vector<double>(1024, 0.0));

    auto shortPull = noiseSource();
    shortPull->returnsAtMost = 100;
    // The twin spells out the expected input: the first 100 samples of each block of 512, then
    // zeros. The index runs on, so the second block starts again with noise(512), and the chain
    // keeps ringing through the zeros in both runs.
    auto truncated = runningSource([](std::int64_t n) { return n % 512 < 100 ? noise(n) : 0.0; });
    GeneratorHarness h1, h2;
    EXPECT_EQ(render(h1, phaser(shortPull, {.mix = 0.5}), 2), render(h2, phaser(truncated, {.mix = 0.5}), 2));
}

TEST(PhaserTest, PullsAllocateNothing) {
    GeneratorHarness h;
    auto gone = TestSource::constant(0.5);
    gone->returns = TestSource::Returns::noChannel;
    std::vector<std::shared_ptr<Generator>> generators{modulatedPhaser(4), modulatedPhaser(8), phaser(gone, {}),
                                                       phaser(noiseSource(), {.rate = nan, .feedback = 0.9})};
    // The generators and the segment list are built before the guard exists, because building them
    // allocates.
    const auto segments = GeneratorHarness::variedSegments();
    AllocationGuard guard;
    h.pullRoots(generators, segments);
    // The second pass pulls the same generators again, with the filter state and phase left by the
    // first.
    h.pullRoots(generators, segments);
}

}  // namespace
}  // namespace fuzzmoor::test
