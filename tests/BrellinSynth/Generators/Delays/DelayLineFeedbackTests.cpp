/*
 * Exercises a delay line that feeds its own output back into its ring, by rendering blocks of 512
 * samples and comparing them with a closed form of the input or with a plain delay line. Small
 * helpers build the source and the line and collect the first output channel; the tests then look
 * at the samples, at the coefficient, or at how often the coefficient was worked out. Sources and
 * lines carry state from one pull to the next, so each test starts with a fresh harness, and
 * repeated renders of one line continue the same run.
 */
#include "BrellinSynth/Generators/Delays/DelayLine.h"
#include "BrellinSynth/Generators/Delays/DelayLineFeedback.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double rate = 48000.0;

// Returning 0 before the start lets a test write x(n - k) for an output k samples late and have
// the silent opening of the ring covered too.
double x(std::int64_t n) { return n < 0 ? 0.0 : 0.5 * std::sin(0.37 * static_cast<double>(n)) + 0.25; }
std::shared_ptr<TestSource> signal() {
    auto source = std::make_shared<TestSource>(1, [](int, std::int64_t n) { return x(n); });
    // With running set, n keeps counting from one block to the next, which the comparisons over
    // several blocks depend on.
    source->running = true;
    return source;
}
// Lines take their times in seconds while the tests reason in samples; 24 samples become 0.0005 s.
double seconds(double samples) { return samples / rate; }

// Joins the blocks of channel 0 end to end, so for a new generator out[n] is sample n since its
// start. A further call on the same generator goes on from where the last one stopped.
std::vector<double> render(GeneratorHarness& h, const std::shared_ptr<Generator>& g, int blocks) {
    std::vector<double> out;
    for (int b = 0; b < blocks; ++b) {
        const auto pulled = h.pull(g, {.busOffset = 0, .length = 512});
        out.insert(out.end(), pulled.channel(0).begin(), pulled.channel(0).end());
    }
    return out;
}

std::shared_ptr<DelayLineFeedback> feedbackLine(ValidGeneratorInput input, ValidGeneratorInput delay,
                                                ValidGeneratorInput decayTime, ValidGeneratorInput targetAmp,
                                                DelayInterpolation interpolation = DelayInterpolation::none) {
    // The maximum of 0.05 s is 2400 samples, which gives a ring of 4096 slots; a test that wants
    // to cross the wrap must render more than that.
    return std::make_shared<DelayLineFeedback>(DelayLineFeedback::Parameters{.input = std::move(input),
                                                                             .delay = std::move(delay),
                                                                             .decayTime = std::move(decayTime),
                                                                             .targetAmp = std::move(targetAmp),
                                                                             .maxDelay = 0.05,
                                                                             .sampleRate = rate,
                                                                             .interpolation = interpolation});
}

FUZZMOOR_CONFORMANCE_ROW(DelayLineFeedback) {
    ConformanceRow row;
    row.name = "DelayLineFeedback";
    row.make = [](GeneratorHarness&) {
        // At 40.5 samples both linear taps weigh one half, and falling to 0.001 in 0.2 s gives a
        // coefficient near 0.971, so the row combines a fractional read with strong feedback.
        return feedbackLine(signal(), seconds(40.5), 0.2, 0.001, DelayInterpolation::linear);
    };
    row.rateClass = RateClass::audio;
    return row;
}

// ---- The coefficient -----------------------------------------------------------

struct CoefficientCase {
    std::string name;
    double delay, decayTime, targetAmp;
    // The exact result expected: the comparison allows no tolerance.
    double feedback;
};

// The coefficient is targetAmp raised to delay / decayTime: 0.001 to the power 0.5 / 2 is 0.1778.
// Results of 1 or more are held at 0.9999 so that the loop still decays. A zero delay must be
// caught separately, because the power alone would give 1 and not 0.
TEST(DelayLineFeedbackTest, CoefficientFallsToTheTargetInTheDecayTime) {
    const std::vector<CoefficientCase> cases{
        {"0.001 in 2 s at 0.5 s", 0.5, 2.0, 0.001, 0.17782794100389228},
        {"target 1", 0.5, 2.0, 1.0, 0.9999},
        {"target above 1", 0.01, 3.0, 4.0, 0.9999},
        {"infinite decay", 0.01, inf, 0.5, 0.9999},
        {"decay 0", 0.5, 0.0, 0.001, 0.0},
        {"negative target", 0.5, 2.0, -0.001, 0.0},
        {"target 0", 0.5, 2.0, 0.0, 0.0},
        {"delay 0", 0.0, 2.0, 0.001, 0.0},
        {"NaN delay", nan, 2.0, 0.001, 0.0},
        {"NaN decay", 0.5, nan, 0.001, 0.0},
        {"NaN target", 0.5, 2.0, nan, 0.0},
    };
    for (const CoefficientCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DelayLineFeedback::feedbackCoefficient(c.delay, c.decayTime, c.targetAmp), c.feedback);
        GeneratorHarness h;
        auto line = feedbackLine(signal(), c.delay, c.decayTime, c.targetAmp);
        // One block is enough to set the coefficient. The delay of 0.5 s exceeds the line's 0.05 s
        // maximum, yet the same value is expected, so the coefficient must use the delay as given;
        // clamped to 0.05 s, the first case would give about 0.84.
        render(h, line, 1);
        EXPECT_EQ(line->feedback(), c.feedback);
    }
}

TEST(DelayLineFeedbackTest, CoefficientIsWorkedOutOnlyWhenOneOfItsValuesChanges) {
    GeneratorHarness h;
    // The sources below capture these two by reference, so assigning to them between renders
    // changes what the next block delivers.
    double decay = 2.0;
    double target = 0.001;
    // Each moves once per compute; the coefficient counts the last sample of its block.
    auto decaySource =
        std::make_shared<TestSource>(1, [&decay](int, std::int64_t i) { return i == 511 ? decay : -5.0; });
    auto targetSource = std::make_shared<TestSource>(1, [&target](int, std::int64_t) { return target; });
    auto delay = TestSource::constant(seconds(24.0));
    // The scalar differs from the samples on purpose: 0.5 s yields 0.1778, while the 24-sample
    // delay in the channel would yield a value close to 1.
    delay->scalar = 0.5;
    auto line = feedbackLine(signal(), delay, decaySource, targetSource);

    render(h, line, 3);
    EXPECT_EQ(line->feedbackComputations(), 1u);
    EXPECT_EQ(line->feedback(), 0.17782794100389228) << "the delay's scalar and the decay's last sample";

    decay = 4.0;
    render(h, line, 2);
    EXPECT_EQ(line->feedbackComputations(), 2u);
    target = 0.5;
    render(h, line, 1);
    EXPECT_EQ(line->feedbackComputations(), 3u);
    delay->scalar = 0.25;
    render(h, line, 1);
    EXPECT_EQ(line->feedbackComputations(), 4u);
    EXPECT_EQ(line->feedback(), DelayLineFeedback::feedbackCoefficient(0.25, 4.0, 0.5));

    target = nan;  // never equal to itself: worked out at every compute
    render(h, line, 3);
    EXPECT_EQ(line->feedbackComputations(), 7u);
    EXPECT_EQ(line->feedback(), 0.0);
    target = 0.5;
    // Two blocks add a single computation: the first replaces the NaN, and the second finds all
    // three values unchanged.
    render(h, line, 2);
    EXPECT_EQ(line->feedbackComputations(), 8u);
}

// ---- The loop ------------------------------------------------------------------

TEST(DelayLineFeedbackTest, ImpulseRecirculatesScaledByTheCoefficientEachRoundTrip) {
    GeneratorHarness h;
    // Delay 100 samples, decay time such that one round trip gives 0.5.
    auto line = feedbackLine(TestSource::impulse(), seconds(100.0), seconds(100.0), 0.5);
    const std::vector<double> out = render(h, line, 2);
    ASSERT_EQ(line->feedback(), 0.5);
    for (std::int64_t n = 0; n < 1024; ++n) {
        // The first echo, at sample 100, comes out unscaled because it has not been through the
        // loop yet; sample 200 gives 0.5 and sample 300 gives 0.25.
        const double expected = n > 0 && n % 100 == 0 ? std::pow(0.5, static_cast<double>(n / 100 - 1)) : 0.0;
        ASSERT_EQ(out[n], expected) << "sample " << n;
    }
}

// A decay time of 0 makes the coefficient 0, leaving the bare read. Even with a delay of 0 the
// result is x(n - 1), unlike the plain line, since a sample that enters the ring with feedback
// depends on the output of that same step.
TEST(DelayLineFeedbackTest, EveryInterpolationReadsAtLeastOneSampleBack) {
    for (DelayInterpolation i : {DelayInterpolation::none, DelayInterpolation::linear, DelayInterpolation::allpass}) {
        GeneratorHarness h;
        auto line = feedbackLine(signal(), 0.0, 0.0, 0.5, i);
        const std::vector<double> out = render(h, line, 2);
        for (std::int64_t n = 0; n < 1024; ++n) ASSERT_EQ(out[n], x(n - 1)) << "sample " << n;
    }
}

TEST(DelayLineFeedbackTest, WithoutFeedbackTheCubicReadsAsThePlainLineDoes) {
    // At 1.5 samples the cubic's nearest point is the current input sample.
    GeneratorHarness h;
    // The decay time of 0 switches the feedback off, and each line gets its own signal so that
    // both start from sample 0.
    auto fed = feedbackLine(signal(), seconds(1.5), 0.0, 0.5, DelayInterpolation::cubic);
    auto plain = std::make_shared<DelayLine>(DelayLine::Parameters{.input = signal(),
                                                                   .delay = seconds(1.5),
                                                                   .maxDelay = 0.05,
                                                                   .sampleRate = rate,
                                                                   .interpolation = DelayInterpolation::cubic});
    const std::vector<double> a = render(h, fed, 10);  // past a wrap of the 4096-slot ring
    const std::vector<double> b = render(h, plain, 10);
    for (std::size_t n = 0; n < a.size(); ++n) ASSERT_EQ(a[n], b[n]) << "sample " << n;
}

TEST(DelayLineFeedbackTest, DecayingTailEndsInExactZerosWithoutDenormals) {
    GeneratorHarness h;
    // 0.001 per round trip of 3.5 samples: the tail passes below 1e-30 within a block.
    auto line = feedbackLine(TestSource::impulse(), seconds(3.5), seconds(3.5), 0.001, DelayInterpolation::linear);
    const std::vector<double> out = render(h, line, 2);
    // The read at 3.5 samples splits the impulse evenly between samples 3 and 4, so this proves
    // that there was a tail to decay.
    EXPECT_NE(out[4], 0.0);
    // The bound sits below 1e-30 because interpolation can shrink a stored value: 1e-30 averaged
    // with a zero slot reads as 5e-31.
    for (std::size_t n = 0; n < out.size(); ++n)
        ASSERT_TRUE(out[n] == 0.0 || std::fabs(out[n]) >= 1e-31) << "sample " << n << ": " << out[n];
    for (std::size_t n = 512; n < out.size(); ++n) ASSERT_EQ(out[n], 0.0) << "sample " << n;
}

TEST(DelayLineFeedbackTest, NaNInTheRingRecirculates) {
    // Kept as the delay lines state it: "a NaN is stored unchanged".
    GeneratorHarness h;
    auto input = std::make_shared<TestSource>(1, [](int, std::int64_t n) { return n == 0 ? nan : 0.0; });
    input->running = true;
    auto line = feedbackLine(input, seconds(10.0), 1.0, 0.5);
    const std::vector<double> out = render(h, line, 1);
    // The NaN enters at sample 0 and returns every 10 samples; sample 15 lies between two returns
    // and must stay clean, as the delay is a whole number and blends no neighbours.
    for (std::int64_t n = 10; n < 512; n += 10) ASSERT_TRUE(std::isnan(out[n])) << "sample " << n;
    EXPECT_EQ(out[15], 0.0);
}

TEST(DelayLineFeedbackTest, MulAndAddApplyToTheOutput) {
    GeneratorHarness h;
    auto line =
        std::make_shared<DelayLineFeedback>(DelayLineFeedback::Parameters{.input = signal(),
                                                                          .delay = seconds(2.0),
                                                                          .decayTime = 0.0,
                                                                          .targetAmp = 0.5,
                                                                          .maxDelay = 0.01,
                                                                          .sampleRate = rate,
                                                                          .interpolation = DelayInterpolation::none,
                                                                          .mul = 3.0,
                                                                          .add = -1.0});
    const std::vector<double> out = render(h, line, 1);
    // With the feedback off, the scaling is all that remains to check. Samples 0 and 1 come out as
    // -1, since the offset applies to silence as well.
    for (std::int64_t n = 0; n < 512; ++n) ASSERT_EQ(out[n], x(n - 2) * 3.0 - 1.0) << "sample " << n;
}

TEST(DelayLineAllocationTest, PullsAllocateNothing) {
    // Both lines, every interpolation, a moving and a short delay, a short
    // input, and a generator decay time that moves so the coefficient is
    // worked out again on the render thread.
    GeneratorHarness h;
    // Sweeps from 30 samples down to 5.05 and starts again every 500 samples, out of step with the
    // 512-sample block.
    auto moving = std::make_shared<TestSource>(
        1, [](int, std::int64_t n) { return seconds(30.0 - 0.05 * static_cast<double>(n % 500)); });
    moving->running = true;
    moving->returnsAtMost = 300;
    auto input = signal();
    input->returnsAtMost = 400;
    auto decay =
        std::make_shared<TestSource>(1, [](int, std::int64_t n) { return 0.1 + 1e-6 * static_cast<double>(n); });
    decay->running = true;
    std::vector<std::shared_ptr<Generator>> lines;
    for (DelayInterpolation i : {DelayInterpolation::none, DelayInterpolation::linear, DelayInterpolation::cubic,
                                 DelayInterpolation::allpass}) {
        lines.push_back(std::make_shared<DelayLine>(DelayLine::Parameters{
            .input = input, .delay = moving, .maxDelay = 0.01, .sampleRate = rate, .interpolation = i}));
        lines.push_back(feedbackLine(input, seconds(12.5), decay, 0.001, i));
    }

    // Prepared ahead of the guard, as building the segments may allocate; the guard's scope holds
    // nothing but the pulls.
    const auto segments = GeneratorHarness::variedSegments();
    {
        AllocationGuard guard;
        h.pullRoots(lines, segments);
    }
    // Plain and feedback lines alternate in the list, so index 1 is the first feedback line. The
    // count confirms that the coefficient really was recomputed under the guard.
    EXPECT_GE(std::static_pointer_cast<DelayLineFeedback>(lines[1])->feedbackComputations(), 5u);
}

}  // namespace
}  // namespace fuzzmoor::test
