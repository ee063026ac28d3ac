/*
 * Checks a third-order tone-control filter against a reference worked out independently from
 * resistor and capacitor values. Most of the response checks render an impulse in blocks of 512
 * samples, transform it at nine probe frequencies and compare the result with the analog transfer
 * function at the frequency the bilinear transform maps there. The remaining tests pin down knob
 * conditioning, when coefficients are redesigned, how history survives gaps and short inputs, bit
 * equality of split blocks, and pulls that do not allocate. The reference table is indexed by the
 * model's enum value, so its rows and the enum must keep the same order.
 */
#include "BrellinSynth/Generators/Filters/ToneStack.h"

#include "tests/support/AllocationGuard.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
// The bass taper exp((bass - 1) * 3.4) at bass = 0, that is exp(-3.4), written out as a number so
// the test that uses it does not lean on the formula.
constexpr double bassFloor = 0.03337326996032608;

FUZZMOOR_CONFORMANCE_ROW(ToneStack) {
    ConformanceRow row;
    row.name = "ToneStack";
    // Ignores the harness and builds a new tone stack with its own sine on each call, so no filter
    // history is shared between two uses of the row.
    row.make = [](GeneratorHarness&) {
        return std::make_shared<ToneStack>(ToneStack::Parameters{
            .input = TestSource::sine({.frequency = 441.0}), .bass = 0.5, .mid = 0.5, .treble = 0.5,
            .model = ToneStackModel::marshall});
    };
    row.rateClass = RateClass::audio;
    return row;
}

// ---- The analog network, from the circuit's own parts -------------------------

struct Parts {
    // Resistances in ohms and capacitances in farads, so a product of one of each is a time in
    // seconds: 250e3 * 250e-12 is 62.5 microseconds.
    double r1, r2, r3, r4, c1, c2, c3;
};

// The circuit values of each model, in model order: what the generator's
// column must hold.
constexpr std::array<Parts, 5> circuit{{
    {.r1 = 250e3, .r2 = 1e6, .r3 = 25e3, .r4 = 56e3, .c1 = 250e-12, .c2 = 20e-9, .c3 = 20e-9},
    {.r1 = 220e3, .r2 = 1e6, .r3 = 22e3, .r4 = 33e3, .c1 = 470e-12, .c2 = 22e-9, .c3 = 22e-9},
    {.r1 = 1e6, .r2 = 1e6, .r3 = 10e3, .r4 = 100e3, .c1 = 50e-12, .c2 = 22e-9, .c3 = 22e-9},
    {.r1 = 250e3, .r2 = 250e3, .r3 = 25e3, .r4 = 100e3, .c1 = 250e-12, .c2 = 100e-9, .c3 = 47e-9},
    {.r1 = 250e3, .r2 = 1e6, .r3 = 25e3, .r4 = 47e3, .c1 = 470e-12, .c2 = 20e-9, .c3 = 20e-9},
}};

/// H(s) of the network at s, with l the tapered bass and m, t the mid and
/// treble positions.
std::complex<double> analogResponse(const Parts& p, double l, double m, double t, std::complex<double> s) {
    // The sums below can be checked by dimension: a term of b1 or a1 has one C and one R, a term
    // of b2 or a2 two of each, and a term of b3 or a3 three of each. A term that breaks this
    // pattern is a typing error.
    const double C1 = p.c1, C2 = p.c2, C3 = p.c3, R1 = p.r1, R2 = p.r2, R3 = p.r3, R4 = p.r4;
    const double b1 = t * C1 * R1 + m * C3 * R3 + l * (C1 * R2 + C2 * R2) + (C1 * R3 + C2 * R3);
    const double b2 = t * (C1 * C2 * R1 * R4 + C1 * C3 * R1 * R4) - m * m * (C1 * C3 * R3 * R3 + C2 * C3 * R3 * R3) +
                      m * (C1 * C3 * R1 * R3 + C1 * C3 * R3 * R3 + C2 * C3 * R3 * R3) +
                      l * (C1 * C2 * R1 * R2 + C1 * C2 * R2 * R4 + C1 * C3 * R2 * R4) +
                      l * m * (C1 * C3 * R2 * R3 + C2 * C3 * R2 * R3) +
                      (C1 * C2 * R1 * R3 + C1 * C2 * R3 * R4 + C1 * C3 * R3 * R4);
    // The m and m * m terms share the same factor, so together they act as m * (1 - m) and vanish
    // at both ends of the mid knob. With m and t at 0 the whole of b3 is zero.
    const double b3 = l * m * (C1 * C2 * C3 * R1 * R2 * R3 + C1 * C2 * C3 * R2 * R3 * R4) -
                      m * m * (C1 * C2 * C3 * R1 * R3 * R3 + C1 * C2 * C3 * R3 * R3 * R4) +
                      m * (C1 * C2 * C3 * R1 * R3 * R3 + C1 * C2 * C3 * R3 * R3 * R4) +
                      t * C1 * C2 * C3 * R1 * R3 * R4 - t * m * C1 * C2 * C3 * R1 * R3 * R4 +
                      t * l * C1 * C2 * C3 * R1 * R2 * R4;
    // None of the denominator terms contains t, so the treble knob moves the zeros and leaves the
    // poles where they are. In the first row the fixed part is about 2.81 ms and the bass adds l *
    // 20.25 ms, so turning the bass up slows the network considerably.
    const double a1 = (C1 * R1 + C1 * R3 + C2 * R3 + C2 * R4 + C3 * R4) + m * C3 * R3 + l * (C1 * R2 + C2 * R2);
    const double a2 = m * (C1 * C3 * R1 * R3 - C2 * C3 * R3 * R4 + C1 * C3 * R3 * R3 + C2 * C3 * R3 * R3) +
                      l * m * (C1 * C3 * R2 * R3 + C2 * C3 * R2 * R3) -
                      m * m * (C1 * C3 * R3 * R3 + C2 * C3 * R3 * R3) +
                      l * (C1 * C2 * R2 * R4 + C1 * C2 * R1 * R2 + C1 * C3 * R2 * R4 + C2 * C3 * R2 * R4) +
                      (C1 * C2 * R1 * R4 + C1 * C3 * R1 * R4 + C1 * C2 * R3 * R4 + C1 * C2 * R1 * R3 +
                       C1 * C3 * R3 * R4 + C2 * C3 * R3 * R4);
    // At t = 1 this sum equals b3 term for term, so the response tends to 1 at very high
    // frequencies when the treble is full up.
    const double a3 = l * m * (C1 * C2 * C3 * R1 * R2 * R3 + C1 * C2 * C3 * R2 * R3 * R4) -
                      m * m * (C1 * C2 * C3 * R1 * R3 * R3 + C1 * C2 * C3 * R3 * R3 * R4) +
                      m * (C1 * C2 * C3 * R3 * R3 * R4 + C1 * C2 * C3 * R1 * R3 * R3 - C1 * C2 * C3 * R1 * R3 * R4) +
                      l * C1 * C2 * C3 * R1 * R2 * R4 + C1 * C2 * C3 * R1 * R3 * R4;
    // The numerator has no constant term, so H(0) = 0 and the network blocks direct current; the
    // settling test further down relies on that.
    return (b1 * s + b2 * s * s + b3 * s * s * s) / (1.0 + a1 * s + a2 * s * s + a3 * s * s * s);
}

// ---- Rendering ------------------------------------------------------------------

std::shared_ptr<ToneStack> toneStack(ValidGeneratorInput input, ValidGeneratorInput bass, ValidGeneratorInput mid,
                                     ValidGeneratorInput treble, ToneStackModel model = ToneStackModel::fender) {
    // Passes the knobs on as given, out of range or NaN included, so whatever conditioning the
    // tests observe is done by the generator itself.
    return std::make_shared<ToneStack>(
        ToneStack::Parameters{.input = input, .bass = bass, .mid = mid, .treble = treble, .model = model});
}

/// Deterministic noise in -1 ... 1, running on across computes.
std::shared_ptr<TestSource> noise() {
    // Each sample is a mix of its own index and nothing else. Two sources therefore give the same
    // sequence, and a test can read any sample again with at() after the generator has consumed
    // it.
    auto source = std::make_shared<TestSource>(1, [](int, std::int64_t n) {
        std::uint64_t z = static_cast<std::uint64_t>(n) + 0x9e3779b97f4a7c15ull;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        z ^= z >> 31;
        // The shift leaves 53 bits, which a double holds exactly. Scaling by 2^-52 gives 0 up to
        // just under 2, so the result runs from -1 to 1 - 2^-52 and never reaches 1.
        return static_cast<double>(z >> 11) * 0x1p-52 - 1.0;
    });
    source->running = true;
    return source;
}

/// `blocks` whole blocks, one after another.
std::vector<double> render(GeneratorHarness& h, const std::shared_ptr<Generator>& g, int blocks) {
    // The generator keeps its state between calls, so a second render of the same generator
    // carries on where the first stopped; the gap test depends on this.
    std::vector<double> out;
    out.reserve(static_cast<std::size_t>(blocks) * 512);
    for (int b = 0; b < blocks; ++b) {
        const std::vector<double> block = h.pull(g, GeneratorHarness::Segment{.length = 512}).channel(0);
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

/// The transform of `h` at `frequency`.
std::complex<double> transformAt(const std::vector<double>& h, double frequency, double sampleRate) {
    // Radians per sample: 1000 Hz at 48 kHz gives about 0.131.
    const double w = 2.0 * std::numbers::pi * frequency / sampleRate;
    std::complex<double> sum = 0.0;
    // A plain sum without window or scaling, because the transform of an impulse response is the
    // frequency response itself. It holds only if the response has died away by the end of the
    // vector, since whatever was cut off counts as error.
    for (std::size_t n = 0; n < h.size(); ++n) sum += h[n] * std::polar(1.0, -w * static_cast<double>(n));
    return sum;
}

/// What the digital filter must give at `frequency`: the analog network at the
/// frequency the bilinear transform maps there.
std::complex<double> warpedAnalogResponse(const Parts& p, double l, double m, double t, double frequency,
                                          double sampleRate) {
    const double w = 2.0 * std::numbers::pi * frequency / sampleRate;
    // At 12000 Hz and 48 kHz, w / 2 is a quarter of pi, the tangent is 1 and the analog frequency
    // is 96000 rad/s, about 15279 Hz. At low frequencies the two nearly coincide.
    const double warped = 2.0 * sampleRate * std::tan(w / 2.0);
    return analogResponse(p, l, m, t, {0.0, warped});
}

// All of them lie below 22050 Hz, half the lowest sample rate tested. A probe at or above half the
// rate would take the tangent to its pole or beyond and make the comparison meaningless.
constexpr std::array<double, 9> probeFrequencies{20.0, 60.0, 150.0, 400.0, 1000.0, 2500.0, 6000.0, 12000.0, 20000.0};

/// The impulse response, long enough for the slowest network to have died
/// away far below the tolerance of the comparisons.
std::vector<double> impulseResponse(GeneratorHarness& h, ValidGeneratorInput bass, ValidGeneratorInput mid,
                                    ValidGeneratorInput treble, ToneStackModel model) {
    // One and a half seconds, rounded up to whole blocks: 72000 / 512 = 140.6 gives 141 blocks at
    // 48 kHz, and 96 kHz needs 282. The rate comes from the harness, so it must be set before this
    // call.
    const int blocks = static_cast<int>(std::ceil(1.5 * h.engine().sampleRate() / 512.0));
    return render(h, toneStack(TestSource::impulse(), bass, mid, treble, model), blocks);
}

void expectAnalogResponse(const std::vector<double>& impulse, const Parts& p, double l, double m, double t,
                          double sampleRate) {
    // Compares complex values, so an error in phase fails just as one in level does. The tolerance
    // is relative, which keeps it strict at frequencies where the network lets little through.
    for (const double f : probeFrequencies) {
        const std::complex<double> expected = warpedAnalogResponse(p, l, m, t, f, sampleRate);
        const std::complex<double> measured = transformAt(impulse, f, sampleRate);
        // Rounding of the coefficients moves poles that sit close to z = 1, so
        // the low end matches to about 4e-10 at 96 kHz; a wrong formula misses by
        // orders of magnitude more.
        EXPECT_LE(std::abs(measured - expected), 1e-8 * std::abs(expected))
            << f << " Hz: measured " << measured << ", analog " << expected;
    }
}

// ---- Response ---------------------------------------------------------------------

struct Knobs {
    // Raw knob positions; the bass taper is not yet applied.
    double bass, mid, treble;
};

struct ResponseCase {
    double sampleRate;
    Knobs knobs;
};

TEST(ToneStackTest, DigitalResponseIsTheAnalogNetworkAtWarpedFrequencies) {
    // A spread of knobs at the application rate, one setting at two other rates.
    const std::vector<ResponseCase> cases{
        {48000.0, {0.0, 0.0, 0.0}}, {48000.0, {1.0, 1.0, 1.0}}, {48000.0, {0.5, 0.5, 0.5}},
        {48000.0, {0.2, 0.8, 0.6}}, {48000.0, {1.0, 0.0, 0.3}}, {48000.0, {0.0, 1.0, 1.0}},
        {44100.0, {0.2, 0.8, 0.6}}, {96000.0, {0.2, 0.8, 0.6}},
    };
    for (const ResponseCase& c : cases) {
        // A new harness per case, because the sample rate is given at construction.
        GeneratorHarness h({.sampleRate = c.sampleRate});
        const Knobs k = c.knobs;
        // Only the bass is tapered; mid and treble go into the formula as they are. Bass 1 gives l
        // = 1, 0.5 gives about 0.183, and 0 gives about 0.033, so l never reaches zero.
        const double l = std::exp((k.bass - 1.0) * 3.4);
        for (const ToneStackModel model : allToneStackModels) {
            SCOPED_TRACE(testing::Message() << rawValue(model) << " at " << c.sampleRate << " Hz, bass " << k.bass
                                            << ", mid " << k.mid << ", treble " << k.treble);
            // The knobs go to the generator raw, while the reference gets the tapered l. Passing
            // k.bass to both would fail at any setting other than 1.
            expectAnalogResponse(impulseResponse(h, k.bass, k.mid, k.treble, model),
                                 circuit[static_cast<std::size_t>(model)], l, k.mid, k.treble, c.sampleRate);
        }
    }
}

TEST(ToneStackTest, FiveModelsSoundDifferentWithTheSameKnobs) {
    GeneratorHarness h;
    std::vector<std::vector<double>> levels;  // dB at each probe frequency, per model
    for (const ToneStackModel model : allToneStackModels) {
        const std::vector<double> impulse = impulseResponse(h, 0.5, 0.5, 0.5, model);
        std::vector<double> dB;
        for (const double f : probeFrequencies)
            dB.push_back(20.0 * std::log10(std::abs(transformAt(impulse, f, 48000.0))));
        levels.push_back(dB);
    }
    // Starting b at a + 1 visits each pair once, ten pairs for five models.
    for (std::size_t a = 0; a < levels.size(); ++a) {
        for (std::size_t b = a + 1; b < levels.size(); ++b) {
            // Two models count as different if their levels part by more than 0.5 dB, about 6
            // percent in amplitude, at one or more of the probes; they may agree at the others.
            double widest = 0.0;
            for (std::size_t i = 0; i < probeFrequencies.size(); ++i)
                widest = std::max(widest, std::fabs(levels[a][i] - levels[b][i]));
            EXPECT_GT(widest, 0.5) << rawValue(allToneStackModels[a]) << " against " << rawValue(allToneStackModels[b]);
        }
    }
}

// ---- Edges ------------------------------------------------------------------------

TEST(ToneStackTest, DirectCurrentSettlesToZero) {
    for (const ToneStackModel model : allToneStackModels) {
        for (const Knobs k : {Knobs{0.0, 0.0, 0.0}, Knobs{1.0, 1.0, 1.0}, Knobs{0.5, 0.5, 0.5}}) {
            SCOPED_TRACE(testing::Message() << rawValue(model) << ", knobs " << k.bass << " " << k.mid << " "
                                            << k.treble);
            GeneratorHarness h;
            // A constant 1.0 acts as a step at the first sample. 200 blocks are 102400 samples, a
            // little over two seconds at 48 kHz, and only the last block is held to the settling
            // bound.
            const std::vector<double> out = render(h, toneStack(1.0, k.bass, k.mid, k.treble, model), 200);
            EXPECT_GT(std::fabs(out[0]), 1e-3);  // the step itself passes
            // What is left is the rounding of a numerator that sums to zero,
            // magnified by the network's slow poles: far below any signal.
            for (std::size_t n = out.size() - 512; n < out.size(); ++n) ASSERT_LT(std::fabs(out[n]), 1e-9) << n;
        }
    }
}

TEST(ToneStackTest, KnobsAtZeroStillPassSignalThroughTheBassFloor) {
    for (const ToneStackModel model : allToneStackModels) {
        SCOPED_TRACE(rawValue(model));
        GeneratorHarness h;
        const std::vector<double> impulse = impulseResponse(h, 0.0, 0.0, 0.0, model);
        // With m and t at 0, b1 keeps l * (C1 + C2) * R2 and (C1 + C2) * R3. In the first row
        // these are about 0.68 ms and 0.51 ms, so the response is not zero even with every knob
        // down.
        expectAnalogResponse(impulse, circuit[static_cast<std::size_t>(model)], bassFloor, 0.0, 0.0, 48000.0);
        // A few percent of the signal gets through in the middle of the band.
        EXPECT_GT(std::abs(transformAt(impulse, 1000.0, 48000.0)), 0.003);
    }
}

TEST(ToneStackTest, RingingNeverPassesThroughSubnormals) {
    GeneratorHarness h;
    // Long enough for an unflushed ring to fall into the subnormal range.
    const std::vector<double> out = render(h, toneStack(TestSource::impulse(), 0.0, 0.0, 0.0), 150);
    for (std::size_t n = 0; n < out.size(); ++n)
        ASSERT_TRUE(out[n] == 0.0 || std::fabs(out[n]) >= 1e-30) << "sample " << n << ": " << out[n];
    // Zeroing a sample below 1e-30 nudges poles this close to z = 1, so the
    // ring settles into a residue near 1e-29 rather than exact silence.
    for (std::size_t n = out.size() - 512; n < out.size(); ++n) ASSERT_LT(std::fabs(out[n]), 1e-27) << "sample " << n;
}

enum class Knob { bass, mid, treble };

// Pairs a raw knob value with the in-range constant it must be equivalent to. The given value is a
// generator input, so a case can hold a plain number or a source.
struct ConditioningCase {
    Knob knob;
    ValidGeneratorInput given;
    double actsAs;
    const char* what;
};

TEST(ToneStackTest, KnobsBeyondTheirRangeActAsTheNearestEndAndNanAsZero) {
    // A generator knob gives its block's last sample, whatever comes before it.
    auto lastIsHigh = std::make_shared<TestSource>(1, [](int compute, int, std::int64_t i) {
        // This source does not run on, so i restarts in each block and 511 is its last sample. The
        // earlier samples are 0, -5, -10 and -15 over the four computes; a filter that read any of
        // them would clamp mid to 0 and not to the expected 1.
        return i == 511 ? 1.7 : -5.0 * compute;
    });
    // NaN has cases of its own because it compares false with both bounds, so a range check alone
    // would let it through into the coefficients.
    const std::vector<ConditioningCase> cases{
        {Knob::bass, 1.5, 1.0, "bass 1.5"},          {Knob::bass, 1e300, 1.0, "bass 1e300"},
        {Knob::bass, -0.2, 0.0, "bass -0.2"},        {Knob::bass, nan, 0.0, "bass NaN"},
        {Knob::bass, -inf, 0.0, "bass -inf"},        {Knob::mid, 2.0, 1.0, "mid 2"},
        {Knob::mid, -3.0, 0.0, "mid -3"},            {Knob::mid, nan, 0.0, "mid NaN"},
        {Knob::treble, inf, 1.0, "treble inf"},      {Knob::treble, -1.0, 0.0, "treble -1"},
        {Knob::treble, nan, 0.0, "treble NaN"},      {Knob::mid, lastIsHigh, 1.0, "mid from a generator ending at 1.7"},
    };
    for (const ConditioningCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Builds a new noise source and a new filter per call, so both renders start from the same
        // sample with empty history. The two knobs not under test stay at 0.4, away from either
        // end.
        auto withKnob = [&c](ValidGeneratorInput value) {
            const double others = 0.4;
            return toneStack(noise(), c.knob == Knob::bass ? value : others, c.knob == Knob::mid ? value : others,
                             c.knob == Knob::treble ? value : others, ToneStackModel::vox);
        };
        GeneratorHarness h;
        const std::vector<double> given = render(h, withKnob(c.given), 4);
        const std::vector<double> end = render(h, withKnob(c.actsAs), 4);
        ASSERT_EQ(given.size(), end.size());
        // Bit equality is a fair demand: if conditioning yields exactly the expected knob value,
        // the coefficients and all later arithmetic are identical.
        EXPECT_EQ(std::memcmp(given.data(), end.data(), given.size() * sizeof(double)), 0);
    }
}

// One block of a knob schedule: the raw values the knob generators end their
// blocks on, the engine's rate, and whether the block must redesign.
struct ScheduleStep {
    double bass, mid, treble;
    double sampleRate;
    bool redesigns;
};

TEST(ToneStackTest, RedesignsOnlyWhenAConditionedKnobOrTheRateChangesAndKeepsItsHistory) {
    const std::vector<ScheduleStep> schedule{
        {0.5, 0.5, 0.5, 48000.0, true},    // the first block designs
        {0.5, 0.5, 0.5, 48000.0, false},   // the knobs' earlier samples move, their last do not
        {0.6, 0.5, 0.5, 48000.0, true},
        {0.6, 1.5, 0.5, 48000.0, true},    // mid to 1
        {0.6, 7.0, 0.5, 48000.0, false},   // still 1
        {0.6, 1.0, nan, 48000.0, true},    // treble to 0
        {0.6, 1.0, -2.0, 48000.0, false},  // still 0
        {0.6, 1.0, 0.0, 48000.0, false},
        {-1.0, 1.0, 0.0, 48000.0, true},   // bass to its floor
        {nan, 1.0, 0.0, 48000.0, false},   // still the floor
        {0.0, 1.0, 0.0, 48000.0, false},
        {0.0, 1.0, 0.0, 44100.0, true},    // the rate alone
        {0.0, 1.0, 0.0, 44100.0, false},
    };
    GeneratorHarness h;
    // The knob generators hold references into this object, so the loop assigns to it in place and
    // they see the new values at the next pull. It has to be declared before them and outlive
    // them.
    ScheduleStep now = schedule.front();
    // Knob generators whose samples before the last change every compute.
    auto knob = [](const double& value) {
        // Captures the caller's variable by reference, not its value at this moment. Passing a
        // temporary here would leave the source with a dangling reference.
        return std::make_shared<TestSource>(1, [&value](int compute, int, std::int64_t i) {
            // In compute 1 the earlier samples climb from 0 to 5.1, in compute 2 twice as far. A
            // filter that looked at anything but the last sample would redesign in blocks the
            // schedule marks as unchanged.
            return i == 511 ? value : 0.01 * compute * static_cast<double>(i);
        });
    };
    auto input = noise();
    auto tone = toneStack(input, knob(now.bass), knob(now.mid), knob(now.treble), ToneStackModel::mesa);

    // The recursion the generator must run: its coefficients of each block on
    // one history that is never reset.
    std::array<double, 3> x{}, y{};
    std::uint64_t designs = 0;
    // Runs on across blocks, in step with the noise source, so at(0, n) returns the very sample
    // the filter consumed.
    std::int64_t n = 0;
    ToneStack::Coefficients previous;
    for (std::size_t step = 0; step < schedule.size(); ++step) {
        now = schedule[step];
        SCOPED_TRACE(testing::Message() << "block " << step);
        // Changes the rate of a live engine between two pulls; the filter has to notice it by
        // itself at the next one.
        h.engine().setSampleRate(now.sampleRate);
        const std::vector<double> out = h.pull(tone, GeneratorHarness::Segment{.length = 512}).channel(0);
        if (now.redesigns) ++designs;
        // Counts redesigns exactly, so a needless one fails even when it happens to produce the
        // same coefficients.
        ASSERT_EQ(tone->designCount(), designs);

        // Read after the pull, when the block's design is in place. One set serves all 512
        // samples, because a knob contributes a single value per block.
        const ToneStack::Coefficients c = tone->coefficients();
        if (step > 0) {
            // Works in both directions: a redesign must alter the bytes and a skipped one must
            // leave them untouched. The first block is left out because it has no predecessor.
            EXPECT_EQ(std::memcmp(&c, &previous, sizeof c) != 0, now.redesigns) << "coefficients changed";
        }
        previous = c;
        for (int i = 0; i < 512; ++i, ++n) {
            const double in = input->at(0, n);
            // x[0] and y[0] are one sample old, x[2] and y[2] three. The arrays are not cleared on
            // a redesign, so a filter that reset its history would miss the first samples after
            // one.
            const double expected =
                c.b0 * in + c.b1 * x[0] + c.b2 * x[1] + c.b3 * x[2] - c.a1 * y[0] - c.a2 * y[1] - c.a3 * y[2];
            // Allows a few rounding steps, as the filter may add the terms in another order. The
            // 1.0 keeps the bound from shrinking to nothing when the expected value is near zero.
            ASSERT_NEAR(out[i], expected, 1e-12 * (1.0 + std::fabs(expected))) << "sample " << i;
            x = {in, x[0], x[1]};
            // Feeds back the filter's real output, not the expected one, so each sample tests a
            // single step of the recursion and rounding differences cannot pile up over the
            // schedule.
            y = {out[i], y[0], y[1]};
        }
    }
}

TEST(ToneStackTest, InputWithoutChannelGivesSilenceAndLeavesTheStateAlone) {
    auto signal = [](std::int64_t i) { return std::sin(0.05 * static_cast<double>(i)) + 0.3 * std::cos(0.71 * i); };
    // The same block every compute, so a skipped block changes nothing the filter sees.
    auto gapped = std::make_shared<TestSource>(1, [&](int, std::int64_t i) { return signal(i); });
    auto steady = std::make_shared<TestSource>(1, [&](int, std::int64_t i) { return signal(i); });
    GeneratorHarness h;
    auto withGap = toneStack(gapped, 0.3, 0.7, 0.9, ToneStackModel::marshall);
    auto without = toneStack(steady, 0.3, 0.7, 0.9, ToneStackModel::marshall);

    const std::vector<double> first = render(h, withGap, 1);
    EXPECT_EQ(first, render(h, without, 1));
    gapped->returns = TestSource::Returns::noChannel;
    // The block must be exact silence, not the filter ringing on.
    EXPECT_EQ(render(h, withGap, 1), std::vector<double>(512, 0.0));
    gapped->returns = TestSource::Returns::wholeBuffer;
    // Equality here shows the history was frozen during the gap. Zeros pushed through the filter,
    // or a reset, would make the blocks that follow differ from those of the filter that had no
    // gap.
    EXPECT_EQ(render(h, withGap, 2), render(h, without, 2));
}

TEST(ToneStackTest, SamplesPastAShortInputReadAsZero) {
    auto signal = [](std::int64_t i) { return std::sin(0.05 * static_cast<double>(i)); };
    auto shortInput = std::make_shared<TestSource>(1, [&](int, std::int64_t i) { return signal(i); });
    // The source restarts each compute, so each of the three blocks has 100 real samples and 412
    // that must count as zero. The later blocks also show that the history left behind by the
    // short input is right.
    shortInput->returnsAtMost = 100;
    auto padded = std::make_shared<TestSource>(1, [&](int, std::int64_t i) { return i < 100 ? signal(i) : 0.0; });
    GeneratorHarness h;
    const std::vector<double> out = render(h, toneStack(shortInput, 0.5, 0.5, 0.5), 3);
    EXPECT_EQ(out, render(h, toneStack(padded, 0.5, 0.5, 0.5), 3));
    // Sample 300 lies 200 samples past the last input, so a filter that stopped at the end of the
    // input and filled the rest with zeros fails here.
    EXPECT_NE(out[300], 0.0);  // the filter rings on past the input's end
}

// ---- Segments and the render thread -------------------------------------------------

TEST(ToneStackTest, SplitBlocksGiveTheSameBits) {
    for (const ToneStackModel model : {ToneStackModel::fender, ToneStackModel::mesa}) {
        SCOPED_TRACE(rawValue(model));
        // Each run owns its harness, noise and filter, so the two segment lists see identical
        // input from sample 0.
        auto run = [model](const std::vector<GeneratorHarness::Segment>& segments) {
            GeneratorHarness h;
            auto tone = toneStack(noise(), 0.8, 0.25, 0.6, model);
            std::vector<double> out;
            for (int block = 0; block < 4; ++block)
                for (const auto& p : h.pull(tone, segments))
                    out.insert(out.end(), p.channel(0).begin(), p.channel(0).end());
            return out;
        };
        const std::vector<double> whole = run(GeneratorHarness::splitBlock(512));
        const std::vector<double> split = run(GeneratorHarness::splitBlock(512, {1, 300}));
        ASSERT_EQ(whole.size(), std::size_t{4 * 512});
        ASSERT_EQ(split.size(), whole.size());
        EXPECT_EQ(std::memcmp(whole.data(), split.data(), whole.size() * sizeof(double)), 0);
        // Two silent runs would match bit for bit as well, so this asks for a real signal.
        EXPECT_GT(*std::max_element(whole.begin(), whole.end()), 0.05);
    }
}

TEST(ToneStackTest, PullsAllocateNothingWhileKnobsMove) {
    GeneratorHarness h;
    auto gone = TestSource::constant(0.5);
    // Serves both as an input and as the mid knob below, so a source with no channel is met in
    // either role.
    gone->returns = TestSource::Returns::noChannel;
    auto half = noise();
    half->returnsAtMost = 7;
    auto sweeping = TestSource::line({0.0}, 0.003);  // a new last sample in every segment

    std::vector<std::shared_ptr<Generator>> generators;
    const std::vector<ValidGeneratorInput> inputs{noise(), gone, half};
    for (const ValidGeneratorInput& in : inputs) {
        generators.push_back(toneStack(in, 0.5, 0.5, 0.5));
        // The moving bass forces redesigns during the pulls, so the design step is held to the
        // no-allocation rule along with the filtering.
        generators.push_back(toneStack(in, sweeping, gone, 0.2, ToneStackModel::soldano));
    }
    const auto segments = GeneratorHarness::variedSegments();
    // Declared last, so it is destroyed first, before the vectors and generators release their
    // memory.
    AllocationGuard guard;
    h.pullRoots(generators, segments);
    // A second pass covers generators that already have a design and a history, not just their
    // first pull.
    h.pullRoots(generators, segments);
}

// The suffix DeathTest makes GoogleTest run this suite before the others. The model cases have the
// values 0 to 4, so 5 is the first one outside; the constructor must end the process with this
// message on stderr. The parentheses of the constructor call keep the commas inside the braces
// from splitting the macro's arguments.
TEST(ToneStackDeathTest, ModelOutsideItsCasesStopsTheProgram) {
    EXPECT_DEATH(ToneStack({.input = 0.0, .bass = 0.5, .mid = 0.5, .treble = 0.5,
                            .model = static_cast<ToneStackModel>(5)}),
                 "ToneStack: the model must be one of its five cases");
}

}  // namespace
}  // namespace fuzzmoor::test
