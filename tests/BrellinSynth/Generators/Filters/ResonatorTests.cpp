/*
 * Checks three two-pole generators, ResonatingFilter, RingingFilter and Formlet, against measured
 * spectra and decay, against coefficients worked out by resonatorByDecay, and against recurrences
 * written out in the tests. The Formlet tests build on the first filter: a Formlet is expected to
 * equal a resonator with the decay time minus one with the attack time, both fed the same input.
 * Coefficients are cached while the parameters are constant, and the cache is filled by rendering,
 * so tests render first and inspect it afterwards.
 */
#include "BrellinSynth/Generators/Filters/Formlet.h"
#include "BrellinSynth/Generators/Filters/ResonatingFilter.h"
#include "BrellinSynth/Generators/Filters/RingingFilter.h"
#include "BrellinSynth/Graph/GraphEngine.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/SpectrumPeaks.h"
#include "tests/support/TestSignals.h"
#include "tests/support/GeneratorChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// The expected coefficients are designed at this rate and some are compared exactly, so it has to
// match the rate the harness renders at.
constexpr double rate = 48000.0;

std::shared_ptr<ResonatingFilter::Audio> resonating(ValidGeneratorInput input, ValidGeneratorInput freq,
                                                    ValidGeneratorInput decay) {
    return std::make_shared<ResonatingFilter::Audio>(
        ResonatingFilter::Parameters{.input = std::move(input), .freq = std::move(freq), .decayTime = std::move(decay)});
}
std::shared_ptr<RingingFilter::Audio> ringing(ValidGeneratorInput input, ValidGeneratorInput freq,
                                              ValidGeneratorInput bandwidth) {
    return std::make_shared<RingingFilter::Audio>(
        RingingFilter::Parameters{.input = std::move(input), .freq = std::move(freq), .bandwidth = std::move(bandwidth)});
}
Formlet::Parameters formletParameters(ValidGeneratorInput input, ValidGeneratorInput freq, ValidGeneratorInput attack,
                                      ValidGeneratorInput decay) {
    return Formlet::Parameters{.input = std::move(input),
                               .freq = std::move(freq),
                               .attackTime = std::move(attack),
                               .decayTime = std::move(decay)};
}

// A closed formula of the sample index, so a test can work out the expected input at any n without
// rendering the source. The value stays within 0.7 either way.
double x(std::int64_t n) { return 0.5 * std::sin(0.21 * static_cast<double>(n)) + 0.2 * std::cos(2.3 * static_cast<double>(n)); }
std::shared_ptr<TestSource> signal() {
    auto s = std::make_shared<TestSource>(1, [](int, std::int64_t n) { return x(n); });
    // Lets n run on across blocks. Tests that compare sample n of several blocks with x(n) depend
    // on it.
    s->running = true;
    return s;
}

// Leaves only the sample rate open, so two engines differ in nothing else and a new design can
// only be due to the rate.
struct RateEngine : GraphEngine {
    explicit RateEngine(double r) : GraphEngine(512, 64, r, 0, 0) {}
};

FUZZMOOR_CONFORMANCE_ROW(ResonatingFilterAudio) {
    ConformanceRow row;
    row.name = "ResonatingFilter.Audio";
    row.make = [](GeneratorHarness&) { return resonating(signal(), 660.0, 0.3); };
    return row;
}
FUZZMOOR_CONFORMANCE_ROW(RingingFilterAudio) {
    ConformanceRow row;
    row.name = "RingingFilter.Audio";
    row.make = [](GeneratorHarness&) { return ringing(signal(), 660.0, 30.0); };
    return row;
}
FUZZMOOR_CONFORMANCE_ROW(FormletAudio) {
    ConformanceRow row;
    row.name = "Formlet.Audio";
    row.make = [](GeneratorHarness&) {
        return std::make_shared<Formlet::Audio>(formletParameters(signal(), 500.0, 0.01, 0.2));
    };
    return row;
}
FUZZMOOR_CONFORMANCE_ROW(FormletControl) {
    ConformanceRow row;
    row.name = "Formlet.Control";
    row.make = [](GeneratorHarness&) {
        // The control version steps once per block, which at 48000 Hz and 512 samples is 93.75
        // times a second. A frequency of 5 Hz is well below half of that, where the audio row's
        // 500 Hz would not be.
        return std::make_shared<Formlet::Control>(formletParameters(0.3, 5.0, 0.01, 0.2));
    };
    // The other rows keep the default class. This one has to say that its output changes only from
    // block to block.
    row.rateClass = RateClass::blockRateControl;
    return row;
}

// Level of n samples starting at from, in decibels. Ten times the logarithm of the mean square
// equals twenty times that of its root, so no square root is needed. The range must lie inside v,
// n must not be 0, and an all-zero stretch gives minus infinity.
double rmsDb(const std::vector<double>& v, std::size_t from, std::size_t n) {
    double sum = 0.0;
    for (std::size_t i = from; i < from + n; ++i) sum += v[i] * v[i];
    return 10.0 * std::log10(sum / static_cast<double>(n));
}

// ---- ResonatingFilter ----------------------------------------------------------

TEST(ResonatingFilterTest, RingsAtItsFrequencyAndFallsSixtyDecibelsInItsDecayTime) {
    const std::vector<double> out = renderBlocks(resonating(TestSource::impulse(), 440.0, 1.0), 225);
    EXPECT_NEAR(dominantFrequency(out, {.start = 48000}), 440.0, 0.5);
    // The windows start 48000 samples apart, exactly the decay time of 1 s. That distance is also
    // 440 whole cycles, so both windows cut the wave at the same phase and the difference shows
    // the decay alone.
    EXPECT_NEAR(rmsDb(out, 4800, 480) - rmsDb(out, 52800, 480), 60.0, 0.5);
}

TEST(ResonatingFilterTest, ClampsKeepDecayZeroAPassAndFrequencyZeroAtATenthOfAHertz) {
    auto pass = resonating(signal(), 440.0, 0.0);
    const std::vector<double> out = renderBlocks(pass, 2);
    // With no decay time the feedback vanishes and b0 becomes 1, so each output sample is the
    // input sample.
    EXPECT_NEAR(pass->cachedCoefficients().b0, 1.0, 1e-12);
    for (std::size_t n = 0; n < out.size(); ++n) ASSERT_NEAR(out[n], x(static_cast<std::int64_t>(n)), 1e-12) << n;

    auto low = resonating(signal(), 0.0, 0.5);
    auto tenth = resonating(signal(), 0.1, 0.5);
    EXPECT_EQ(renderBlocks(low, 2), renderBlocks(tenth, 2));
    // Negative frequencies end at the same lower limit of 0.1 Hz. They are not mirrored to 20 Hz.
    EXPECT_EQ(renderBlocks(resonating(signal(), -20.0, 0.5), 2), renderBlocks(resonating(signal(), 0.1, 0.5), 2));
    EXPECT_EQ(low->cachedCoefficients(), tenth->cachedCoefficients());
}

TEST(ResonatingFilterTest, CacheIsWorkedOutAgainOnlyWhenAParameterOrTheRateChanges) {
    auto f = resonating(signal(), 440.0, 0.5);
    RateEngine at48(48000.0), at44(44100.0);
    f->computeSamples(SynthGraph(&at48, 0, 64), 64);
    // The same parameters at the same rate again: the count must still be 1 after this call.
    f->computeSamples(SynthGraph(&at48, 0, 64), 64);
    EXPECT_EQ(f->designs(), 1u);
    const TwoPoleCoefficients first = f->cachedCoefficients();
    f->computeSamples(SynthGraph(&at44, 0, 64), 64);
    EXPECT_EQ(f->designs(), 2u) << "the rate alone changed";
    EXPECT_NE(f->cachedCoefficients(), first);
    // Shows that the second design used the new rate, not merely that something changed.
    EXPECT_EQ(f->cachedCoefficients(), resonatorByDecay(440.0, 0.5, 44100.0));
}

TEST(ResonatingFilterTest, ModulatedFrequencyMovesTheCoefficientsLinearlyAcrossTheBlock) {
    // A ramp from 300 to 300 + 511 x 2 Hz: the design of sample 0, then of
    // sample 511, moved linearly in between; the cache stays untouched.
    auto f = resonating(signal(), TestSource::line({300.0}, 2.0), 0.2);
    GeneratorHarness h;
    const std::vector<double> out = renderBlocks(h, f, 1);
    // A modulated frequency goes round the cache, so no cached design is counted.
    EXPECT_EQ(f->designs(), 0u);
    const TwoPoleCoefficients a = resonatorByDecay(300.0, 0.2, rate);
    const TwoPoleCoefficients b = resonatorByDecay(300.0 + 511.0 * 2.0, 0.2, rate);
    double y1 = 0.0, y2 = 0.0;
    // The same recurrence computed by hand. Dividing by 511 rather than 512 makes t exactly 1 at
    // the last sample, so the block ends on the design for 1322 Hz. Halfway, the coefficients are
    // averaged, which is not the same as designing for the middle frequency.
    for (int i = 0; i < 512; ++i) {
        const double t = i / 511.0;
        const double b0 = a.b0 + t * (b.b0 - a.b0), na1 = a.na1 + t * (b.na1 - a.na1), na2 = a.na2 + t * (b.na2 - a.na2);
        const double y = b0 * x(i) - na1 * y1 - na2 * y2;
        // y2 has to take the old y1 before y1 is overwritten.
        y2 = y1;
        y1 = y;
        ASSERT_NEAR(out[static_cast<std::size_t>(i)], y, 1e-12) << "sample " << i;
    }
    // With one sample only the start design is used.
    auto one = resonating(TestSource::impulse(), TestSource::line({300.0}, 500.0), 0.2);
    const std::vector<double> first = renderBlocks(h, one, 1, 1);
    // The impulse is 1 at sample 0 and the states are still zero, so the first output is b0
    // itself.
    EXPECT_EQ(first[0], a.b0);
}

// ---- RingingFilter -------------------------------------------------------------

TEST(RingingFilterTest, MinusThreeDecibelWidthIsTheBandwidth) {
    // 1024 blocks of 512 samples are 2^19 samples, exactly the transform length used below. Bins
    // are then about 0.092 Hz apart, fine enough for a tolerance of 1 Hz on a width of 20 Hz.
    const std::vector<double> out = renderBlocks(ringing(TestSource::impulse(), 1000.0, 20.0), 1024);
    const std::vector<double> m = exactMagnitudes(out, 1 << 19);
    const double binHz = rate / (1 << 19);
    std::size_t peak = 0;
    for (std::size_t k = 1; k < m.size(); ++k)
        if (m[k] > m[peak]) peak = k;
    // Minus three decibels is half the power, which is the peak magnitude divided by the square
    // root of two.
    const double half = m[peak] / std::sqrt(2.0);
    // Walks from the peak outwards, up for 1 and down for -1, to the first bin at or below the
    // half-power level, and returns the crossing in Hz. The peak is above that level, so at least
    // one step is taken and the bin before the last is still above it. The spectrum has to fall
    // that far on both sides for the walk to end.
    auto crossing = [&](int direction) {
        std::size_t k = peak;
        while (m[k] > half) k = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(k) + direction);
        const std::size_t inner = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(k) - direction);
        // Linear position between the two bins. With magnitudes 0.8 and 0.6 around a level of 0.7,
        // t is 0.5 and the crossing lies half a bin beyond the inner one. The divisor is above
        // zero because the inner bin is above the level and the outer one is not.
        const double t = (m[inner] - half) / (m[inner] - m[k]);
        return (static_cast<double>(inner) + direction * t) * binHz;
    };
    EXPECT_NEAR(peak * binHz, 1000.0, 1.0);
    EXPECT_NEAR(crossing(1) - crossing(-1), 20.0, 1.0);
}

TEST(RingingFilterTest, RadiusIsHeldWithinTheClamp) {
    auto wide = ringing(signal(), 1000.0, 0.64 * rate);
    auto narrow = ringing(signal(), 1000.0, 0.0);
    renderBlocks(wide, 1);
    renderBlocks(narrow, 1);
    const double w = 2.0 * std::numbers::pi * 1000.0 / rate;
    // na2 is the radius squared, so it cannot show the sign of R. Only na1, which is -2 R cos(w),
    // tells the two limits apart: about +1.9827 for the wide filter and -1.9827 for the narrow
    // one.
    EXPECT_EQ(wide->cachedCoefficients().na2, 0.9999 * 0.9999);
    EXPECT_NEAR(wide->cachedCoefficients().na1, 2.0 * 0.9999 * std::cos(w), 1e-15) << "R = -0.9999";
    EXPECT_NEAR(narrow->cachedCoefficients().na1, -2.0 * 0.9999 * std::cos(w), 1e-15) << "R = 0.9999";
}

// ---- Formlet -------------------------------------------------------------------

TEST(FormletTest, EqualTimesCancelExactly) {
    const std::vector<double> out = renderBlocks(std::make_shared<Formlet::Audio>(formletParameters(signal(), 700.0, 0.1, 0.1)), 3);
    // Exactly zero, without a tolerance: two resonators with equal coefficients and equal input go
    // through the same rounding, so their difference has nothing left over.
    for (std::size_t n = 0; n < out.size(); ++n) ASSERT_EQ(out[n], 0.0) << "sample " << n;
}

// A resonator with a time of 0 passes its input through, so subtracting it takes the dry signal
// away from the decay resonator. Here that holds to the last bit.
TEST(FormletTest, AttackZeroLeavesTheDecayResonatorMinusTheInput) {
    const std::vector<double> formlet =
        renderBlocks(std::make_shared<Formlet::Audio>(formletParameters(signal(), 700.0, 0.0, 0.3)), 3);
    const std::vector<double> decay = renderBlocks(resonating(signal(), 700.0, 0.3), 3);
    for (std::size_t n = 0; n < formlet.size(); ++n)
        ASSERT_EQ(formlet[n], decay[n] - x(static_cast<std::int64_t>(n))) << "sample " << n;
}

TEST(FormletTest, ModulatedFrequencyRingsAsTheResonatorsDo) {
    // Both resonators move as a ResonatingFilter's do under the same ramp.
    auto ramp = [] { return TestSource::line({200.0}, 1.5); };
    const std::vector<double> formlet =
        renderBlocks(std::make_shared<Formlet::Audio>(formletParameters(signal(), ramp(), 0.02, 0.4)), 2);
    const std::vector<double> decay = renderBlocks(resonating(signal(), ramp(), 0.4), 2);
    const std::vector<double> attack = renderBlocks(resonating(signal(), ramp(), 0.02), 2);
    for (std::size_t n = 0; n < formlet.size(); ++n) ASSERT_NEAR(formlet[n], decay[n] - attack[n], 1e-12) << n;
}

TEST(FormletTest, ControlStepsOncePerComputeAndHoldsTheValue) {
    auto f = std::make_shared<Formlet::Control>(formletParameters(1.0, 5.0, 0.05, 0.5));
    GeneratorHarness h;
    // The designs must use the block rate, 93.75 Hz, since one step of the recurrence covers a
    // whole block. At the audio rate the same 5 Hz would turn 512 times too slowly.
    const double controlRate = rate / 512.0;
    const TwoPoleCoefficients d = resonatorByDecay(5.0, 0.5, controlRate);
    const TwoPoleCoefficients a = resonatorByDecay(5.0, 0.05, controlRate);
    double d1 = 0, d2 = 0, a1 = 0, a2 = 0;
    for (int b = 0; b < 6; ++b) {
        const auto p = h.pull(f, {.busOffset = 0, .length = 512});
        // The input is a constant 1.0, so the input term is b0 alone.
        const double dy = d.b0 - d.na1 * d1 - d.na2 * d2;
        const double ay = a.b0 - a.na1 * a1 - a.na2 * a2;
        d2 = d1, d1 = dy, a2 = a1, a1 = ay;
        // One new value per pull, repeated over all 512 samples, and compared exactly.
        for (int i = 0; i < 512; ++i) ASSERT_EQ(p.channel(0)[static_cast<std::size_t>(i)], dy - ay) << b << ":" << i;
    }
}

// ---- Blocks --------------------------------------------------------------------

TEST(ResonatorBlocksTest, WholeOrSplitPullsGiveTheSameBitsAndAllocateNothing) {
    auto ramp = [] { return TestSource::line({200.0}, 1.5); };
    expectSameBitsWholeOrSplit([] { return resonating(signal(), 440.0, 0.5); });
    expectSameBitsWholeOrSplit([] { return ringing(signal(), 440.0, 12.0); });
    expectSameBitsWholeOrSplit([] { return std::make_shared<Formlet::Audio>(formletParameters(signal(), 440.0, 0.01, 0.5)); });
    auto shortInput = signal();
    // The input and the frequency run short at different lengths, 100 and 50 samples, so neither
    // end coincides with the other or with the block.
    shortInput->returnsAtMost = 100;
    auto shortFreq = ramp();
    shortFreq->returnsAtMost = 50;
    // The short ramp is the bandwidth of the ringing filter here and the frequency of the Formlet
    // below, so a short modulator is met in both places.
    expectPullsAllocateNothing({resonating(shortInput, ramp(), 0.5), ringing(shortInput, 300.0, shortFreq),
                                std::make_shared<Formlet::Audio>(formletParameters(shortInput, shortFreq, 0.01, 0.5)),
                                std::make_shared<Formlet::Control>(formletParameters(0.2, 5.0, 0.01, 0.5))});
}

}  // namespace
}  // namespace fuzzmoor::test
