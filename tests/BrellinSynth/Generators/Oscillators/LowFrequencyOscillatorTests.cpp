/*
 * Exercises the low-frequency oscillators by pulling them through a GeneratorHarness and comparing
 * samples and phases with values worked out by hand. The conformance rows at the top hand
 * ready-made instances to a shared catalogue, while the tests below build their own. An audio form
 * outputs the value at its current phase and then advances, so the first sample shows the start
 * phase. A control form advances a whole block first and then ramps from its last value to the new
 * one. Frequencies and periods are chosen against 48000 Hz, mostly as fractions that binary
 * floating point holds exactly.
 */
#include "BrellinSynth/Generators/Oscillators/LFDutyCycle.h"
#include "BrellinSynth/Generators/Oscillators/LFGauss.h"
#include "BrellinSynth/Generators/Oscillators/LFSawtooth.h"
#include "BrellinSynth/Generators/Oscillators/LFSquare.h"
#include "BrellinSynth/Generators/Oscillators/LFTriangle.h"

#include "tests/support/AllocationGuard.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorChecks.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// The expected samples assume that the harness runs at this rate: rate / 4 has to mean exactly a
// quarter cycle per sample.
constexpr double rate = 48000.0;

// Wraps a factory for one concrete generator type in a catalogue row. G has to be spelled out by
// the caller, because a lambda argument cannot deduce it through std::function.
template <class G>
ConformanceRow row(std::string name, RateClass rateClass, std::function<std::shared_ptr<G>()> make) {
    ConformanceRow r;
    r.name = std::move(name);
    // The factory is captured by copy, so the row can still build generators after this function
    // has returned. The harness argument is ignored, since these oscillators need nothing from it.
    r.make = [make](GeneratorHarness&) { return make(); };
    r.rateClass = rateClass;
    return r;
}

// Adds an audio row and a control row for one oscillator family. The family must have nested
// Audio, Control and Parameters types, and Parameters must accept freq, phase, mul and add in that
// order. #Family forms the row's text name and Family## its identifier, so using the macro twice
// for one family would define the same rows twice.
#define LF_CONFORMANCE_ROWS(Family)                                                                             \
    FUZZMOOR_CONFORMANCE_ROW(Family##Audio) {                                                                   \
        return row<Family::Audio>(#Family ".Audio", RateClass::audio, [] {                                      \
            return std::make_shared<Family::Audio>(                                                             \
                Family::Parameters{.freq = 441.0, .phase = 0.1, .mul = 0.5, .add = 0.25});                      \
        });                                                                                                     \
    }                                                                                                           \
    FUZZMOOR_CONFORMANCE_ROW(Family##Control) {                                                                 \
        return row<Family::Control>(#Family ".Control", RateClass::blockRateControl, [] {                       \
            return std::make_shared<Family::Control>(                                                           \
                Family::Parameters{.freq = 3.0, .phase = 0.1, .mul = 0.5, .add = 0.25});                        \
        });                                                                                                     \
    }
// LFGauss is left out of this list because it takes a period and a width instead of a frequency,
// so its two rows are written by hand below.
LF_CONFORMANCE_ROWS(LFSawtooth)
LF_CONFORMANCE_ROWS(LFSquare)
LF_CONFORMANCE_ROWS(LFTriangle)
LF_CONFORMANCE_ROWS(LFDutyCycle)

FUZZMOOR_CONFORMANCE_ROW(LFGaussAudio) {
    // A period of 0.01 s is 480 samples, so one cycle fits inside a 512-sample pull.
    return row<LFGauss::Audio>("LFGauss.Audio", RateClass::audio, [] {
        return std::make_shared<LFGauss::Audio>(
            LFGauss::Parameters{.period = 0.01, .width = 0.3, .phase = 0.1, .mul = 0.5, .add = 0.25});
    });
}
FUZZMOOR_CONFORMANCE_ROW(LFGaussControl) {
    return row<LFGauss::Control>("LFGauss.Control", RateClass::blockRateControl, [] {
        return std::make_shared<LFGauss::Control>(
            LFGauss::Parameters{.period = 0.5, .width = 0.3, .phase = 0.1, .mul = 0.5, .add = 0.25});
    });
}

// Pulls one segment and copies out its first channel. The generator keeps its phase between calls,
// so a second call carries on where the first stopped.
std::vector<double> pullOnce(GeneratorHarness& h, const std::shared_ptr<Generator>& g, int count) {
    return h.pull(g, GeneratorHarness::Segment{.length = count}).channel(0);
}

// Exact comparison works because the steps of 1/4 and 1/8 cycle add up without rounding. From
// phase 0 the quarter steps visit 0, 0.25, 0.5 and 0.75, which the sawtooth maps to -1, -0.5, 0
// and 0.5. The square is high in the first half cycle, and the pulse is high while the phase is
// strictly below the duty cycle: at 0.25 with a duty of 0.25 it is already -1. A duty of 7 acts as
// 1 and stays high.
TEST(LowFrequencyOscillatorTest, NaiveWaveformsAreExact) {
    const struct {
        const char* name;
        std::function<std::shared_ptr<Generator>()> make;
        std::vector<double> expected;
    } cases[] = {
        {"sawtooth", [] { return std::make_shared<LFSawtooth::Audio>(LFSawtooth::Parameters{.freq = rate / 4}); },
         {-1, -0.5, 0, 0.5, -1, -0.5}},
        {"square from a quarter",
         [] { return std::make_shared<LFSquare::Audio>(LFSquare::Parameters{.freq = rate / 4, .phase = 0.25}); },
         {1, -1, -1, 1, 1, -1}},
        {"triangle", [] { return std::make_shared<LFTriangle::Audio>(LFTriangle::Parameters{.freq = rate / 8}); },
         {-1, -0.5, 0, 0.5, 1, 0.5, 0, -0.5, -1}},
        {"pulse of a quarter",
         [] {
             return std::make_shared<LFDutyCycle::Audio>(
                 LFDutyCycle::Parameters{.freq = rate / 4, .dutyCycle = 0.25});
         },
         {1, -1, -1, -1, 1}},
        {"pulse clamped above 1",
         [] { return std::make_shared<LFDutyCycle::Audio>(LFDutyCycle::Parameters{.freq = rate / 4, .dutyCycle = 7.0}); },
         {1, 1, 1, 1}},
        {"sawtooth backwards",
         [] { return std::make_shared<LFSawtooth::Audio>(LFSawtooth::Parameters{.freq = -rate / 4}); },
         {-1, 0.5, 0, -0.5, -1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GeneratorHarness h;
        // Each case gets a fresh oscillator and harness. More samples are pulled than are listed,
        // and only the listed ones are compared.
        const std::vector<double> out = pullOnce(h, c.make(), 16);
        for (std::size_t j = 0; j < c.expected.size(); ++j) EXPECT_EQ(out[j], c.expected[j]) << "sample " << j;
    }
}

TEST(LowFrequencyOscillatorTest, ShortDutyCyclePullReadsZeroAndControlRampsToTheNaiveValue) {
    auto duty = TestSource::constant(0.75);
    // The duty source delivers two samples, and the missing ones count as a duty of 0. Sample 2
    // shows it: its phase of 0.5 would still be high under 0.75, but reads -1.
    duty->returnsAtMost = 2;
    GeneratorHarness h;
    auto pulse = std::make_shared<LFDutyCycle::Audio>(LFDutyCycle::Parameters{.freq = rate / 4, .dutyCycle = duty});
    EXPECT_EQ(pullOnce(h, pulse, 4), (std::vector<double>{1, 1, -1, -1}));

    // A block of 64 at rate / 256 moves a quarter cycle: the sawtooth's
    // value there is -0.5, ramped to from 0.
    auto saw = std::make_shared<LFSawtooth::Control>(LFSawtooth::Parameters{.freq = rate / 256});
    const std::vector<double> out = pullOnce(h, saw, 64);
    EXPECT_EQ(out[63], -0.5);
    // Half way through the ramp, 32 of 64 steps, the output has covered half of -0.5.
    EXPECT_EQ(out[31], -0.25);
}

// The expected values fit exp(-0.5 * (x / width)^2) with x running from -1 to 1 over the cycle.
// With a width of 0.1 the edge lies 10 widths from the peak, giving exp(-50), and phase 0.75 lies
// 5 widths away, giving exp(-12.5).
TEST(LFGaussTest, OneBumpPerPeriodPeakingAtMidCycle) {
    GeneratorHarness h;
    auto gauss = std::make_shared<LFGauss::Audio>(LFGauss::Parameters{.period = 1.0, .width = 0.1, .phase = 0.5});
    const std::vector<double> out = renderBlocks(h, gauss, 94);  // a full second and then some
    EXPECT_EQ(out[0], 1.0);
    // exp(-50) is about 2e-22, so the tolerance has to be far smaller than usual or a plain 0
    // would pass.
    EXPECT_NEAR(out[24000], std::exp(-50.0), 1e-30) << "the cycle's edge";
    EXPECT_NEAR(out[12000], std::exp(-0.5 * 25.0), 1e-12) << "half way to the edge";
    EXPECT_NEAR(out[48000], 1.0, 1e-9) << "the next peak";
    EXPECT_EQ(LFGauss::bump(0.0, 0.1), std::exp(-50.0));
}

TEST(LFGaussTest, PeriodsAndWidthsAreFlooredAndAMissingPeriodFreezesThePhase) {
    GeneratorHarness h;
    // A period of 0 acts as 1e-6 s: 1e6 / 48000 cycles a sample, wrapped.
    auto fast = std::make_shared<LFGauss::Audio>(LFGauss::Parameters{.period = 0.0, .width = 0.5});
    pullOnce(h, fast, 1);
    // 1e6 / 48000 is about 20.83 cycles, so the phase left after one sample is about 0.83.
    EXPECT_NEAR(fast->phase(), 1e6 / rate - std::floor(1e6 / rate), 1e-12);
    // A width of 0 acts as 1e-6: away from the peak it is nothing.
    auto narrow = std::make_shared<LFGauss::Audio>(LFGauss::Parameters{.period = 1.0, .width = -3.0, .phase = 0.4});
    // The negative width lands on the same floor. At phase 0.4 the exponent is so large that exp
    // underflows to exactly 0, which allows EXPECT_EQ.
    EXPECT_EQ(pullOnce(h, narrow, 1)[0], 0.0);

    auto period = TestSource::constant(1.0);
    // With no period channel there is nothing to advance by, so the phase stays at 0.3 and the
    // block repeats one value.
    period->returns = TestSource::Returns::noChannel;
    auto frozen = std::make_shared<LFGauss::Audio>(LFGauss::Parameters{.period = period, .width = 0.2, .phase = 0.3});
    const std::vector<double> out = pullOnce(h, frozen, 64);
    EXPECT_EQ(frozen->phase(), 0.3);
    for (double v : out) ASSERT_EQ(v, out[0]);

    // The control form reads a generator period's scalar value.
    auto controlPeriod = std::make_shared<ControlSource<BlockRateControlGenerator>>(0.5);
    auto control = std::make_shared<LFGauss::Control>(LFGauss::Parameters{.period = controlPeriod, .width = 0.2});
    pullOnce(h, control, 64);
    // The control form moves by the whole 64-sample block in one step: 64 / 24000 of a cycle.
    EXPECT_NEAR(control->phase(), 64.0 / (0.5 * rate), 1e-15);
}

TEST(LowFrequencyOscillatorBlocksTest, WholeOrSplitPullsGiveTheSameBitsAndAllocateNothing) {
    // Each call makes a new source, so compared runs do not share its state. The values run from
    // 0.01 to just under 0.019 and repeat after 900 samples, which keeps the repeats off the block
    // edges. As a period that is about 480 to 912 samples.
    auto sweep = [] {
        auto s = std::make_shared<TestSource>(1, [](int, std::int64_t n) { return 0.01 + 0.00001 * (n % 900); });
        s->running = true;
        return s;
    };
    expectSameBitsWholeOrSplit([] { return std::make_shared<LFTriangle::Audio>(LFTriangle::Parameters{.freq = 441.0}); });
    expectSameBitsWholeOrSplit([sweep] {
        return std::make_shared<LFDutyCycle::Audio>(LFDutyCycle::Parameters{.freq = 300.0, .dutyCycle = sweep()});
    });
    expectSameBitsWholeOrSplit([sweep] {
        return std::make_shared<LFGauss::Audio>(LFGauss::Parameters{.period = sweep(), .width = 0.3});
    });
    // The generators are built as arguments, before the helper's body starts, so their
    // construction is not part of what it measures.
    expectPullsAllocateNothing(
        {std::make_shared<LFSawtooth::Audio>(LFSawtooth::Parameters{.freq = 100.0}),
         std::make_shared<LFDutyCycle::Audio>(LFDutyCycle::Parameters{.freq = 100.0, .dutyCycle = sweep()}),
         std::make_shared<LFGauss::Audio>(LFGauss::Parameters{.period = sweep(), .width = sweep()}),
         std::make_shared<LFGauss::Control>(LFGauss::Parameters{.period = 0.2})});
}

}  // namespace
}  // namespace fuzzmoor::test
