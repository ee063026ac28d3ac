/*
 * Checks a ring modulator that up-samples its input by 2 or 4, multiplies each value by a sine
 * carrier and down-samples the product. The main yardstick is a second rendering written out here
 * with the same resamplers, which has to match sample for sample. Other tests pin the carrier's
 * phase, its behaviour at frequency 0, missing input and the refusal of other factors. Resampler
 * history and carrier phase carry over between pulls, so a comparison with the reference must
 * start from a fresh generator.
 */
#include "BrellinFuzzmoor/Generators/OversampledRingModulator.h"

#include "BrellinSynth/Generators/Filters/HalfBandResamplers.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <numbers>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

constexpr double twoPi = 2.0 * std::numbers::pi;
// The carrier steps and test tones are computed from this rate, so it has to be the rate the
// harness runs at.
constexpr double sampleRate = 48000.0;

std::shared_ptr<OversampledRingModulator> ringModulator(ValidGeneratorInput input, ValidGeneratorInput freq,
                                                        int oversample) {
    return std::make_shared<OversampledRingModulator>(
        OversampledRingModulator::Parameters{.input = std::move(input), .freq = std::move(freq), .oversample = oversample});
}

FUZZMOOR_CONFORMANCE_ROW(OversampledRingModulator2x) {
    ConformanceRow row;
    row.name = "OversampledRingModulator (2x)";
    row.make = [](GeneratorHarness&) {
        return ringModulator(TestSource::sine({.frequency = 441.0, .amplitude = 0.5}), 220.0, 2);
    };
    row.rateClass = RateClass::audio;
    return row;
}

FUZZMOOR_CONFORMANCE_ROW(OversampledRingModulator4x) {
    ConformanceRow row;
    row.name = "OversampledRingModulator (4x)";
    row.make = [](GeneratorHarness&) {
        return ringModulator(TestSource::sine({.frequency = 441.0, .amplitude = 0.5}), 1500.0, 4);
    };
    row.rateClass = RateClass::audio;
    return row;
}

/// A running sine: sample n of the run, whatever the segments.
std::shared_ptr<TestSource> tone(double frequency, double amplitude) {
    auto source = std::make_shared<TestSource>(1, [=](int, std::int64_t n) {
        return amplitude * std::sin(twoPi * frequency * static_cast<double>(n) / sampleRate);
    });
    // Keeps the index counting across blocks, so that at(0, n) is sample n of a whole render.
    source->running = true;
    return source;
}

/// `blocks` blocks of 512, each pulled in the segments `cuts` make.
std::vector<double> render(GeneratorHarness& h, const std::shared_ptr<Generator>& g, int blocks,
                           std::initializer_list<int> cuts = {}) {
    std::vector<double> out;
    for (int b = 0; b < blocks; ++b)
        for (const auto& pulled : h.pull(g, GeneratorHarness::splitBlock(512, cuts)))
            out.insert(out.end(), pulled.channel(0).begin(), pulled.channel(0).end());
    return out;
}

/// The product written out sample by sample with the resamplers' own
/// per-sample calls: up, each up-sampled value times the carrier at its own
/// step, the phase reduced after each input sample's last step, down.
std::vector<double> reference(const std::vector<double>& x, double freq, int oversample) {
    // Fresh resamplers with empty history, as in a newly built generator; only the pair for the
    // chosen factor is fed.
    HalfbandUpsampler2x up2;
    HalfbandDownsampler2x down2;
    HalfbandUpsampler4x up4;
    HalfbandDownsampler4x down4;
    // Radians per up-sampled value: 220 Hz at 2x gives 220 * 2pi / 96000, about 0.0144.
    const double inc = freq * twoPi / (sampleRate * oversample);
    double phase = 0.0;
    std::vector<double> y;
    // Returns the sine before stepping, so the first value is multiplied by sin 0 = 0.
    auto carrier = [&] {
        const double s = std::sin(phase);
        phase += inc;
        return s;
    };
    for (const double sample : x) {
        if (oversample == 2) {
            const auto [u0, u1] = up2.process(sample);
            // Each product is stored first because C++ leaves the order of function arguments
            // open, and carrier() calls inside process() could then swap phases.
            const double a = u0 * carrier();
            const double b = u1 * carrier();
            y.push_back(down2.process(a, b));
        } else {
            const auto [u0, u1, u2, u3] = up4.process(sample);
            const double a = u0 * carrier();
            const double b = u1 * carrier();
            const double c = u2 * carrier();
            const double d = u3 * carrier();
            y.push_back(down4.process(a, b, c, d));
        }
        // fmod keeps the sign, hence the added turn: at -750 Hz and 2x the phase after the first
        // sample is -0.0982 and becomes 6.1850. Reducing at another point would change the
        // rounding and break the exact comparison.
        if (phase >= twoPi || phase < 0.0) {
            phase = std::fmod(phase, twoPi);
            if (phase < 0.0) phase += twoPi;
        }
    }
    return y;
}

std::vector<double> samplesOf(const std::shared_ptr<TestSource>& source, std::size_t count) {
    std::vector<double> x(count);
    for (std::size_t n = 0; n < count; ++n) x[n] = source->at(0, static_cast<std::int64_t>(n));
    return x;
}

TEST(OversampledRingModulatorTest, MultipliesByTheCarrierBetweenTheResamplersInTimeOrder) {
    for (const int oversample : {2, 4}) {
        // A negative frequency turns the carrier backwards, and 30000 Hz lies above half the input
        // rate, yet below half of either oversampled rate.
        for (const double freq : {220.0, 1999.0, -750.0, 30000.0}) {
            SCOPED_TRACE(testing::Message() << oversample << "x at " << freq << " Hz");
            GeneratorHarness h;
            auto in = tone(1000.0, 0.5);
            // The cuts make the generator carry phase and resampler history across uneven
            // segments, which the reference knows nothing of.
            const std::vector<double> out = render(h, ringModulator(in, freq, oversample), 6, {1, 65, 300});
            EXPECT_EQ(out, reference(samplesOf(in, out.size()), freq, oversample));
        }
    }
}

// The phase starts at 0 and does not move, so each product is a multiple of sin 0.
TEST(OversampledRingModulatorTest, FrequencyZeroOnAFreshCarrierIsSilence) {
    for (const int oversample : {2, 4}) {
        GeneratorHarness h;
        const std::vector<double> out = render(h, ringModulator(tone(1000.0, 0.8), 0.0, oversample), 4);
        EXPECT_EQ(out, std::vector<double>(out.size(), 0.0));
    }
}

// Once the carrier has run, a frequency of 0 stops it where it stands: the
// output is the input times that sine, a constant, read once per block.
TEST(OversampledRingModulatorTest, FrequencyZeroAfterTheCarrierRanMultipliesByTheHeldSine) {
    for (const int oversample : {2, 4}) {
        SCOPED_TRACE(oversample);
        GeneratorHarness h;
        auto freq = TestSource::constant(0.0);
        // The samples stay 0 and only the scalar is set, so the carrier moves only if the
        // frequency is taken from the scalar.
        freq->scalar = 333.0;
        auto g = ringModulator(TestSource::constant(0.5), freq, oversample);
        // Three blocks at 333 Hz are 10.656 turns, leaving the carrier at 0.656 of a turn, where
        // the sine is about -0.83.
        render(h, g, 3);
        freq->scalar = 0.0;
        const double held = g->phase();
        const std::vector<double> out = render(h, g, 2);
        EXPECT_EQ(g->phase(), held);
        // Without this, a carrier stopped at a zero crossing would let the comparison below pass
        // on plain silence.
        EXPECT_NE(std::sin(held), 0.0);
        // The first block is skipped because the resamplers still hold products from the moving
        // carrier there.
        for (std::size_t n = 512; n < out.size(); ++n) ASSERT_NEAR(out[n], 0.5 * std::sin(held), 1e-9) << n;
    }
}

// A carrier at a quarter of the oversampled rate steps a quarter turn per
// up-sampled value: sin 0, sin pi/2, sin pi, sin 3pi/2.
TEST(OversampledRingModulatorTest, ACarrierAtAQuarterOfTheOversampledRateMultipliesByZeroOneZeroMinusOne) {
    for (const int oversample : {2, 4}) {
        SCOPED_TRACE(oversample);
        GeneratorHarness h;
        auto in = tone(1000.0, 0.5);
        const std::vector<double> out = render(h, ringModulator(in, sampleRate * oversample / 4.0, oversample), 4);
        HalfbandUpsampler2x up2;
        HalfbandDownsampler2x down2;
        HalfbandUpsampler4x up4;
        HalfbandDownsampler4x down4;
        const double pattern[4] = {0.0, 1.0, 0.0, -1.0};
        for (std::size_t n = 0; n < out.size(); ++n) {
            const double x = in->at(0, static_cast<std::int64_t>(n));
            double y;
            if (oversample == 2) {
                // Two values a sample: the pattern's halves alternate.
                const auto [u0, u1] = up2.process(x);
                // A whole turn spans two input samples at 2x: even samples take 0 and 1, odd ones
                // 0 and -1.
                const std::size_t k = 2 * (n % 2);
                y = down2.process(u0 * pattern[k], u1 * pattern[k + 1]);
            } else {
                const auto [u0, u1, u2, u3] = up4.process(x);
                y = down4.process(u0 * pattern[0], u1 * pattern[1], u2 * pattern[2], u3 * pattern[3]);
            }
            // A tolerance is needed because the sine of a rounded multiple of pi is not exactly 0.
            ASSERT_NEAR(out[n], y, 1e-12) << n;
        }
    }
}

TEST(OversampledRingModulatorTest, ThePhaseMovesByTheFactorTimesTheSamplesStepsAndStaysInOneTurn) {
    for (const double freq : {1000.0, 21000.0, -3700.0}) {
        SCOPED_TRACE(freq);
        GeneratorHarness h;
        auto g = ringModulator(tone(500.0, 0.5), freq, 4);
        const double inc = freq * twoPi / (sampleRate * 4.0);
        double expected = 0.0;
        for (int block = 0; block < 5; ++block) {
            const double before = g->phase();
            render(h, g, 1);
            // A block makes 4 * 512 steps: at 1000 Hz that is 10.667 turns, so from 0 the phase
            // ends at two thirds of a turn, about 4.189. Starting from the reported phase keeps
            // rounding from building up over the blocks.
            expected = std::fmod(before + 4.0 * 512.0 * inc, twoPi);
            if (expected < 0.0) expected += twoPi;
            EXPECT_NEAR(g->phase(), expected, 1e-9);
            EXPECT_GE(g->phase(), 0.0);
            EXPECT_LT(g->phase(), twoPi);
        }
    }
}

TEST(OversampledRingModulatorTest, AnInputWithoutAChannelIsSilenceAndAShortOneEndsInZeros) {
    auto gone = TestSource::constant(0.5);
    gone->returns = TestSource::Returns::noChannel;
    GeneratorHarness h;
    const std::vector<double> silent = render(h, ringModulator(gone, 440.0, 2), 2);
    EXPECT_EQ(silent, std::vector<double>(1024, 0.0));

    auto shortPull = tone(1000.0, 0.5);
    shortPull->returnsAtMost = 100;
    auto whole = tone(1000.0, 0.5);
    GeneratorHarness h1;
    const std::vector<double> out = render(h1, ringModulator(shortPull, 440.0, 4), 2);
    std::vector<double> x = samplesOf(whole, 1024);
    // The limit on returned samples applies to each pull, so samples 100 to 511 are zeroed in both
    // blocks.
    for (std::size_t n = 0; n < x.size(); ++n)
        if (n % 512 >= 100) x[n] = 0.0;
    EXPECT_EQ(out, reference(x, 440.0, 4));
}

TEST(OversampledRingModulatorDeathTest, AFactorOtherThanTwoOrFourStopsTheProgram) {
    // 1 and 8 are powers of two and still refused. The check runs at construction, so no pull is
    // needed.
    for (const int factor : {3, 0, 1, 8, -2}) {
        SCOPED_TRACE(factor);
        EXPECT_DEATH(ringModulator(0.0, 220.0, factor), "the oversampling factor must be 2 or 4");
    }
}

TEST(OversampledRingModulatorTest, PullsAllocateNothing) {
    GeneratorHarness h;
    auto gone = TestSource::constant(0.5);
    gone->returns = TestSource::Returns::noChannel;
    std::vector<std::shared_ptr<Generator>> generators{ringModulator(tone(700.0, 0.8), 220.0, 2),
                                                       ringModulator(tone(700.0, 0.8), tone(3.0, 900.0), 4),
                                                       ringModulator(gone, 440.0, 2)};
    const auto segments = GeneratorHarness::variedSegments();
    AllocationGuard guard;
    h.pullRoots(generators, segments);
    // The second round starts with the history and phase left by the first.
    h.pullRoots(generators, segments);
}

}  // namespace
}  // namespace fuzzmoor::test
