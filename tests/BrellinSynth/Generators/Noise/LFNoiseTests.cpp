/*
 * Tests three noise generators that draw new random values at a given frequency: one holds each
 * value, one joins them with straight lines and one with curves. Expected samples are mostly
 * computed by bipolarAfter, which repeats the generator's own draws from a state read before the
 * pull. Construction already makes the first draws, so a state read afterwards lies beyond them.
 * Control forms are checked at the last sample of a control block, where the ramp reaches the
 * block's value.
 */
#include "BrellinSynth/Generators/Noise/LFCurveNoise.h"
#include "BrellinSynth/Generators/Noise/LFLineNoise.h"
#include "BrellinSynth/Generators/Noise/LFStepNoise.h"

#include "BrellinSynth/Random/BrellinRandom.h"
#include "tests/BrellinSynth/Generators/Noise/NoiseFamilyChecks.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

using noise::noiseRow;
using noise::pullOnce;

constexpr double sampleRate = 48000.0;
constexpr double inf = std::numeric_limits<double>::infinity();

FUZZMOOR_CONFORMANCE_ROW(LFStepNoiseAudio) {
    ConformanceRow row = noiseRow<LFStepNoise::Audio>("LFStepNoise.Audio", RateClass::audio, {.freq = 3000.0});
    // The cast is to a reference, so it throws std::bad_cast if the row is ever given a generator
    // of another type.
    row.floatValue = [](GeneratorHarness&, Generator& g) {
        return dynamic_cast<LFStepNoise::Audio&>(g).currentValue();
    };
    return row;
}
FUZZMOOR_CONFORMANCE_ROW(LFStepNoiseControl) {
    return noiseRow<LFStepNoise::Control>("LFStepNoise.Control", RateClass::controlBlockControl, {.freq = 3000.0});
}
FUZZMOOR_CONFORMANCE_ROW(LFLineNoiseAudio) {
    ConformanceRow row = noiseRow<LFLineNoise::Audio>("LFLineNoise.Audio", RateClass::audio, {.freq = 3000.0});
    // Interpolates from the segment's ends and the fraction already covered: a start of 0, an end
    // of 0.8 and a fraction of 0.25 give 0.2.
    row.floatValue = [](GeneratorHarness&, Generator& g) {
        const auto& line = dynamic_cast<LFLineNoise::Audio&>(g);
        return line.startValue() + (line.endValue() - line.startValue()) * line.segmentFraction();
    };
    return row;
}
FUZZMOOR_CONFORMANCE_ROW(LFLineNoiseControl) {
    return noiseRow<LFLineNoise::Control>("LFLineNoise.Control", RateClass::controlBlockControl, {.freq = 3000.0});
}
FUZZMOOR_CONFORMANCE_ROW(LFCurveNoiseAudio) {
    return noiseRow<LFCurveNoise::Audio>("LFCurveNoise.Audio", RateClass::audio, {.freq = 3000.0});
}
FUZZMOOR_CONFORMANCE_ROW(LFCurveNoiseControl) {
    return noiseRow<LFCurveNoise::Control>("LFCurveNoise.Control", RateClass::controlBlockControl, {.freq = 3000.0});
}

std::vector<noise::NoiseFamily> families(double freq) {
    return {
        noise::noiseFamily<LFStepNoise::Audio, LFStepNoise::Control>("LFStep", NoiseClass::lfStepNoise, {.freq = freq}),
        noise::noiseFamily<LFLineNoise::Audio, LFLineNoise::Control>("LFLine", NoiseClass::lfLineNoise, {.freq = freq}),
        noise::noiseFamily<LFCurveNoise::Audio, LFCurveNoise::Control>("LFCurve", NoiseClass::lfCurveNoise,
                                                                       {.freq = freq})};
}

// Gives the draw number `steps` after `state`, counting from 1, with a unit value u mapped to 2u -
// 1, so 0.75 becomes 0.5. Callers compare with ==, so the arithmetic has to round just as the
// generators' does.
double bipolarAfter(std::uint64_t state, std::uint64_t steps) {
    return BrellinRandom::unitOf(BrellinRandom::jumped(state, steps)) * 2.0 - 1.0;
}

// ---- Audio forms ------------------------------------------------------------------

TEST(LFStepNoiseTest, HoldsEachValueForItsStepFromTheFirstSample) {
    GeneratorHarness h;
    auto step = std::make_shared<LFStepNoise::Audio>(LFStepNoise::Parameters{.freq = 1200.0, .seed = 3});
    const std::uint64_t start = step->rngState();
    const std::vector<double> out = pullOnce(h, step);
    // At 1200 Hz a step lasts 48000 / 1200 = 40 samples. Integer division picks the draw: samples
    // 0 to 39 use draw 1, sample 40 starts draw 2 and sample 511 falls in draw 13. Draw 1 is made
    // at the first sample and replaces the value drawn at construction.
    for (int i = 0; i < 512; ++i) ASSERT_EQ(out[i], bipolarAfter(start, i / 40 + 1)) << "sample " << i;

    // Above the sample rate: a new value every sample.
    auto fast = std::make_shared<LFStepNoise::Audio>(LFStepNoise::Parameters{.freq = 3 * sampleRate, .seed = 3});
    const std::uint64_t fastStart = fast->rngState();
    const std::vector<double> every = pullOnce(h, fast, 100);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(every[i], bipolarAfter(fastStart, i + 1)) << "sample " << i;
    // After a pull, floatValue reports the last sample sent out and does not move on to a new
    // value.
    EXPECT_EQ(fast->floatValue(h.graph()), every[99]);
}

// The first sample draws once even at frequency 0, and that value is held for as long as the
// frequency stays 0. Sample 100 brings 4800 Hz, or 10 samples a step, and draws at once: samples
// 100 to 109 use draw 2 and samples 110 to 119 use draw 3.
TEST(LFStepNoiseTest, AStoppedCountdownRestartsAtTheFirstPositiveFrequency) {
    GeneratorHarness h;
    auto freq = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return i < 100 ? 0.0 : sampleRate / 10; });
    auto step = std::make_shared<LFStepNoise::Audio>(LFStepNoise::Parameters{.freq = freq, .seed = 8});
    const std::uint64_t start = step->rngState();
    const std::vector<double> out = pullOnce(h, step, 130);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(out[i], bipolarAfter(start, 1)) << "sample " << i;
    for (int i = 100; i < 130; ++i) ASSERT_EQ(out[i], bipolarAfter(start, 2 + (i - 100) / 10)) << "sample " << i;
}

// At 1e9 Hz a step lasts 0.000048 samples, so the countdown falls short by nearly a whole sample
// each time. If that shortfall were carried over, the steps after the burst would be cut short;
// instead draw 101 is held for its full 10 samples.
TEST(LFStepNoiseTest, AFastBurstLeavesTheNextStepWhole) {
    GeneratorHarness h;
    // 100 samples far above the sample rate, then 10 samples a step.
    auto freq = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return i < 100 ? 1e9 : sampleRate / 10; });
    auto step = std::make_shared<LFStepNoise::Audio>(LFStepNoise::Parameters{.freq = freq, .seed = 8});
    const std::uint64_t start = step->rngState();
    const std::vector<double> out = pullOnce(h, step, 130);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(out[i], bipolarAfter(start, i + 1)) << "sample " << i;
    for (int i = 100; i < 130; ++i) ASSERT_EQ(out[i], bipolarAfter(start, 101 + (i - 100) / 10)) << "sample " << i;
}

TEST(LFNoiseTest, AnInfiniteFrequencyDrawsEverySampleAndTheLineRecovers) {
    GeneratorHarness h;
    // The source depends on the number of its compute, not on the sample, so the first pull sees
    // infinity throughout and the second sees 12000 Hz.
    auto freq = std::make_shared<TestSource>(1, [](int compute, int, std::int64_t) {
        return compute == 1 ? std::numeric_limits<double>::infinity() : sampleRate / 4;
    });
    auto line = std::make_shared<LFLineNoise::Audio>(LFLineNoise::Parameters{.freq = freq, .seed = 8});
    const std::uint64_t start = line->rngState();
    // Segments of zero length must not put a NaN or an infinity into the output, nor into the
    // state that the second pull carries on from.
    for (const double x : pullOnce(h, line, 64)) ASSERT_TRUE(std::isfinite(x));
    EXPECT_EQ(line->rngState(), BrellinRandom::jumped(start, 64));
    // Back at a quarter of the sample rate, a new value every fourth sample.
    const std::vector<double> next = pullOnce(h, line, 16);
    for (const double x : next) ASSERT_TRUE(std::isfinite(x));
    EXPECT_EQ(line->rngState(), BrellinRandom::jumped(start, 64 + 4));
}

TEST(LFLineNoiseTest, TheFirstLineRunsFromZeroToTheFirstValue) {
    GeneratorHarness h;
    auto line = std::make_shared<LFLineNoise::Audio>(LFLineNoise::Parameters{.freq = sampleRate / 4, .seed = 5});
    EXPECT_EQ(line->floatValue(h.graph()), 0.0);
    // The end value and the state are read before the pull, which replaces both as it passes from
    // segment to segment.
    const double e = line->endValue();
    const std::uint64_t start = line->rngState();
    // Segments last 4 samples. Sample 4 ends the first line on e and starts the second, so sample
    // 6 is halfway to the next value and sample 8 is exactly on it. Nine samples are the fewest
    // that include that point.
    const std::vector<double> out = pullOnce(h, line, 9);
    EXPECT_EQ(std::vector<double>(out.begin(), out.begin() + 5), (std::vector<double>{0, e / 4, e / 2, 3 * e / 4, e}));
    const double next = bipolarAfter(start, 1);
    EXPECT_EQ(out[6], e + (next - e) * 0.5);
    EXPECT_EQ(out[8], next);
}

TEST(LFCurveNoiseTest, EachSegmentStartsOnItsValueAndReachesTheNextOneSegmentLater) {
    GeneratorHarness h;
    auto curve = std::make_shared<LFCurveNoise::Audio>(LFCurveNoise::Parameters{.freq = sampleRate / 8, .seed = 5});
    // The first segment runs from y1 to y2, both drawn at construction. With 8 samples a segment,
    // y1 is due at sample 0, y2 at 8, and the four later draws at 16, 24, 32 and 40, which is why
    // 41 samples are pulled.
    std::vector<double> values{curve->y1(), curve->y2()};
    for (std::uint64_t k = 1; k <= 4; ++k) values.push_back(bipolarAfter(curve->rngState(), k));
    const std::vector<double> out = pullOnce(h, curve, 41);
    for (int segment = 0; segment <= 5; ++segment)
        EXPECT_EQ(out[8 * segment], values[segment]) << "segment " << segment;
}

// Zero and negative frequencies both stop the movement. The line stays at its initial start value
// of 0, and the curve stays at y1.
TEST(LFNoiseTest, AFrequencyOfZeroHoldsTheSegmentStart) {
    GeneratorHarness h;
    auto line = std::make_shared<LFLineNoise::Audio>(LFLineNoise::Parameters{.freq = 0.0, .seed = 5});
    auto curve = std::make_shared<LFCurveNoise::Audio>(LFCurveNoise::Parameters{.freq = -3.0, .seed = 5});
    for (const double x : pullOnce(h, line)) ASSERT_EQ(x, 0.0);
    const double y1 = curve->y1();
    for (const double x : pullOnce(h, curve)) ASSERT_EQ(x, y1);
}

// ---- Control forms ----------------------------------------------------------------

TEST(LFNoiseControlTest, TwoAndAHalfPeriodsPerControlBlockDrawTwiceAndEndHalfway) {
    GeneratorHarness h({.controlBlockSize = 64});
    const double freq = 2.5 * sampleRate / 64;
    auto step = std::make_shared<LFStepNoise::Control>(LFStepNoise::Parameters{.freq = freq, .seed = 2});
    auto line = std::make_shared<LFLineNoise::Control>(LFLineNoise::Parameters{.freq = freq, .seed = 2});
    const std::uint64_t stepStart = step->rngState();
    const std::uint64_t lineStart = line->rngState();
    const std::vector<double> s = pullOnce(h, step, 64);
    EXPECT_EQ(step->rngState(), BrellinRandom::jumped(stepStart, 2));
    EXPECT_EQ(s[63], bipolarAfter(stepStart, 2));
    EXPECT_EQ(step->phase(), 0.5);
    const std::vector<double> l = pullOnce(h, line, 64);
    const double a = bipolarAfter(lineStart, 1);
    const double b = bipolarAfter(lineStart, 2);
    EXPECT_EQ(l[63], a + (b - a) * 0.5);
    // The output ramps from 0 to the block's value, so the 32nd of 64 samples is halfway there.
    EXPECT_EQ(l[31], l[63] * 32 / 64);
}

TEST(LFNoiseControlTest, OneValuePerControlBlockAndAFrequencyOfZeroHolds) {
    GeneratorHarness h({.controlBlockSize = 64});
    // One period per control block: each block's value is the next draw.
    auto step = std::make_shared<LFStepNoise::Control>(LFStepNoise::Parameters{.freq = sampleRate / 64, .seed = 2});
    const std::uint64_t start = step->rngState();
    const std::vector<double> out = pullOnce(h, step, 512);
    // A pull of 512 samples covers 8 control blocks of 64, and each reaches its own draw on its
    // last sample: index 63 for draw 1, index 127 for draw 2.
    for (int block = 0; block < 8; ++block) EXPECT_EQ(out[64 * block + 63], bipolarAfter(start, block + 1));

    auto held = std::make_shared<LFStepNoise::Control>(LFStepNoise::Parameters{.freq = 0.0, .seed = 2});
    const double v = held->currentValue();
    // The first pull holds the ramp up from 0, so its samples are dropped; only from the second
    // pull on is the output constant.
    pullOnce(h, held, 512);
    for (const double x : pullOnce(h, held, 512)) ASSERT_EQ(x, v);
}

// At 1e12 Hz a control block of 64 samples spans over 1.3 billion periods, so drawing once per
// period would stall the pull. The limit of one draw per sample gives 4 * 512 = 2048 draws in
// total.
TEST(LFNoiseControlTest, HugeAndInfiniteFrequenciesTakeAtMostOneValuePerSample) {
    for (const double freq : {inf, 1e300, 1e12}) {
        SCOPED_TRACE(freq);
        GeneratorHarness h({.controlBlockSize = 64});
        auto step = std::make_shared<LFStepNoise::Control>(LFStepNoise::Parameters{.freq = freq, .seed = 2});
        auto curve = std::make_shared<LFCurveNoise::Control>(LFCurveNoise::Parameters{.freq = freq, .seed = 2});
        const std::uint64_t start = step->rngState();
        for (int block = 0; block < 4; ++block) {
            for (const double x : pullOnce(h, step)) ASSERT_TRUE(std::isfinite(x));
            for (const double x : pullOnce(h, curve)) ASSERT_TRUE(std::isfinite(x));
        }
        EXPECT_EQ(step->rngState(), BrellinRandom::jumped(start, 4 * 512));
        // These two bounds also catch a phase that has turned into NaN, since every ordered
        // comparison with NaN is false.
        EXPECT_GE(step->phase(), 0.0);
        EXPECT_LT(step->phase(), 1.0);
    }
}

// ---- Every class ------------------------------------------------------------------

TEST(LFNoiseTest, SeedsStartFromTheClassConstantsBeforeTheFirstDraws) {
    for (const NoiseForm form : {NoiseForm::audio, NoiseForm::control}) {
        const NoiseSeedConstants c = noiseSeedConstants(NoiseClass::lfStepNoise, form);
        // Reads the value straight after construction, which makes the first draw, so no harness
        // or pull is needed.
        const auto make = [form](std::uint64_t seed) -> double {
            return form == NoiseForm::audio ? LFStepNoise::Audio({.seed = seed}).currentValue()
                                            : LFStepNoise::Control({.seed = seed}).currentValue();
        };
        // A seed equal to the salt starts from the salt itself, and seed 0 starts from
        // zeroSeedReplacement.
        EXPECT_EQ(make(c.salt), bipolarAfter(c.salt, 1));
        EXPECT_EQ(make(0), bipolarAfter(c.zeroSeedReplacement, 1));
    }
    const NoiseSeedConstants line = noiseSeedConstants(NoiseClass::lfLineNoise, NoiseForm::audio);
    EXPECT_EQ(LFLineNoise::Audio({.seed = 0}).endValue(), bipolarAfter(line.zeroSeedReplacement, 1));
    const NoiseSeedConstants curve = noiseSeedConstants(NoiseClass::lfCurveNoise, NoiseForm::control);
    // The curve makes several draws when it is built, in order: y0 comes from the first and y2
    // from the third.
    const LFCurveNoise::Control c({.seed = curve.salt});
    EXPECT_EQ(c.y0(), bipolarAfter(curve.salt, 1));
    EXPECT_EQ(c.y2(), bipolarAfter(curve.salt, 3));
    // One seed given to both forms must not produce the same first value, so the audio and control
    // forms do not run in step.
    EXPECT_NE(LFStepNoise::Audio({.seed = 9}).currentValue(), LFStepNoise::Control({.seed = 9}).currentValue());
}

// At 1000 Hz a segment lasts 48 samples, which does not divide a 512-sample block, so segments
// carry over from one pull to the next. The allocation check adds a line whose frequency comes
// from another generator.
TEST(LFNoiseTest, TickSourceSplitPullsAndAllocation) {
    for (const noise::NoiseFamily& f : families(1000.0)) {
        noise::expectTheTickSourceIsReadOnce(f);
        noise::expectWholeAndSplitPullsAgree(f);
    }
    noise::expectPullsAllocateNothing(families(5000.0), {std::make_shared<LFLineNoise::Audio>(LFLineNoise::Parameters{
                                                            .freq = TestSource::line({100.0}, 200.0), .seed = 1})});
}

}  // namespace
}  // namespace fuzzmoor::test
