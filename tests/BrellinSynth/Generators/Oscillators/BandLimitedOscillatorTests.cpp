// The band-limited sawtooth, square, pulse and triangle: their corner
// residuals at the values they must give, the naive waveform where no
// residual applies, the pulse's duty cycle, the block-rate control forms,
// how much less the square aliases than a naive one, and the pulls. Pulled
// whole or in pieces they give the same bits: rows of the table in
// tests/BrellinSynth/EndToEnd/BoardGeneratorTests.cpp.
#include "BrellinSynth/Generators/Oscillators/OscDutyCycle.h"
#include "BrellinSynth/Generators/Oscillators/OscSawtooth.h"
#include "BrellinSynth/Generators/Oscillators/OscSquare.h"
#include "BrellinSynth/Generators/Oscillators/OscTriangle.h"

#include "tests/support/AllocationGuard.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/SpectrumPeaks.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// The phase steps expected below are worked out from this, so it has to equal the sample rate the
// harness runs at by default.
constexpr double rate = 48000.0;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

template <class G>
ConformanceRow row(std::string name, RateClass rateClass, std::function<std::shared_ptr<G>()> make) {
    // G cannot be deduced from a lambda passed as a std::function, so callers name it. The name
    // and rate class are copied into the row as given.
    ConformanceRow r;
    r.name = std::move(name);
    // The maker is captured by value, because the row is used after this function has returned.
    r.make = [make](GeneratorHarness&) { return make(); };
    r.rateClass = rateClass;
    return r;
}

FUZZMOOR_CONFORMANCE_ROW(OscSawtoothAudio) {
    return row<OscSawtooth::Audio>("OscSawtooth.Audio", RateClass::audio, [] {
        return std::make_shared<OscSawtooth::Audio>(OscSawtooth::Parameters{.freq = 441.0, .phase = 0.1, .mul = 0.5, .add = 0.25});
    });
}
FUZZMOOR_CONFORMANCE_ROW(OscSawtoothControl) {
    // At 30 Hz a pull of 512 samples moves the phase 0.32 cycle. The 441 Hz of the audio rows
    // would move it about 4.7 cycles between one control value and the next.
    return row<OscSawtooth::Control>("OscSawtooth.Control", RateClass::blockRateControl, [] {
        return std::make_shared<OscSawtooth::Control>(OscSawtooth::Parameters{.freq = 30.0, .phase = 0.1, .mul = 0.5, .add = 0.25});
    });
}
FUZZMOOR_CONFORMANCE_ROW(OscSquareAudio) {
    return row<OscSquare::Audio>("OscSquare.Audio", RateClass::audio, [] {
        return std::make_shared<OscSquare::Audio>(OscSquare::Parameters{.freq = 441.0, .phase = 0.1, .mul = 0.5, .add = 0.25});
    });
}
FUZZMOOR_CONFORMANCE_ROW(OscSquareControl) {
    return row<OscSquare::Control>("OscSquare.Control", RateClass::blockRateControl, [] {
        return std::make_shared<OscSquare::Control>(OscSquare::Parameters{.freq = 30.0, .phase = 0.1, .mul = 0.5, .add = 0.25});
    });
}
FUZZMOOR_CONFORMANCE_ROW(OscDutyCycleAudio) {
    return row<OscDutyCycle::Audio>("OscDutyCycle.Audio", RateClass::audio, [] {
        return std::make_shared<OscDutyCycle::Audio>(
            OscDutyCycle::Parameters{.freq = 441.0, .dutyCycle = 0.3, .phase = 0.1, .mul = 0.5, .add = 0.25});
    });
}
FUZZMOOR_CONFORMANCE_ROW(OscDutyCycleControl) {
    return row<OscDutyCycle::Control>("OscDutyCycle.Control", RateClass::blockRateControl, [] {
        return std::make_shared<OscDutyCycle::Control>(
            OscDutyCycle::Parameters{.freq = 30.0, .dutyCycle = 0.3, .phase = 0.1, .mul = 0.5, .add = 0.25});
    });
}
FUZZMOOR_CONFORMANCE_ROW(OscTriangleAudio) {
    return row<OscTriangle::Audio>("OscTriangle.Audio", RateClass::audio, [] {
        return std::make_shared<OscTriangle::Audio>(OscTriangle::Parameters{.freq = 441.0, .phase = 0.1, .mul = 0.5, .add = 0.25});
    });
}
FUZZMOOR_CONFORMANCE_ROW(OscTriangleControl) {
    return row<OscTriangle::Control>("OscTriangle.Control", RateClass::blockRateControl, [] {
        return std::make_shared<OscTriangle::Control>(OscTriangle::Parameters{.freq = 30.0, .phase = 0.1, .mul = 0.5, .add = 0.25});
    });
}

std::vector<double> pullOnce(GeneratorHarness& h, const std::shared_ptr<Generator>& g, int count = 512) {
    return h.pull(g, GeneratorHarness::Segment{.length = count}).channel(0);
}

/// The four audio forms, made from a frequency and a start phase (the pulse at duty cycle 0.3).
struct Family {
    const char* name;
    // The frequency is a generator input, so callers can pass a plain number or another generator.
    std::function<std::shared_ptr<Generator>(ValidGeneratorInput freq, double phase)> make;
    // Gives the waveform without any residual for a phase t from 0 up to 1.
    std::function<double(double t)> naive;
};

const Family families[] = {
    {"Sawtooth",
     [](ValidGeneratorInput f, double p) { return std::make_shared<OscSawtooth::Audio>(OscSawtooth::Parameters{.freq = f, .phase = p}); },
     [](double t) { return 2.0 * t - 1.0; }},
    {"Square",
     [](ValidGeneratorInput f, double p) { return std::make_shared<OscSquare::Audio>(OscSquare::Parameters{.freq = f, .phase = p}); },
     [](double t) { return t < 0.5 ? 1.0 : -1.0; }},
    {"DutyCycle",
     [](ValidGeneratorInput f, double p) {
         return std::make_shared<OscDutyCycle::Audio>(OscDutyCycle::Parameters{.freq = f, .dutyCycle = 0.3, .phase = p});
     },
     [](double t) { return t < 0.3 ? 1.0 : -1.0; }},
    {"Triangle",
     [](ValidGeneratorInput f, double p) { return std::make_shared<OscTriangle::Audio>(OscTriangle::Parameters{.freq = f, .phase = p}); },
     [](double t) { return t < 0.5 ? 4.0 * t - 1.0 : 3.0 - 4.0 * t; }},
};

// GoogleTest finds this by the type's namespace and uses it to print a failing parameter. Without
// it the raw bytes of the struct would be printed.
void PrintTo(const Family& f, std::ostream* os) { *os << f.name; }

// Each TEST_P below runs once for every entry of families.
class BandLimitedFamilyTest : public testing::TestWithParam<Family> {};

// No residual without a positive increment: the naive value at each phase,
// held at frequency 0, running backwards (and wrapping below 0) when negative.
TEST_P(BandLimitedFamilyTest, WithoutAPositiveFrequencyItIsTheNaiveWaveform) {
    const Family& family = GetParam();
    GeneratorHarness h;
    // At frequency 0 the phase never leaves 0.2, so all eight samples are the same value. Here t
    // is a sample, not a phase.
    for (const double t : pullOnce(h, family.make(0.0, 0.2), 8)) EXPECT_EQ(t, family.naive(0.2));
    // 0.125 cycle backwards a sample: 0.2, 0.075, 0.95, 0.825, ...
    const std::vector<double> backwards = pullOnce(h, family.make(-rate / 8.0, 0.2), 16);
    // The phase is followed by hand in the same steps as the oscillator, with a small tolerance
    // for rounding.
    double t = 0.2;
    for (int j = 0; j < 16; ++j) {
        EXPECT_NEAR(backwards[j], family.naive(t), 1e-12) << "sample " << j;
        // 0.075 - 0.125 = -0.05 is below 0, so one cycle is added and the phase goes on at 0.95.
        t = t - 0.125 < 0.0 ? t - 0.125 + 1.0 : t - 0.125;
    }
}

// Far from every corner the residuals vanish: a 100 Hz wave sampled at
// phases a whole increment away from 0, 0.3 and 0.5 is its naive value.
TEST_P(BandLimitedFamilyTest, AwayFromTheCornersItIsTheNaiveWaveformExactly) {
    const Family& family = GetParam();
    GeneratorHarness h;
    // The 64 samples cover phases from 0.1 to about 0.231 in steps of about 0.002. The nearest
    // corner, the pulse's at 0.3, stays more than 30 steps away. A longer pull or a higher
    // frequency would run into it.
    const std::vector<double> out = pullOnce(h, family.make(100.0, 0.1), 64);
    for (int j = 0; j < 64; ++j) {
        // The phase is multiplied out here and not summed step by step, hence the tolerance below.
        const double t = 0.1 + j * (100.0 / rate);
        EXPECT_NEAR(out[j], family.naive(t), 1e-12) << "sample " << j;
    }
}

// The family's name becomes the end of the test name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Families, BandLimitedFamilyTest, testing::ValuesIn(families),
                         [](const testing::TestParamInfo<Family>& info) { return std::string(info.param.name); });

TEST(BandLimitedOscillatorTest, TheSawtoothsCornerIsSmoothedToItsMidValue) {
    GeneratorHarness h;
    // dt = 0.01: at t = 0, (2 x 0 - 1) - B(0) = -1 - (-1) = 0; at t = 0.01 no residual.
    const auto saw = std::make_shared<OscSawtooth::Audio>(OscSawtooth::Parameters{.freq = 480.0});
    const std::vector<double> out = pullOnce(h, saw, 2);
    // On the corner the sample lies midway between the levels 1 and -1 that meet there.
    EXPECT_EQ(out[0], 0.0);
    EXPECT_NEAR(out[1], -0.98, 1e-15);
    // Half an increment before the cycle's end: u = -0.5, B = 0.25.
    const auto late = std::make_shared<OscSawtooth::Audio>(OscSawtooth::Parameters{.freq = 480.0, .phase = 0.995});
    // The naive value is 2 x 0.995 - 1 = 0.99, and taking off the residual (u + 1)^2 = 0.25 leaves
    // 0.74.
    EXPECT_NEAR(pullOnce(h, late, 1)[0], 0.99 - 0.25, 1e-12);
    EXPECT_NEAR(bandlimited::stepResidual(0.995, 0.01), 0.25, 1e-12);
}

TEST(BandLimitedOscillatorTest, TheTriangleIsExactlyZeroAtAQuarterCycle) {
    GeneratorHarness h;
    const auto tri = std::make_shared<OscTriangle::Audio>(OscTriangle::Parameters{.freq = 480.0, .phase = 0.25});
    // The naive value is 4 x 0.25 - 1 = 0. The increment is 0.01, so the corners at 0 and 0.5 are
    // 25 increments away and add nothing, which allows a test for equality.
    EXPECT_EQ(pullOnce(h, tri, 1)[0], 0.0);
    // The corner residual: (2u + (u - 1)^3 - u^3 - 1) dt / 6 at u = 0, nothing a whole increment away.
    EXPECT_NEAR(bandlimited::cornerResidual(0.0, 0.01), -0.01 / 3.0, 1e-15);
    // Phase 0.3 is 30 increments from the start of the cycle and 70 from its end, so the result is
    // a plain 0 and not merely small.
    EXPECT_EQ(bandlimited::cornerResidual(0.3, 0.01), 0.0);
}

TEST(BandLimitedOscillatorTest, AtHalfDutyThePulseIsTheSquareSampleForSample) {
    GeneratorHarness h;
    auto square = std::make_shared<OscSquare::Audio>(OscSquare::Parameters{.freq = 2950.0, .phase = 0.37});
    auto pulse = std::make_shared<OscDutyCycle::Audio>(OscDutyCycle::Parameters{.freq = 2950.0, .dutyCycle = 0.5, .phase = 0.37});
    // Eight blocks hold about 251 cycles at 2950 Hz, so the edges fall at many places between
    // samples. Equal bytes require both forms to do the same arithmetic in the same order.
    for (int block = 0; block < 8; ++block) {
        const std::vector<double> a = pullOnce(h, square);
        const std::vector<double> b = pullOnce(h, pulse);
        ASSERT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(double)), 0) << "block " << block;
    }
}

TEST(BandLimitedOscillatorTest, ADutyCycleAtOrBeyondItsEndsHoldsOneLevel) {
    struct Case {
        ValidGeneratorInput duty;
        double level;
    };
    auto shortPull = TestSource::constant(1.0);
    shortPull->returnsAtMost = 3;  // +1 for three samples, then a duty cycle of 0
    // A duty cycle of 0 or less holds the low level and one of 1 or more the high level, while NaN
    // counts as low. The last entry brings 1.7 in through a generator instead of a number.
    const Case cases[] = {{0.0, -1.0}, {-0.4, -1.0}, {nan, -1.0}, {1.0, 1.0}, {1.7, 1.0}, {TestSource::constant(1.7), 1.0}};
    for (const Case& c : cases) {
        GeneratorHarness h;
        auto pulse = std::make_shared<OscDutyCycle::Audio>(OscDutyCycle::Parameters{.freq = 2950.0, .dutyCycle = c.duty});
        // Each block spans about 31 cycles, and still no sample may leave the level, so no
        // residual may be added where a cycle wraps.
        for (int block = 0; block < 3; ++block)
            for (const double v : pullOnce(h, pulse)) ASSERT_EQ(v, c.level) << "level " << c.level;
    }
    GeneratorHarness h;
    auto pulse = std::make_shared<OscDutyCycle::Audio>(OscDutyCycle::Parameters{.freq = 100.0, .dutyCycle = shortPull});
    const std::vector<double> out = pullOnce(h, pulse, 64);
    // The duty source gives only three samples, each 1, and the samples it leaves out count as 0.
    // The level therefore falls at sample 3, in the middle of the pull.
    for (int j = 0; j < 64; ++j) EXPECT_EQ(out[j], j < 3 ? 1.0 : -1.0) << "sample " << j;
}

// From phase 0.4, a fifth of a cycle a pull: phases 0.6, 0.8, 0 (1.0 wraps),
// 0.2, each value reached by a ramp from the last over the pull.
TEST(BandLimitedOscillatorTest, TheSquaresControlFormMovesItsPhaseFirstThenRampsToTheNaiveValue) {
    constexpr int count = 64;
    GeneratorHarness h;
    // 0.2 x 48000 / 64 = 150 Hz, which is a fifth of a cycle in 64 samples.
    auto square = std::make_shared<OscSquare::Control>(OscSquare::Parameters{.freq = 0.2 * rate / count, .phase = 0.4});
    const double phases[] = {0.6, 0.8, 0.0, 0.2};
    // The naive square at each advanced phase: -1 at 0.6 and 0.8, then 1 once the phase has
    // wrapped to 0.
    const double values[] = {-1.0, -1.0, 1.0, 1.0};
    double from = 0.0;
    for (int b = 0; b < 4; ++b) {
        const std::vector<double> out = pullOnce(h, square, count);
        EXPECT_NEAR(square->phase(), phases[b], 1e-12) << "pull " << b;
        for (int j = 0; j < count; ++j)
            ASSERT_DOUBLE_EQ(out[j], from + (j + 1) * (values[b] - from) / count) << "pull " << b << ", sample " << j;
        EXPECT_EQ(square->rampTarget(), values[b]);
        // The next ramp sets out from the value this one reached.
        from = values[b];
    }
}

TEST(BandLimitedOscillatorTest, TheOtherControlFormsRampToTheirNaiveValuesAtTheAdvancedPhase) {
    constexpr int count = 64;
    const double freq = 0.1 * rate / count;  // 0.1 cycle a pull, from 0.2: 0.3
    GeneratorHarness h;
    auto saw = std::make_shared<OscSawtooth::Control>(OscSawtooth::Parameters{.freq = freq, .phase = 0.2, .mul = 2.0});
    auto tri = std::make_shared<OscTriangle::Control>(OscTriangle::Parameters{.freq = freq, .phase = 0.2});
    auto pulse = std::make_shared<OscDutyCycle::Control>(OscDutyCycle::Parameters{.freq = freq, .dutyCycle = 0.25, .phase = 0.2});
    // At phase 0.3 the sawtooth is 2 x 0.3 - 1 = -0.4, and mul doubles it. The last sample of the
    // pull is the ramp's end.
    EXPECT_NEAR(pullOnce(h, saw, count).back(), 2.0 * -0.4, 1e-12);
    EXPECT_NEAR(saw->previousOutputValue(), -0.8, 1e-12);
    // 4 x 0.3 - 1 = 0.2 on the rising half of the triangle.
    EXPECT_NEAR(pullOnce(h, tri, count).back(), 0.2, 1e-12);
    // This tells the order of steps apart: the start phase 0.2 is inside the duty cycle of 0.25
    // and would give 1, while the advanced phase 0.3 is past it and gives -1.
    EXPECT_EQ(pullOnce(h, pulse, count).back(), -1.0);
}

// 2950 Hz against a naive square at the same phases: the power that lies
// outside four bins of the odd harmonics below 24 kHz is what folded back.
TEST(BandLimitedOscillatorTest, TheSquareAliasesAtLeastTwelveDecibelsLessThanANaiveOne) {
    // 32768 points put the spectrum's bins about 1.46 Hz apart, so four bins reach about 5.9 Hz to
    // either side of a harmonic.
    constexpr int points = 1 << 15;
    GeneratorHarness h;
    auto square = std::make_shared<OscSquare::Audio>(OscSquare::Parameters{.freq = 2950.0});
    std::vector<double> bandLimited;
    // 64 blocks of 512 samples fill the points with none left over.
    while (bandLimited.size() < points) {
        const std::vector<double> b = pullOnce(h, square);
        bandLimited.insert(bandLimited.end(), b.begin(), b.end());
    }
    std::vector<double> naive;
    double t = 0.0;
    for (int n = 0; n < points; ++n) {
        naive.push_back(OscSquare::Wave::naive(t));
        // The naive square moves its phase with the oscillators' own function, so the two signals
        // differ only in the residual.
        t = OscillatorBase::advanceCyclePhase(t, 2950.0 / rate);
    }
    // These are harmonics 1, 3, 5 and 7. The ninth, at 26550 Hz, is above half the rate and would
    // fold back to 21450 Hz, away from the listed ones.
    const std::vector<double> harmonics = {2950.0, 8850.0, 14750.0, 20650.0};
    auto aliasedDb = [&](const std::vector<double>& x) {
        const double share = powerShareNear(hannPowerSpectrum(x, 0, points), rate / points, harmonics, 4);
        // Compares the power outside the harmonics with the power near them, in decibels. A share
        // of 0.99 gives 10 x log10(0.01 / 0.99), about -20 dB, and lower means less folding.
        return 10.0 * std::log10((1.0 - share) / share);
    };
    const double ours = aliasedDb(bandLimited);
    const double theirs = aliasedDb(naive);
    // 12 dB is a factor of about 16 in power.
    EXPECT_LE(ours, theirs - 12.0) << "band-limited " << ours << " dB, naive " << theirs << " dB";
}

// ---- Allocation ------------------------------------------------------------------

std::vector<std::function<std::shared_ptr<Generator>(ValidGeneratorInput)>> audioForms() {
    // Each entry takes the frequency as an input, so the test below can build every form with a
    // moving frequency and with a fixed one.
    return {
        [](ValidGeneratorInput f) { return std::make_shared<OscSawtooth::Audio>(OscSawtooth::Parameters{.freq = f, .phase = 0.3, .mul = 0.5}); },
        [](ValidGeneratorInput f) { return std::make_shared<OscSquare::Audio>(OscSquare::Parameters{.freq = f, .phase = 0.3, .add = 0.1}); },
        [](ValidGeneratorInput f) {
            // The duty cycle climbs from 0.1 to 0.799 in 700 samples and starts again, so it
            // changes at each sample and its jump back falls inside some blocks.
            auto duty = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return 0.1 + 0.001 * static_cast<double>(i % 700); });
            duty->running = true;
            return std::make_shared<OscDutyCycle::Audio>(OscDutyCycle::Parameters{.freq = f, .dutyCycle = duty, .phase = 0.3});
        },
        [](ValidGeneratorInput f) { return std::make_shared<OscTriangle::Audio>(OscTriangle::Parameters{.freq = f, .phase = 0.3}); },
    };
}

TEST(BandLimitedOscillatorTest, PullsAllocateNothing) {
    GeneratorHarness h;
    // The sine swings the frequency between -4000 and 4000 Hz, so the oscillators pass through
    // both the branch with residuals and the one without.
    auto freq = TestSource::sine({.frequency = 3.0, .amplitude = 4000.0});
    std::vector<std::shared_ptr<Generator>> generators;
    for (const auto& make : audioForms()) {
        generators.push_back(make(freq));
        generators.push_back(make(441.0));
    }
    generators.push_back(std::make_shared<OscSawtooth::Control>(OscSawtooth::Parameters{.freq = freq}));
    generators.push_back(std::make_shared<OscSquare::Control>(OscSquare::Parameters{.freq = 30.0, .mul = freq}));
    // The same source also drives the duty cycle, taking it far outside 0 to 1 in both directions.
    generators.push_back(std::make_shared<OscDutyCycle::Control>(OscDutyCycle::Parameters{.freq = freq, .dutyCycle = freq}));
    generators.push_back(std::make_shared<OscTriangle::Control>(OscTriangle::Parameters{.freq = 30.0}));
    const auto segments = GeneratorHarness::variedSegments();
    // Declared after the generators and segments, the guard starts once their memory is allocated
    // and is destroyed before that memory is freed.
    AllocationGuard guard;
    h.pullRoots(generators, segments);
}

}  // namespace
}  // namespace fuzzmoor::test
