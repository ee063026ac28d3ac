/*
 * Tests three waveguide generators, a bowed string, a clarinet and a flute, at two levels: the
 * delay lengths and curves they compute, and the sound they render. Expected pitches are derived
 * from those delays plus the filter's delay, then compared in cents with the strongest spectral
 * line after a second of settling. The two with breath noise are seeded from a tick source, so
 * tests that need repeatable bits install a fixed one before constructing them. The last section
 * uses one table of replaceable inputs to check bounds, block splitting and allocation, and ends
 * with lines too short to build.
 */
#include "BrellinSynth/Generators/PhysicalModels/BowedString.h"
#include "BrellinSynth/Generators/PhysicalModels/Clarinet.h"
#include "BrellinSynth/Generators/PhysicalModels/Flute.h"
#include "BrellinSynth/Random/SeedTicks.h"

#include "tests/support/AllocationGuard.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorChecks.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/SpectrumPeaks.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// NaN compares false with everything, so a clamp has to decide which limit it gives; the cases
// below pin that choice control by control.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// BreathNoiseTest needs 42 and 43 to differ, as it compares the noise from two seeds, and uses 0
// to bring out the fallback state.
std::uint64_t ticks42() noexcept { return 42; }
std::uint64_t ticks43() noexcept { return 43; }
std::uint64_t ticks0() noexcept { return 0; }

FUZZMOOR_CONFORMANCE_ROW(BowedStringAudio) {
    ConformanceRow row;
    row.name = "BowedString.Audio";
    row.make = [](GeneratorHarness&) { return std::make_shared<BowedString::Audio>(BowedString::Parameters{}); };
    row.rateClass = RateClass::audio;
    return row;
}
FUZZMOOR_CONFORMANCE_ROW(ClarinetAudio) {
    ConformanceRow row;
    row.name = "Clarinet.Audio";
    row.make = [](GeneratorHarness&) {
        // The fixed source need only last through construction, since the seed is taken there;
        // each generator from this row then starts with the same noise.
        ScopedSeedTickSource ticks(ticks42);
        return std::make_shared<Clarinet::Audio>(Clarinet::Parameters{});
    };
    row.rateClass = RateClass::audio;
    return row;
}
FUZZMOOR_CONFORMANCE_ROW(FluteAudio) {
    ConformanceRow row;
    row.name = "Flute.Audio";
    row.make = [](GeneratorHarness&) {
        ScopedSeedTickSource ticks(ticks42);
        return std::make_shared<Flute::Audio>(Flute::Parameters{});
    };
    row.rateClass = RateClass::audio;
    return row;
}

// Positive when hz is above the reference. A measured 0 Hz gives minus infinity, which fails the
// EXPECT_NEAR checks.
double cents(double hz, double reference) { return 1200.0 * std::log2(hz / reference); }

// Mean square from index `from` to the end, in dB relative to an amplitude of 1. `from` must be
// below out.size(), as an equal value gives 0 / 0. Silence gives minus infinity and so fails the
// EXPECT_GT checks.
double rmsDb(const std::vector<double>& out, std::size_t from) {
    double sum = 0.0;
    for (std::size_t i = from; i < out.size(); ++i) sum += out[i] * out[i];
    return 10.0 * std::log10(sum / static_cast<double>(out.size() - from));
}

/// Phase delay in samples of the one-pole y = (1 - a) x + a y[-1] at `hz`.
double onePoleDelay(double a, double hz) {
    const double w = 2.0 * std::numbers::pi * hz / 48000.0;
    // The filter's denominator is 1 - a cos w + j a sin w, so its angle divided by w is the delay.
    // As w nears 0 this tends to a / (1 - a): 1.5 for a = 0.6 and 2.333 for a = 0.7. hz must not
    // be 0, which would give 0 / 0.
    return std::atan2(a * std::sin(w), 1.0 - a * std::cos(w)) / w;
}

/// Pitch after 1 s of settling: Hann, 2^17 points, parabolic interpolation.
const SpectrumWindow settled{.start = 48000, .points = 1 << 17};

// ---- Bowed string ----------------------------------------------------------------

TEST(BowedStringTest, PeriodAndDelays) {
    const BowedString::Audio s(BowedString::Parameters{});
    EXPECT_EQ(s.lineLength(), 2400);
    EXPECT_EQ(s.bridgeLine().size(), 4800u);  // 2L: every allowed delay is read where it was written
    EXPECT_EQ(s.neckLine().size(), 4800u);
    struct Case {
        double freq, position, bridge, neck;
    };
    // Period in samples, about 218.18, which the bow position splits between bridge and neck.
    // Positions are held within 0.02 to 0.5, so 0.7 gives 0.5 instead of mirroring to 0.3, and NaN
    // gives 0.5.
    const double p220 = 48000.0 / 220.0;
    // The period is held within 2 to 4798 samples: 5 Hz asks for 9600 and gets 4798. 30000 Hz asks
    // for 1.6 and gets 2, where the bridge share of 0.2 is raised to the minimum of 1 while the
    // neck keeps 1.8.
    for (const Case c : {Case{220.0, 0.1, 0.1 * p220, 0.9 * p220}, Case{220.0, 0.7, 0.5 * p220, 0.5 * p220},
                         Case{220.0, 0.0, 0.02 * p220, 0.98 * p220}, Case{220.0, nan, 0.5 * p220, 0.5 * p220},
                         Case{5.0, 0.1, 0.1 * 4798.0, 0.9 * 4798.0}, Case{0.5, 0.5, 2399.0, 2399.0},
                         Case{nan, 0.5, 2399.0, 2399.0}, Case{-3.0, 0.5, 2399.0, 2399.0}, Case{inf, 0.5, 1.0, 1.0},
                         Case{30000.0, 0.1, 1.0, 0.9 * 2.0}}) {
        SCOPED_TRACE(testing::Message() << c.freq << " Hz at " << c.position);
        const auto d = s.delaysFor(c.freq, c.position);
        EXPECT_DOUBLE_EQ(d.bridge, c.bridge);
        EXPECT_DOUBLE_EQ(d.neck, c.neck);
    }
    EXPECT_NEAR(s.delaysFor(220.0, 0.1).bridge, 21.8181818, 1e-6);
    EXPECT_NEAR(s.delaysFor(220.0, 0.1).neck, 196.3636364, 1e-6);
}

TEST(BowedStringTest, StillBowIsSilentAndAStickingBowInjectsItsVelocity) {
    GeneratorHarness h;
    auto still = std::make_shared<BowedString::Audio>(BowedString::Parameters{.bowVelocity = 0.0});
    for (const double v : renderGuarded(h, still, 48000)) ASSERT_EQ(v, 0.0);

    // |k delta| = 0 gives a grip of 1: the first sample writes the bow's velocity into both lines.
    auto stuck = std::make_shared<BowedString::Audio>(BowedString::Parameters{.bowVelocity = 0.3, .bowForce = 0.0});
    // A single sample, because the lines are still empty then: the difference between bow and
    // string is the whole bow velocity, 0.3.
    renderGuarded(h, stuck, 1);
    EXPECT_EQ(stuck->bridgeLine()[0], 0.3);
    EXPECT_EQ(stuck->neckLine()[0], 0.3);

    // A value below 1e-30 is stored as exactly 0.
    auto faint = std::make_shared<BowedString::Audio>(BowedString::Parameters{.bowVelocity = 1e-31, .bowForce = 0.0});
    for (const double v : renderGuarded(h, faint, 2000)) ASSERT_EQ(v, 0.0);
    for (const double v : faint->bridgeLine()) ASSERT_EQ(v, 0.0);
    EXPECT_EQ(faint->bridgeFilterMemory(), 0.0);
}

// Tuned by the lines alone, the string sounds flat by the loss filter's
// phase delay: sampleRate / (sampleRate / F + tau).
TEST(BowedStringTest, SoundsAtThePeriodOfItsLinesAndFilter) {
    for (const double f : {110.0, 220.0, 440.0}) {
        SCOPED_TRACE(testing::Message() << f << " Hz");
        GeneratorHarness h;
        auto s = std::make_shared<BowedString::Audio>(
            BowedString::Parameters{.freq = f, .bowVelocity = 0.3, .bowForce = 3.0, .bowPosition = 0.1});
        // Four seconds are 192000 samples, enough for the 48000 skipped and the 131072 analysed.
        const std::vector<double> out = renderGuarded(h, s, 4 * 48000);
        // At 220 Hz the filter adds about 1.5 samples to the 218.18 of the lines, so the expected
        // pitch is near 218.5 Hz, some 12 cents below 220. Leaving the filter out would miss the
        // 1.5 cent tolerance.
        const double expected = 48000.0 / (48000.0 / f + onePoleDelay(0.6, f));
        // The second harmonic is the stronger line: the fundamental is sought beside the expected pitch.
        SpectrumWindow window = settled;
        window.lowest = 0.9 * expected;
        window.highest = 1.1 * expected;
        const double measured = dominantFrequency(out, window);
        // Bins lie about 0.366 Hz apart, while 1.5 cents at 110 Hz is about 0.095 Hz, so the
        // tolerance relies on the interpolation between bins.
        EXPECT_NEAR(cents(measured, expected), 0.0, 1.5) << measured << " Hz against " << expected;
    }
}

/// The lag in `lo` ... `hi` where the autocorrelation of out[from, from + span) peaks.
int autocorrelationPeak(const std::vector<double>& out, int from, int span, int lo, int hi) {
    // `out` must hold from + span + hi samples. Each lag sums the same number of products, which
    // keeps the sums comparable. On a tie the shortest lag stays, and if all sums are NaN the
    // result is lo.
    int best = lo;
    double bestSum = -inf;
    for (int lag = lo; lag <= hi; ++lag) {
        double sum = 0.0;
        for (int i = from; i < from + span; ++i) sum += out[static_cast<std::size_t>(i)] * out[static_cast<std::size_t>(i + lag)];
        if (sum > bestSum) bestSum = sum, best = lag;
    }
    return best;
}

// Below 20 Hz the neck delay passes L samples; lines of 2L still read it
// where it was written, so the string keeps its period P + 1.5.
TEST(BowedStringTest, LowestFrequenciesKeepTheirPeriod) {
    struct Case {
        double freq, lag;
    };
    // At 12 Hz the period is 4000 samples and the neck's share 3600; at 15 Hz they are 3200 and
    // 2880. Both shares exceed the 2400 of lineLength().
    for (const Case c : {Case{12.0, 4001.5}, Case{15.0, 3201.5}}) {
        SCOPED_TRACE(testing::Message() << c.freq << " Hz");
        GeneratorHarness h;
        auto s = std::make_shared<BowedString::Audio>(
            BowedString::Parameters{.freq = c.freq, .bowVelocity = 0.3, .bowForce = 3.0, .bowPosition = 0.1});
        // Sized to what autocorrelationPeak reads: 192000 samples skipped, 48000 summed and a lag
        // of up to 6000.
        const std::vector<double> out = renderGuarded(h, s, 4 * 48000 + 48000 + 6000);
        // The range holds just one multiple of the period in both cases: it ends before 2 * 3201.5
        // = 6403, so a doubled period cannot be picked.
        const int peak = autocorrelationPeak(out, 4 * 48000, 48000, 2500, 6000);
        EXPECT_NEAR(peak, c.lag, 0.005 * c.lag);
    }
}

// ---- Clarinet ------------------------------------------------------------------------

TEST(ClarinetTest, BoreDelayAndReedTable) {
    ScopedSeedTickSource ticks(ticks42);
    const Clarinet::Audio c(Clarinet::Parameters{});
    EXPECT_EQ(c.lineLength(), 2400);
    // Half the period: 48000 / (2 * 220). Zero, negative, NaN or very low frequencies give one
    // less than the line length, and very high ones give 1.
    EXPECT_NEAR(c.boreDelayFor(220.0), 109.0909090909, 1e-9);
    for (const double f : {0.0, 0.5, -10.0, nan}) EXPECT_EQ(c.boreDelayFor(f), 2399.0) << f;
    EXPECT_EQ(c.boreDelayFor(1e9), 1.0);
    // The values follow 0.7 + stiffness * difference, held within -1 to 1, with the difference as
    // first argument. When it is 0 the stiffness drops out and 0.7 remains.
    EXPECT_EQ(Clarinet::reed(1.0, 0.8), 1.0);  // 1.5
    EXPECT_EQ(Clarinet::reed(-1.0, 3.7), -1.0);  // -3
    EXPECT_EQ(Clarinet::reed(0.0, 123.0), 0.7);
}

TEST(ClarinetTest, StiffnessZeroWritesSevenTenthsOfTheDifference) {
    ScopedSeedTickSource ticks(ticks42);
    GeneratorHarness h;
    auto c = std::make_shared<Clarinet::Audio>(Clarinet::Parameters{.breathPressure = 0.8, .reedStiffness = 0.0, .noiseGain = 0.0});
    // The bore is still empty at the first sample, so the difference is the breath pressure alone,
    // and with the noise off the result can be compared exactly.
    renderGuarded(h, c, 1);
    EXPECT_EQ(c->boreLine()[0], 0.8 * 0.7 - 0.0);
}

TEST(ClarinetTest, SoundsAtTwiceTheBorePlusItsFilter) {
    for (const double f : {110.0, 220.0, 440.0}) {
        SCOPED_TRACE(testing::Message() << f << " Hz");
        ScopedSeedTickSource ticks(ticks42);
        GeneratorHarness h;
        auto c = std::make_shared<Clarinet::Audio>(
            Clarinet::Parameters{.freq = f, .breathPressure = 0.8, .reedStiffness = -0.5, .noiseGain = 0.0});
        const std::vector<double> out = renderGuarded(h, c, 48000 + (1 << 17));
        // Even a dying tone has a strongest line, so the level after the first second is checked
        // as well as the pitch.
        EXPECT_GT(rmsDb(out, 48000), -20.0);
        // The period is two passes of the bore, each with one sample of filter delay. At 220 Hz
        // that is 2 * (109.09 + 1) = 220.18 samples, or about 218 Hz.
        const double expected = 48000.0 / (2.0 * (c->boreDelayFor(f) + 1.0));
        const double measured = dominantFrequency(out, settled);
        EXPECT_NEAR(cents(measured, expected), 0.0, 3.0) << measured << " Hz against " << expected;
    }
}

// ---- Breath noise ------------------------------------------------------------------------

struct NoiseCase {
    const char* name;
    std::uint64_t salt, fallback;
    std::function<std::shared_ptr<Generator>(double gain)> make;
    // Casts to the concrete class without a check, so it may be given only generators from the
    // same row's make.
    std::function<std::uint64_t(const Generator&)> state;
};

const std::vector<NoiseCase> noiseCases{
    {"Clarinet", Clarinet::noiseSalt, Clarinet::noiseFallback,
     [](double g) { return std::make_shared<Clarinet::Audio>(Clarinet::Parameters{.noiseGain = g}); },
     [](const Generator& g) { return static_cast<const Clarinet::Audio&>(g).noiseState(); }},
    {"Flute", Flute::noiseSalt, Flute::noiseFallback,
     [](double g) { return std::make_shared<Flute::Audio>(Flute::Parameters{.noiseGain = g}); },
     [](const Generator& g) { return static_cast<const Flute::Audio&>(g).noiseState(); }},
};

TEST(BreathNoiseTest, SeededFromTheTickSourceOneDrawASample) {
    for (const NoiseCase& c : noiseCases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<Generator> quiet42, quiet43, loud42, loud43, fallback;
        {
            ScopedSeedTickSource ticks(ticks42);
            quiet42 = c.make(0.0);
            loud42 = c.make(0.3);
        }
        {
            ScopedSeedTickSource ticks(ticks43);
            quiet43 = c.make(0.0);
            loud43 = c.make(0.3);
        }
        {
            ScopedSeedTickSource ticks(ticks0);
            fallback = c.make(0.0);
        }
        // The states are read before any rendering, because each sample advances them.
        EXPECT_EQ(c.state(*quiet42), 42 ^ c.salt);
        EXPECT_EQ(c.state(*fallback), c.fallback);
        GeneratorHarness h;
        EXPECT_EQ(renderGuarded(h, quiet42, 3000), renderGuarded(h, quiet43, 3000));  // gain 0: the noise has no effect
        // Shows that the equality above comes from the zero gain and not from equal seeds.
        EXPECT_NE(renderGuarded(h, loud42, 3000), renderGuarded(h, loud43, 3000));
        // quiet42 has been rendered once, for 3000 samples, so 3000 steps from its seed must reach
        // its state. Another render of it above would need a longer loop here.
        std::uint64_t expected = 42 ^ c.salt;
        for (int i = 0; i < 3000; ++i) expected = BrellinRandom::step(expected);
        EXPECT_EQ(c.state(*quiet42), expected);  // ...though it draws every sample
    }
}

// ---- Flute ---------------------------------------------------------------------------------

TEST(FluteTest, LoopIsHalfThePeriodLessTheFilterAndJet) {
    ScopedSeedTickSource ticks(ticks42);
    const Flute::Audio f(Flute::Parameters{});
    // Half a period at 440 Hz is 48000 / 880 = 54.545 samples; the filter's delay is taken off and
    // the jet's advance added.
    const double loop = 48000.0 / 880.0 - onePoleDelay(0.7, 440.0) + f.jetAdvance(440.0);
    EXPECT_NEAR(f.filterDelayAt(440.0), onePoleDelay(0.7, 440.0), 1e-12);
    EXPECT_NEAR(f.filterDelayAt(1.0), 0.7 / 0.3, 1e-6);
    EXPECT_DOUBLE_EQ(f.loopFor(440.0), loop);
    struct Case {
        double ratio, share;
    };
    // The ratio is held within 0.05 to 0.95, with NaN giving 0.95. The bore gets what the jet
    // leaves, so the two add up to the loop.
    for (const Case c : {Case{0.32, 0.32}, Case{0.99, 0.95}, Case{0.01, 0.05}, Case{nan, 0.95}}) {
        SCOPED_TRACE(testing::Message() << "ratio " << c.ratio);
        const auto d = f.delaysFor(440.0, c.ratio);
        EXPECT_DOUBLE_EQ(d.jet, c.share * loop);
        EXPECT_DOUBLE_EQ(d.bore, loop - c.share * loop);
    }
    for (const double hz : {0.5, nan, -1.0}) EXPECT_EQ(f.loopFor(hz), 2399.0) << hz;
    for (const double hz : {inf, 1e9}) EXPECT_EQ(f.loopFor(hz), 2.0) << hz;
    // These values fit x - x^3 held within -1 to 1: 0.5 - 0.125 = 0.375, while 2 - 8 = -6 becomes
    // -1.
    EXPECT_EQ(Flute::jet(0.5), 0.375);
    EXPECT_EQ(Flute::jet(2.0), -1.0);
    EXPECT_EQ(Flute::jet(-2.0), 1.0);
}

TEST(FluteTest, SoundsAtTheAskedPitchWithoutASubharmonic) {
    for (const double f : {110.0, 220.0, 440.0, 880.0}) {
        SCOPED_TRACE(testing::Message() << f << " Hz");
        ScopedSeedTickSource ticks(ticks42);
        GeneratorHarness h;
        auto flute = std::make_shared<Flute::Audio>(Flute::Parameters{
            .freq = f, .breathPressure = 0.85, .noiseGain = 0.0, .jetRatio = 0.32, .jetReflection = 0.9, .endReflection = 0.0});
        const std::vector<double> out = renderGuarded(h, flute, 48000 + (1 << 17));
        EXPECT_GT(rmsDb(out, 48000), -25.0);
        const double measured = dominantFrequency(out, settled);
        // Compared with f itself, because the flute's loop already allows for its filter, unlike
        // the string and the clarinet above.
        EXPECT_NEAR(cents(measured, f), 0.0, 5.0) << measured << " Hz";
        const auto power = hannPowerSpectrum(out, 48000, 1 << 17);
        const double binHz = 48000.0 / (1 << 17);
        // A tone that repeats only every second period would put a line at f / 2; it has to lie
        // more than 40 dB below the main one.
        EXPECT_LT(lineLevelDb(power, binHz, f / 2.0), lineLevelDb(power, binHz, measured) - 40.0);
    }
}

// ---- Every waveguide ---------------------------------------------------------------------

struct GuideCase {
    const char* name;
    // Must equal the number of slots in the matching table below, as with() does not check its
    // index.
    int inputs;
    double limit;  // the documented bound of the output before mul/add
    std::function<std::shared_ptr<Generator>(int input, const ValidGeneratorInput& value)> make;
};

// Works on a copy of the parameters and replaces one member, picked by index from a table of
// member pointers. The other members keep their values, so one loop can reach the inputs of three
// unrelated parameter types.
template <class P>
P with(P p, ValidGeneratorInput P::*const* slots, int input, const ValidGeneratorInput& value) {
    p.*slots[input] = value;
    return p;
}

const std::vector<GuideCase>& guideCases() {
    // The tables are static so that the captureless lambdas below can name them. Slot 0 is freq in
    // all three, which SameBitsWholeOrSplitAndNoAllocation relies on.
    static ValidGeneratorInput BowedString::Parameters::* const bowed[] = {
        &BowedString::Parameters::freq, &BowedString::Parameters::bowVelocity, &BowedString::Parameters::bowForce,
        &BowedString::Parameters::bowPosition};
    static ValidGeneratorInput Clarinet::Parameters::* const clarinet[] = {
        &Clarinet::Parameters::freq, &Clarinet::Parameters::breathPressure, &Clarinet::Parameters::reedStiffness,
        &Clarinet::Parameters::noiseGain};
    static ValidGeneratorInput Flute::Parameters::* const flute[] = {
        &Flute::Parameters::freq, &Flute::Parameters::breathPressure, &Flute::Parameters::noiseGain,
        &Flute::Parameters::jetRatio, &Flute::Parameters::jetReflection, &Flute::Parameters::endReflection};
    static const std::vector<GuideCase> cases{
        {"BowedString", 4, 1000.0,
         [](int k, const ValidGeneratorInput& v) {
             return std::make_shared<BowedString::Audio>(with(BowedString::Parameters{}, bowed, k, v));
         }},
        {"Clarinet", 4, 300.0,
         [](int k, const ValidGeneratorInput& v) {
             return std::make_shared<Clarinet::Audio>(with(Clarinet::Parameters{}, clarinet, k, v));
         }},
        {"Flute", 6, 300.0,
         [](int k, const ValidGeneratorInput& v) {
             return std::make_shared<Flute::Audio>(with(Flute::Parameters{}, flute, k, v));
         }},
    };
    return cases;
}

TEST(WaveguideTest, WildInputsStayFiniteAndBounded) {
    ScopedSeedTickSource ticks(ticks42);
    std::vector<ValidGeneratorInput> wild{0.0, -1.0, 1e300, nan, inf, -inf};
    // The seventh value is a source that returns no channel. Seven values on 14 inputs make 98
    // generators.
    auto channelLess = TestSource::constant(1.0);
    channelLess->returns = TestSource::Returns::noChannel;
    wild.push_back(channelLess);
    GeneratorHarness h;
    for (const GuideCase& c : guideCases()) {
        for (int input = 0; input < c.inputs; ++input) {
            for (std::size_t k = 0; k < wild.size(); ++k) {
                SCOPED_TRACE(testing::Message() << c.name << " input " << input << " value " << k);
                const auto g = c.make(input, wild[k]);
                // Starts after the generator is built, so its construction may allocate but its
                // rendering may not.
                AllocationGuard guard;
                for (int block = 0; block < 200; ++block) {
                    const BlockResult r = g->calculatedSamples(h.beginSegment(GeneratorHarness::Segment{.length = 512}), 512);
                    // NaN fails this too, since comparing it gives false, so one check covers both
                    // finite and bounded. 200 blocks of 512 are about 2.1 s at 48 kHz, which
                    // leaves time for slow growth to show.
                    for (int j = 0; j < 512; ++j) ASSERT_LE(std::fabs(r.channel(0)[j]), c.limit) << "block " << block << " sample " << j;
                }
            }
        }
    }
}

TEST(WaveguideTest, SameBitsWholeOrSplitAndNoAllocation) {
    ScopedSeedTickSource ticks(ticks42);
    for (const GuideCase& c : guideCases()) {
        SCOPED_TRACE(c.name);
        // The factory makes a new source and a new generator on each call, so the runs being
        // compared share neither.
        expectSameBitsWholeOrSplit([&] {
            auto freq = TestSource::line({200.0}, 0.01);
            freq->running = true;
            return c.make(0, freq);
        }, 40);
        expectPullsAllocateNothing({c.make(0, 330.0)});
    }
}

TEST(WaveguideTest, ShortLinesStop) {
    // This delay is one sample at 48 kHz, just under the minimum of two.
    EXPECT_DEATH((BowedString::Audio(BowedString::Parameters{.maxDelay = 1.0 / 48000.0})), "shorter than 2 samples");
    EXPECT_DEATH((Clarinet::Audio(Clarinet::Parameters{.maxDelay = 0.0})), "shorter than 2 samples");
    // NaN stops with its own message instead of the one about length.
    EXPECT_DEATH((Flute::Audio(Flute::Parameters{.maxDelay = nan})), "not a finite number");
}

}  // namespace
}  // namespace fuzzmoor::test
