/*
 * Checks the Hilbert transformer and the frequency shifter by rendering known signals through them
 * and measuring the result. Small factories wrap an input in a fresh generator, so a test can pull
 * it through a harness, compare it with its channel views or hand it to shared checks. Levels and
 * phases are measured a second into the output, after the start-up transient has died away. Tests
 * that compare two renders use exact equality, which works because the sources are deterministic
 * functions of the sample index.
 */
#include "BrellinSynth/Generators/Filters/Hilbert.h"
#include "BrellinSynth/Generators/Modulation/FrequencyShifter.h"
#include "BrellinSynth/Generators/Routing/ChannelSelect.h"
#include "BrellinSynth/Graph/Closure.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/SpectrumPeaks.h"
#include "tests/support/TestSignals.h"
#include "tests/support/GeneratorChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

constexpr double rate = 48000.0;

std::shared_ptr<Hilbert::Audio> hilbert(ValidGeneratorInput input) {
    return std::make_shared<Hilbert::Audio>(Hilbert::Parameters{.input = std::move(input)});
}
std::shared_ptr<FrequencyShifter::Audio> shifter(ValidGeneratorInput input, ValidGeneratorInput shift) {
    return std::make_shared<FrequencyShifter::Audio>(
        FrequencyShifter::Parameters{.input = std::move(input), .shiftHz = std::move(shift), .sampleRate = rate});
}

// The samples look irregular but depend on n alone, so two separately made sources give identical
// values. The integer square is reduced before the sine: n = 32 gives 1024 % 977 = 47.
std::shared_ptr<TestSource> noise() {
    auto s = std::make_shared<TestSource>(1, [](int, std::int64_t n) {
        return 0.6 * std::sin(0.011 * static_cast<double>(n)) + 0.3 * std::sin(1.7 * static_cast<double>(n * n % 977));
    });
    // A running source carries its sample index on from one compute to the next, so successive
    // blocks differ and state carried over a block edge matters.
    s->running = true;
    return s;
}

FUZZMOOR_CONFORMANCE_ROW(HilbertAudio) {
    ConformanceRow row;
    row.name = "Hilbert.Audio";
    // The row stores a recipe, not a generator: each call builds its own source and transformer,
    // so no filter state leaks from one use into another.
    row.make = [](GeneratorHarness&) { return hilbert(noise()); };
    row.outputChannels = 2;
    return row;
}

FUZZMOOR_CONFORMANCE_ROW(FrequencyShifterAudio) {
    ConformanceRow row;
    row.name = "FrequencyShifter.Audio";
    row.make = [](GeneratorHarness&) { return shifter(noise(), 37.0); };
    row.outputChannels = 2;
    return row;
}

// ---- The transformer -----------------------------------------------------------

/// The complex amplitude of `samples` [from, from + n) at `hz` (a whole number of periods in n).
std::complex<double> amplitudeAt(const std::vector<double>& samples, std::size_t from, std::size_t n, double hz) {
    // Correlating with a rotating phasor leaves the component at hz. Over a whole number of
    // periods the mirrored component at -hz sums to zero; a fractional count would leave some of
    // it in the result.
    std::complex<double> sum = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        sum += samples[from + i] * std::polar(1.0, -2.0 * std::numbers::pi * hz * static_cast<double>(from + i) / rate);
    // A real sine splits evenly between hz and -hz, so the sum holds half its amplitude and is
    // doubled here: a sine of level 0.5 gives a magnitude of 0.5.
    return 2.0 * sum / static_cast<double>(n);
}

struct QuadratureCase {
    double hz;
    double leadDegrees;
};

TEST(HilbertTest, ChannelOneLeadsByTheCoefficientsQuarterCycleAtTheInputsLevel) {
    // The expected lead is not a flat 90 degrees: it follows the filter's coefficients and strays
    // to 77.04 at 5000 Hz. Frequencies are whole numbers of hertz, so each fits the one-second
    // window exactly.
    for (const QuadratureCase c : {QuadratureCase{20, 90.10}, {100, 89.89}, {1000, 86.35}, {5000, 77.04},
                                   {10000, 84.13}, {20000, 101.36}}) {
        SCOPED_TRACE(c.hz);
        // The measured window runs from sample 48000 to 96000, so the render must be at least that
        // long. With 512-sample blocks, 188 of them give 96256 samples.
        const auto out = renderChannelBlocks(hilbert(TestSource::sine({.frequency = c.hz, .amplitude = 0.5})), 188);
        const std::complex<double> re = amplitudeAt(out[0], 48000, 48000, c.hz);
        const std::complex<double> im = amplitudeAt(out[1], 48000, 48000, c.hz);
        EXPECT_NEAR(std::abs(re), 0.5, 1e-9);
        EXPECT_NEAR(std::abs(im), 0.5, 1e-9);
        // Dividing the two amplitudes cancels the phase of the input, leaving only the angle
        // between the channels.
        double lead = std::arg(im / re) * 180.0 / std::numbers::pi;
        if (lead < 0.0) lead += 360.0;
        EXPECT_NEAR(lead, c.leadDegrees, 0.05);
    }
}

TEST(HilbertTest, ImpulseAnswersWithTheCoefficientProducts) {
    const auto out = renderChannelBlocks(hilbert(TestSource::impulse()), 1);
    EXPECT_EQ(out[0][0], 0.0) << "chain A hears the input a sample late";
    EXPECT_NEAR(out[1][0], 0.3332263, 5e-8);
    EXPECT_NEAR(out[0][1], 0.6396902, 5e-8);
}

TEST(HilbertTest, ConstantIsReadOncePerBlockAndSettlesOnBothChannels) {
    int reads = 0;
    auto h = hilbert(Closure{[&reads](const SynthGraph&, std::int64_t) {
        // The closure counts its calls through a reference, so 400 blocks must raise the count to
        // 400: one read per block, not one per sample.
        ++reads;
        return 0.25;
    }});
    const auto out = renderChannelBlocks(h, 400);
    EXPECT_EQ(reads, 400);
    EXPECT_NEAR(out[0].back(), 0.25, 1e-9);
    EXPECT_NEAR(out[1].back(), 0.25, 1e-9);
}

TEST(HilbertTest, RealAndImagAreItsChannels) {
    auto h = hilbert(noise());
    auto re = h->real();
    auto im = h->imag();
    GeneratorHarness harness;
    for (int b = 0; b < 3; ++b) {
        harness.beginSegment({.busOffset = 0, .length = 512});
        const auto whole = harness.pullAgain(h, 512);
        // The views are pulled in the same segment as the transformer itself. If a view made it
        // compute again, its filter state would have moved on and the samples would no longer
        // match exactly.
        EXPECT_EQ(harness.pullAgain(re, 512).channel(0), whole.channel(0));
        EXPECT_EQ(harness.pullAgain(im, 512).channel(0), whole.channel(1));
    }
}

TEST(HilbertDeathTest, TwoChannelInputStopsTheProgram) {
    // In this style the child process runs the test afresh from the start instead of continuing
    // from a fork of a possibly threaded parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(hilbert(TestSource::constant(0.5, 2)), "Hilbert: the input must have one channel");
}

// ---- The shifter ---------------------------------------------------------------

TEST(FrequencyShifterTest, ShiftsUpOnChannelZeroAndDownOnChannelOne) {
    for (const double shift : {100.0, -100.0}) {
        SCOPED_TRACE(shift);
        const auto out = renderChannelBlocks(shifter(TestSource::sine({.frequency = 1000.0, .amplitude = 0.5}), shift), 225);
        const double wanted[2] = {1000.0 + shift, 1000.0 - shift};
        for (int c = 0; c < 2; ++c) {
            SCOPED_TRACE(c);
            const std::vector<double>& channel = out[static_cast<std::size_t>(c)];
            const std::vector<double> power = hannPowerSpectrum(channel, 48000, 65536);
            const double binHz = rate / 65536;
            // The leftover opposite sideband lies mirrored about 1000 Hz: for a wanted 1100 Hz it
            // is at 900 Hz.
            const double other = 2000.0 - wanted[c];
            EXPECT_NEAR(dominantFrequency(channel, {.start = 48000}), wanted[c], 0.5);
            // The suppression follows from the phase error. At 1000 Hz the channels are 86.35
            // degrees apart, 3.65 short of a quarter cycle, which leaves tan(1.825 degrees) =
            // 0.032 of the other sideband, about 29.9 dB down. Changed coefficients would move
            // this figure.
            EXPECT_NEAR(lineLevelDb(power, binHz, wanted[c]) - lineLevelDb(power, binHz, other), 29.9, 0.3);
        }
    }
}

TEST(FrequencyShifterTest, ShiftZeroGivesTheTransformersInPhaseChannel) {
    auto f = shifter(noise(), 0.0);
    const auto out = renderChannelBlocks(f, 4);
    const auto reference = renderChannelBlocks(hilbert(noise()), 4);
    // With the phase held at 0 the cosine is 1 and the sine 0, so the quadrature part drops out
    // and both outputs equal the in-phase channel exactly.
    EXPECT_EQ(out[0], reference[0]);
    EXPECT_EQ(out[1], reference[0]);
}

TEST(FrequencyShifterTest, HalfTheRateAdvancesByPiAndThePhaseStaysBounded) {
    // A shift of 24000 Hz at 48000 Hz turns the phase by 2 pi * 0.5 = pi per sample, which lands
    // on the wrapping limit itself. The sign there may be either, hence the absolute values below.
    auto f = shifter(0.0, 24000.0);
    GeneratorHarness h;
    h.pull(f, {.busOffset = 0, .length = 1});
    EXPECT_NEAR(std::fabs(f->phase()), std::numbers::pi, 1e-12);
    double previous = f->phase();
    h.pull(f, {.busOffset = 0, .length = 1});
    EXPECT_NEAR(std::fabs(std::remainder(f->phase() - previous, 2.0 * std::numbers::pi)), std::numbers::pi, 1e-9);
    // About ten million samples are computed in 512-sample blocks, enough for rounding errors to
    // build up if wrapping did not hold the phase within pi.
    for (int b = 0; b < 10'000'000 / 512; ++b) {
        h.beginSegment({.busOffset = 0, .length = 512});
        f->computeSamples(h.graph(), 512);
        ASSERT_LE(std::fabs(f->phase()), std::numbers::pi) << "block " << b;
    }
}

TEST(FrequencyShifterTest, UpperAndLowerAreItsChannels) {
    auto f = shifter(noise(), TestSource::line({50.0}, 0.01));
    auto up = f->upper();
    auto down = f->lower();
    GeneratorHarness harness;
    for (int b = 0; b < 3; ++b) {
        harness.beginSegment({.busOffset = 0, .length = 512});
        const auto whole = harness.pullAgain(f, 512);
        EXPECT_EQ(harness.pullAgain(up, 512).channel(0), whole.channel(0));
        EXPECT_EQ(harness.pullAgain(down, 512).channel(0), whole.channel(1));
    }
}

TEST(FrequencyShifterDeathTest, SampleRateNotAboveZeroStopsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // NaN compares false with everything, so a check written as "rate <= 0" would let it pass; the
    // condition has to be "not above 0".
    for (const double r : {0.0, -1.0, std::nan("")})
        EXPECT_DEATH(std::make_shared<FrequencyShifter::Audio>(
                         FrequencyShifter::Parameters{.input = 0.0, .shiftHz = 1.0, .sampleRate = r}),
                     "FrequencyShifter: the sample rate must be above 0");
}

// ---- Blocks --------------------------------------------------------------------

TEST(HilbertBlocksTest, WholeOrSplitPullsGiveTheSameBitsAndAllocateNothing) {
    expectSameBitsWholeOrSplit([] { return hilbert(noise()); });
    expectSameBitsWholeOrSplit([] {
        auto shift = TestSource::line({-30.0}, 0.5);
        // The shift source must run on as well, or the later parts of a split pull would read its
        // beginning again and differ from the whole pull.
        shift->running = true;
        return shifter(noise(), shift);
    });
    auto shortInput = noise();
    // An input that delivers only 200 samples brings the handling of missing samples under the
    // allocation check too.
    shortInput->returnsAtMost = 200;
    auto f = shifter(noise(), 110.0);
    expectPullsAllocateNothing({hilbert(shortInput), f, f->upper(), shifter(shortInput, TestSource::constant(5.0))});
}

}  // namespace
}  // namespace fuzzmoor::test
