/*
 * Exercises the DC-removing filter in its audio-rate and control-rate forms, whose behaviour here
 * fits y[n] = x[n] - x[n-1] + coef * y[n-1]. Two rows enter freshly built filters into the shared
 * conformance catalogue, and the tests then pin down that recurrence: its decay, its limits at
 * coefficients 0 and 1, its missing samples and its flushed state. Each test drives a filter
 * through a harness, which must outlast the pulls, and compares output with hand-derived values,
 * mostly exactly. Two numbers carry from one pull to the next, the previous input and the output
 * state, so the order of pulls matters within a test.
 */
#include "BrellinSynth/Generators/Filters/LeakDC.h"

#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

FUZZMOOR_CONFORMANCE_ROW(LeakDCAudio) {
    ConformanceRow row;
    row.name = "LeakDC.Audio";
    // Builds a new filter on each call, so no state is shared between the uses of a row.
    row.make = [](GeneratorHarness&) {
        return std::make_shared<LeakDC::Audio>(
            LeakDC::Parameters{.in = TestSource::sine({.frequency = 441.0}), .coef = leakDCDefaultAudioCoef});
    };
    row.rateClass = RateClass::audio;
    return row;
}
FUZZMOOR_CONFORMANCE_ROW(LeakDCControl) {
    ConformanceRow row;
    row.name = "LeakDC.Control";
    row.make = [](GeneratorHarness&) {
        return std::make_shared<LeakDC::Control>(LeakDC::Parameters{.in = 0.5, .coef = leakDCDefaultControlCoef});
    };
    row.rateClass = RateClass::blockRateControl;
    return row;
}

// The filter keeps its memory between calls, so a second pull of the same generator continues the
// signal rather than starting it again.
std::vector<double> pullOnce(GeneratorHarness& h, const std::shared_ptr<Generator>& g, int count) {
    return h.pull(g, GeneratorHarness::Segment{.length = count}).channel(0);
}

/// Eighths of both signs: every difference and sum below is exact.
double eighths(std::int64_t i) { return static_cast<double>((i * 5) % 11 - 5) / 8.0; }

TEST(LeakDCTest, TheUsualCoefficientsAreOfferedAsConstants) {
    EXPECT_EQ(leakDCDefaultAudioCoef, 0.995);
    EXPECT_EQ(leakDCDefaultControlCoef, 0.9);
}

// With a constant input the difference x[n] - x[n-1] is 0.8 at sample 0 and 0 afterwards, so only
// the leak remains: 0.8, 0.796, 0.79202 and so on. The add of 1.0 stays outside the recurrence;
// were it fed back, it would leak away too and the subtraction below would not fit.
TEST(LeakDCAudioTest, AConstantLeaksAwayByTheCoefficientPerSample) {
    GeneratorHarness h;
    auto dc = std::make_shared<LeakDC::Audio>(LeakDC::Parameters{.in = 0.8, .coef = 0.995, .add = 1.0});
    const std::vector<double> out = pullOnce(h, dc, 512);
    for (int n = 0; n < 512; ++n) ASSERT_NEAR(out[n] - 1.0, 0.8 * std::pow(0.995, n), 1e-13) << "sample " << n;
}

TEST(LeakDCAudioTest, CoefficientZeroIsTheFirstDifferenceAndOneFromFreshIsTheInput) {
    GeneratorHarness h;
    auto in = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return eighths(i); });
    // Makes the source count on from block to block, so that sample 512 is eighths(512) and not
    // eighths(0) again.
    in->running = true;
    auto difference = std::make_shared<LeakDC::Audio>(LeakDC::Parameters{.in = in, .coef = 0.0});
    auto integrated = std::make_shared<LeakDC::Audio>(LeakDC::Parameters{.in = in, .coef = 1.0});
    for (int block = 0; block < 2; ++block) {  // the previous input carries across blocks
        // One segment serves both filters, so they read the same block of the shared running
        // source.
        h.beginSegment({.length = 512});
        const std::vector<double> d = h.pullAgain(difference).channel(0);
        const std::vector<double> y = h.pullAgain(integrated).channel(0);
        for (int i = 0; i < 512; ++i) {
            const std::int64_t n = block * 512 + i;
            // Sample 0 has no predecessor and counts it as 0: eighths(0) is -0.625, so the first
            // output is -0.625 as well.
            ASSERT_EQ(d[i], eighths(n) - (n == 0 ? 0.0 : eighths(n - 1))) << "sample " << n;
            ASSERT_EQ(y[i], eighths(n)) << "sample " << n;
        }
    }
}

TEST(LeakDCAudioTest, ACoefficientGeneratorActsPerSampleAndAShortOneHoldsItsLast) {
    // A constant input of 1: the output is 1 at the first sample, then the
    // product of the coefficients since.
    auto coefs = [] { return std::make_shared<TestSource>(1, [](int, std::int64_t i) { return 0.5 / static_cast<double>(i + 1); }); };
    GeneratorHarness h;
    auto dc = std::make_shared<LeakDC::Audio>(LeakDC::Parameters{.in = 1.0, .coef = coefs()});
    // The coefficients are 1/2, 1/4, 1/6 and 1/8. The first multiplies an output state of 0 and
    // leaves no trace, so the outputs are 1, then 1/4, then 1/4 * 1/6, then that times 1/8.
    EXPECT_EQ(pullOnce(h, dc, 4), (std::vector<double>{1.0, 0.25, 0.25 / 6.0, 0.25 / 6.0 / 8.0}));

    auto shortCoefs = coefs();
    // Only 1/2 and 1/4 arrive. The 1/4 is held for samples 2 and 3, giving 1/16 and 1/64.
    shortCoefs->returnsAtMost = 2;
    auto held = std::make_shared<LeakDC::Audio>(LeakDC::Parameters{.in = 1.0, .coef = shortCoefs});
    EXPECT_EQ(pullOnce(h, held, 4), (std::vector<double>{1.0, 0.25, 0.0625, 0.015625}));
}

TEST(LeakDCAudioTest, MissingInputSamplesReadAsZero) {
    GeneratorHarness h;
    auto in = TestSource::constant(0.75);
    in->returnsAtMost = 2;
    auto dc = std::make_shared<LeakDC::Audio>(LeakDC::Parameters{.in = in, .coef = 0.0});
    // The input reads 0.75, 0.75, 0, 0. At coefficient 0 its differences are 0.75, 0, -0.75 and 0,
    // so the drop to the missing samples is heard as a step down.
    EXPECT_EQ(pullOnce(h, dc, 4), (std::vector<double>{0.75, 0.0, -0.75, 0.0}));
    EXPECT_EQ(dc->previousInput(), 0.0);
    // With no channel at all the input is again zeros, and the previous input is already 0, so no
    // further step appears.
    in->returns = TestSource::Returns::noChannel;
    EXPECT_EQ(pullOnce(h, dc, 4), std::vector<double>(4, 0.0));
}

TEST(LeakDCTest, OnlyTheOutputStateIsFlushedAndSilenceSettlesToExactZeros) {
    for (const bool control : {false, true}) {
        SCOPED_TRACE(control ? "Control" : "Audio");
        auto make = [control](ValidGeneratorInput in, double coef) -> std::shared_ptr<Generator> {
            if (control) return std::make_shared<LeakDC::Control>(LeakDC::Parameters{.in = in, .coef = coef});
            return std::make_shared<LeakDC::Audio>(LeakDC::Parameters{.in = in, .coef = coef});
        };
        // The filters are held by their common generator type; the reference cast throws if one of
        // them is not a LeakDC, instead of yielding null.
        auto state = [](Generator& g) { return dynamic_cast<LeakDC::Base&>(g).state(); };
        auto previousInput = [](Generator& g) { return dynamic_cast<LeakDC::Base&>(g).previousInput(); };

        GeneratorHarness h;
        auto faint = make(TestSource::constant(3e-31), 0.0);
        // Control takes one step for the whole pull, so its state would be 3e-31 without the
        // flush. Audio has already differenced the constant to 0 by its last sample. In both, the
        // faint previous input must survive, or the next difference would be wrong.
        EXPECT_EQ(pullOnce(h, faint, 8)[0], 3e-31);
        EXPECT_EQ(state(*faint), 0.0);
        EXPECT_EQ(previousInput(*faint), 3e-31);

        // The leak falls far below 1e-30 but stays a normal number: only the
        // flush makes the next block exactly silent.
        auto click = TestSource::impulse();
        click->running = true;
        auto dc = make(click, 0.4);
        // Audio decays over the 512 samples of one pull, Control by a single factor of 0.4 per
        // pull. As 0.4 to the 76th is about 6e-31, 80 pulls take Control past the 1e-30 floor.
        for (int k = 0; k < (control ? 80 : 1); ++k) pullOnce(h, dc, 512);
        EXPECT_EQ(state(*dc), 0.0);
        EXPECT_EQ(pullOnce(h, dc, 512), std::vector<double>(512, 0.0));
    }
}

TEST(LeakDCControlTest, StepsOncePerComputeWhateverItsLength) {
    GeneratorHarness h({.controlBlockSize = 64});
    auto in = TestSource::constant(0.0);
    // The source's samples are 0 while its scalar is 2, so the expected values also show that
    // Control reads the scalar.
    in->scalar = 2.0;
    auto dc = std::make_shared<LeakDC::Control>(LeakDC::Parameters{.in = in, .coef = 0.5, .mul = 3.0});
    // Longer than, equal to and shorter than the control block, and one that is no multiple of it.
    // The steps 2, 1, 0.5 and 0.25 come out as 6, 3, 1.5 and 0.75 whatever the length.
    const int lengths[] = {512, 64, 1, 300};
    double expected = 2.0;
    for (const int length : lengths) {
        EXPECT_EQ(pullOnce(h, dc, length), std::vector<double>(static_cast<std::size_t>(length), 3.0 * expected));
        // The remembered output value includes mul, unlike the state inside the recurrence.
        EXPECT_EQ(dc->previousOutputValue(), 3.0 * expected);
        expected *= 0.5;
    }
}

}  // namespace
}  // namespace fuzzmoor::test
