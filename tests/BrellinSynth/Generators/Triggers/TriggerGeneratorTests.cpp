// The trigger families: Gate, SampleAndHold, Schmidt and SignalChanged, each
// at both rates, against tables of known sequences; the rising-edge rule with
// NaN on either side; state carried across computes and across a block cut
// into segments; and pulls that allocate nothing.
#include "BrellinSynth/Generators/Math/GeneratorOperators.h"
#include "BrellinSynth/Generators/Triggers/Gate.h"
#include "BrellinSynth/Generators/Triggers/SampleAndHold.h"
#include "BrellinSynth/Generators/Triggers/Schmidt.h"
#include "BrellinSynth/Generators/Triggers/SignalChanged.h"
#include "BrellinSynth/Generators/Triggers/TriggerEdge.h"

#include "tests/support/AllocationGuard.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// NaN belongs only in the input and trigger columns of the tables. The tests compare whole vectors
// with EXPECT_EQ, and NaN equals nothing, not even itself, so a NaN in an expected column would
// fail whatever the generator gave.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// ---- The catalogue ---------------------------------------------------------------

template <class G, class P>
ConformanceRow triggerRow(const char* name, RateClass rateClass, std::function<P()> parameters) {
    ConformanceRow row;
    row.name = name;
    // The row captures the parameters function, not its result, and calls it again for every
    // generator made. P is named explicitly by each row, which lets a plain function convert to
    // the std::function argument; it could not be deduced from one.
    row.make = [parameters](GeneratorHarness&) { return std::make_shared<G>(parameters()); };
    row.rateClass = rateClass;
    return row;
}

Gate::Parameters gateParameters() {
    // The trigger is positive on every sample, so the gate stays open and passes 0.25 throughout.
    return {.in = TestSource::constant(0.25), .trigger = TestSource::constant(1.0)};
}
SampleAndHold::Parameters sampleAndHoldParameters() {
    // A trigger held at 1.0 rises once, on the first sample, because the trigger before it counts
    // as 0. The 0.25 taken there is then held.
    return {.in = TestSource::constant(0.25), .trigger = TestSource::constant(1.0)};
}
Schmidt::Parameters schmidtParameters() {
    // The level 0.7 is above hi, so the state turns to 1 on the first sample and never meets lo.
    // The bounds come in both forms the inputs accept, a plain number and a source.
    return {.in = TestSource::constant(0.7), .lo = 0.2, .hi = TestSource::constant(0.5)};
}
SignalChanged::Parameters signalChangedParameters() {
    // The line climbs by 0.5 a sample, more than the threshold of 0.1, so the output is not a flat
    // 0.
    return {.in = TestSource::line({0.0}, 0.5), .threshold = 0.1};
}

FUZZMOOR_CONFORMANCE_ROW(GateAudio) {
    return triggerRow<Gate::Audio, Gate::Parameters>("Gate.Audio", RateClass::audio, gateParameters);
}
FUZZMOOR_CONFORMANCE_ROW(GateControl) {
    return triggerRow<Gate::Control, Gate::Parameters>("Gate.Control", RateClass::blockRateControl, gateParameters);
}
FUZZMOOR_CONFORMANCE_ROW(SampleAndHoldAudio) {
    return triggerRow<SampleAndHold::Audio, SampleAndHold::Parameters>("SampleAndHold.Audio", RateClass::audio,
                                                                       sampleAndHoldParameters);
}
FUZZMOOR_CONFORMANCE_ROW(SampleAndHoldControl) {
    return triggerRow<SampleAndHold::Control, SampleAndHold::Parameters>(
        "SampleAndHold.Control", RateClass::blockRateControl, sampleAndHoldParameters);
}
FUZZMOOR_CONFORMANCE_ROW(SchmidtAudio) {
    return triggerRow<Schmidt::Audio, Schmidt::Parameters>("Schmidt.Audio", RateClass::audio, schmidtParameters);
}
FUZZMOOR_CONFORMANCE_ROW(SchmidtControl) {
    return triggerRow<Schmidt::Control, Schmidt::Parameters>("Schmidt.Control", RateClass::blockRateControl,
                                                             schmidtParameters);
}
FUZZMOOR_CONFORMANCE_ROW(SignalChangedAudio) {
    return triggerRow<SignalChanged::Audio, SignalChanged::Parameters>("SignalChanged.Audio", RateClass::audio,
                                                                       signalChangedParameters);
}
FUZZMOOR_CONFORMANCE_ROW(SignalChangedControl) {
    return triggerRow<SignalChanged::Control, SignalChanged::Parameters>(
        "SignalChanged.Control", RateClass::blockRateControl, signalChangedParameters);
}

// ---- Helpers -----------------------------------------------------------------------

/// Plays `values` once, running on across computes; 0 after them.
std::shared_ptr<TestSource> sequence(std::vector<double> values) {
    auto source = std::make_shared<TestSource>(1, [values](int, std::int64_t i) {
        // The index is compared as a signed number, since `i` is signed and size() is not. The 0
        // past the end lets a table give an empty column, such as the unused trigger of the
        // Schmidt cases, without reading outside the vector.
        return i < static_cast<std::int64_t>(values.size()) ? values[static_cast<std::size_t>(i)] : 0.0;
    });
    // Without this the sample-by-sample test would not walk through the table, as each one-sample
    // pull has to read the next value.
    source->running = true;
    return source;
}

/// 1, 2, 3, ... running on: every sample tells which it was.
std::shared_ptr<TestSource> counting() {
    // The value is the index plus one, so sample 0 gives 1 and can be told from the 0 a generator
    // holds before its first edge.
    auto source = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return static_cast<double>(i + 1); });
    source->running = true;
    return source;
}

std::vector<double> pullOnce(GeneratorHarness& h, const std::shared_ptr<Generator>& g, int count) {
    // One segment of `count` samples is one compute of the generator. Its state stays in `g`, so
    // calling this again with the same harness and generator continues where the last call
    // stopped.
    return h.pull(g, GeneratorHarness::Segment{.length = count}).channel(0);
}

// ---- Audio rate: the tables --------------------------------------------------------

struct SequenceCase {
    std::string name;
    /// Builds the generator on the input and the trigger (or level) sequences.
    std::function<std::shared_ptr<Generator>(ValidGeneratorInput in, ValidGeneratorInput trigger)> make;
    std::vector<double> in;
    std::vector<double> trigger;
    // The length of this column sets how many samples are pulled. The input columns may be
    // shorter, as they read 0 past their end.
    std::vector<double> expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in a failure;
// without it the parameter would be shown as raw bytes.
void PrintTo(const SequenceCase& c, std::ostream* os) { *os << c.name; }

class TriggerSequenceTest : public testing::TestWithParam<SequenceCase> {};

TEST_P(TriggerSequenceTest, GivesTheTabledOutputInOnePullAndSampleBySample) {
    const SequenceCase& c = GetParam();
    const int n = static_cast<int>(c.expected.size());
    {
        SCOPED_TRACE("one pull");
        GeneratorHarness h;
        // Each half of the test builds its own generator, sources and harness, so the second half
        // starts from the initial state and not from the end of the first.
        const auto g = c.make(sequence(c.in), sequence(c.trigger));
        EXPECT_EQ(pullOnce(h, g, n), c.expected);
    }
    {
        // Every compute starts from what the one before left.
        SCOPED_TRACE("one sample a pull");
        GeneratorHarness h;
        const auto g = c.make(sequence(c.in), sequence(c.trigger));
        std::vector<double> out;
        // Here each edge has its two samples in different computes, so an edge is seen only if the
        // generator stored the previous trigger, and a held value survives only if it was stored
        // too.
        for (int i = 0; i < n; ++i) out.push_back(pullOnce(h, g, 1)[0]);
        EXPECT_EQ(out, c.expected);
    }
}

std::shared_ptr<Generator> makeGate(ValidGeneratorInput in, ValidGeneratorInput trigger) {
    return std::make_shared<Gate::Audio>(Gate::Parameters{.in = in, .trigger = trigger});
}
std::shared_ptr<Generator> makeSampleAndHold(ValidGeneratorInput in, ValidGeneratorInput trigger) {
    return std::make_shared<SampleAndHold::Audio>(SampleAndHold::Parameters{.in = in, .trigger = trigger});
}
/// The level is the input; the "trigger" column is unused.
std::function<std::shared_ptr<Generator>(ValidGeneratorInput, ValidGeneratorInput)> makeSchmidt(double lo, double hi) {
    // The bounds are captured by value because the returned function is kept in the case and runs
    // long after this call has ended. The second argument is left unnamed but must be there to fit
    // the `make` signature.
    return [lo, hi](ValidGeneratorInput in, ValidGeneratorInput) {
        return std::make_shared<Schmidt::Audio>(Schmidt::Parameters{.in = in, .lo = lo, .hi = hi});
    };
}
std::function<std::shared_ptr<Generator>(ValidGeneratorInput, ValidGeneratorInput)> makeSignalChanged(double t) {
    return [t](ValidGeneratorInput in, ValidGeneratorInput) {
        return std::make_shared<SignalChanged::Audio>(SignalChanged::Parameters{.in = in, .threshold = t});
    };
}

// An edge needs a trigger above 0 after one at or below 0, and NaN meets neither test. With
// triggers 0, NaN, 1, 0, 1 the rise to 1 after NaN is not taken, and the first sample taken is the
// fifth. Bounds are strict: with lo 0.2 and hi 0.5, a level of exactly 0.2 keeps the state at 1
// and exactly 0.5 keeps it at 0. With lo 0.5 above hi 0.2, a level of 0.3 meets both conditions in
// turn and flips the state each sample. Case names must be unique and alphanumeric, as they become
// test names.
INSTANTIATE_TEST_SUITE_P(
    Triggers, TriggerSequenceTest,
    testing::Values(
        SequenceCase{"GatePassesWhilePositiveAndHolds", makeGate, {1, 2, 3, 4, 5, 6}, {0, 1, 1, 0, 0, 1},
                     {0, 2, 3, 3, 3, 6}},
        SequenceCase{"GateHoldsOnANanTrigger", makeGate, {1, 2, 3, 4}, {1, nan, -1, 0.5}, {1, 1, 1, 4}},
        SequenceCase{"SampleAndHoldSamplesAHeldTriggerOnce", makeSampleAndHold, {1, 2, 3, 4}, {1, 1, 1, 1},
                     {1, 1, 1, 1}},
        SequenceCase{"SampleAndHoldSamplesEachRise", makeSampleAndHold, {1, 2, 3, 4}, {1, 0, 1, 1}, {1, 1, 3, 3}},
        SequenceCase{"SampleAndHoldNeverRisesOnNan", makeSampleAndHold, {1, 2, 3, 4, 5}, {0, nan, 0, 0.5, 0},
                     {0, 0, 0, 4, 4}},
        SequenceCase{"SampleAndHoldNanPredecessorBlocksTheNextRise", makeSampleAndHold, {1, 2, 3, 4, 5},
                     {0, nan, 1, 0, 1}, {0, 0, 0, 0, 5}},
        SequenceCase{"SchmidtHysteresis", makeSchmidt(0.2, 0.5), {0.3, 0.6, 0.4, 0.2, 0.1, 0.3, 0.5, 0.7}, {},
                     {0, 1, 1, 1, 0, 0, 0, 1}},
        SequenceCase{"SchmidtIgnoresNan", makeSchmidt(0.2, 0.5), {0.6, nan, 0.1, nan, 0.7}, {}, {1, 1, 0, 0, 1}},
        SequenceCase{"SchmidtLoAboveHiFlipsBetweenThem", makeSchmidt(0.5, 0.2), {0.3, 0.3, 0.3, 0.3, 0.6, 0.1}, {},
                     {1, 0, 1, 0, 1, 0}},
        SequenceCase{"SignalChangedStrictlyAboveTheThreshold", makeSignalChanged(0.1), {0.05, 0.1, 0.3, 0.3}, {},
                     {0, 0, 1, 0}},
        SequenceCase{"SignalChangedNanDifferenceReportsNothing", makeSignalChanged(0.0), {1, nan, 1, 2}, {},
                     {1, 0, 0, 1}}),
    [](const testing::TestParamInfo<SequenceCase>& info) { return info.param.name; });

TEST(TriggerMulAddTest, TheStageFollowsTheRuleAtBothRates) {
    GeneratorHarness h;
    auto audio = std::make_shared<Schmidt::Audio>(
        Schmidt::Parameters{.in = sequence({0.6, 0.1}), .lo = 0.2, .hi = 0.5, .mul = 3.0, .add = -1.0});
    // The level 0.6 turns the state to 1 and 0.1 turns it back to 0, so the stage gives 1 * 3 - 1
    // = 2 and 0 * 3 - 1 = -1.
    EXPECT_EQ(pullOnce(h, audio, 2), (std::vector<double>{2.0, -1.0}));

    auto control = std::make_shared<Gate::Control>(
        Gate::Parameters{.in = 0.5, .trigger = 1.0, .mul = 2.0, .add = 1.0});
    const std::vector<double> out = pullOnce(h, control, 4);
    // The ramp runs from 0 to the held 0.5 before the stage.
    EXPECT_EQ(out, (std::vector<double>{1.25, 1.5, 1.75, 2.0}));
    // The stored value is the last one after mul and add: 0.5 * 2 + 1 = 2, not the held 0.5.
    EXPECT_EQ(control->previousOutputValue(), 2.0);
}

// ---- Control rate ------------------------------------------------------------------

TEST(TriggerControlTest, GateHoldsTheLastPositiveSampleAndRampsFromThePreviousValue) {
    GeneratorHarness h;
    // Positive in the first half of each 8-sample pull only.
    auto trigger = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return i % 8 < 4 ? 1.0 : 0.0; });
    // The trigger runs on, and its period equals the pull length, so each pull sees the same
    // pattern.
    trigger->running = true;
    auto gate = std::make_shared<Gate::Control>(Gate::Parameters{.in = counting(), .trigger = trigger});
    // The last positive trigger is at sample 3, where the input is 4. The ramp goes from 0 to 4
    // over 8 samples, 0.5 a step, and reaches its target on the last sample of the pull.
    EXPECT_EQ(pullOnce(h, gate, 8), (std::vector<double>{0.5, 1, 1.5, 2, 2.5, 3, 3.5, 4}));
    // The input now runs from 9 to 16, and 12 stands at the last positive trigger. The ramp starts
    // at the 4 left by the first pull and climbs by 1 a sample.
    EXPECT_EQ(pullOnce(h, gate, 8), (std::vector<double>{5, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(gate->previousOutputValue(), 12.0);
}

TEST(TriggerControlTest, SampleAndHoldTakesTheFirstEdgeOfThePullOnly) {
    GeneratorHarness h;
    auto hold = std::make_shared<SampleAndHold::Control>(
        SampleAndHold::Parameters{.in = counting(), .trigger = sequence({0, 1, 0, 1, 0, 0, 0, 1})});
    // Edges at samples 1 and 3: the first is taken (input 2); ramp from 0.
    EXPECT_EQ(pullOnce(h, hold, 4), (std::vector<double>{0.5, 1, 1.5, 2}));
    // The pull ends on a trigger of 1, which is kept for the edge test at the start of the next
    // pull.
    EXPECT_EQ(hold->previousTrigger(), 1.0);
    // The next edge is at sample 7 (input 8), ramped to from 2.
    EXPECT_EQ(pullOnce(h, hold, 4), (std::vector<double>{3.5, 5, 6.5, 8}));
}

TEST(TriggerControlTest, SchmidtAndSignalChangedWriteTheBlockValueFlat) {
    GeneratorHarness h;
    // Crosses hi, then falls below lo, in one pull: the state after the pull is 0.
    auto schmidt = std::make_shared<Schmidt::Control>(
        Schmidt::Parameters{.in = sequence({0.6, 0.7, 0.1, 0.3, 0.9, 0.4}), .lo = 0.2, .hi = 0.5});
    // A control Schmidt walks every sample of its input but writes only the final state. The 1
    // reached at 0.6 leaves no trace in the output, since 0.1 ends it before the pull does.
    EXPECT_EQ(pullOnce(h, schmidt, 4), (std::vector<double>(4, 0.0)));
    // The state was 0 after the first pull; 0.9 sets it, and 0.4 lies between the bounds and
    // leaves it at 1.
    EXPECT_EQ(pullOnce(h, schmidt, 2), (std::vector<double>(2, 1.0)));
    EXPECT_EQ(schmidt->previousOutputValue(), 1.0);

    // One jump in the pull reports for the whole pull; none, nothing.
    auto changed = std::make_shared<SignalChanged::Control>(
        SignalChanged::Parameters{.in = sequence({0.0, 0.0, 0.5, 0.5, 0.5, 0.5}), .threshold = 0.1});
    EXPECT_EQ(pullOnce(h, changed, 3), (std::vector<double>(3, 1.0)));
    // The 0.5 that ended the first pull is the value the second compares with. Had it been lost,
    // the first sample would count as a jump from 0 and the pull would report 1.
    EXPECT_EQ(pullOnce(h, changed, 3), (std::vector<double>(3, 0.0)));
}

TEST(TriggerControlTest, AThresholdGeneratorIsReadPerSampleAndAChannellessOneAsItsValue) {
    GeneratorHarness h;
    // Thresholds 0, 1, 0, 1 against jumps of 0.5 each sample.
    auto threshold = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return i % 2 == 0 ? 0.0 : 1.0; });
    auto perSample = std::make_shared<SignalChanged::Audio>(
        SignalChanged::Parameters{.in = TestSource::line({0.5}, 0.5), .threshold = threshold});
    // The input goes 0.5, 1, 1.5, 2 from a previous value of 0, so each difference is 0.5: above a
    // threshold of 0 and below one of 1.
    EXPECT_EQ(pullOnce(h, perSample, 4), (std::vector<double>{1, 0, 1, 0}));

    auto gone = TestSource::constant(0.7);
    // From here the source hands over no channel, and the generator has to use `scalar` as the
    // threshold for the whole pull.
    gone->returns = TestSource::Returns::noChannel;
    gone->scalar = 0.7;
    auto asValue = std::make_shared<SignalChanged::Audio>(
        SignalChanged::Parameters{.in = sequence({0.5, 1.0, 2.0}), .threshold = gone});
    // The differences are 0.5, 0.5 and 1.0, and only the last is above 0.7.
    EXPECT_EQ(pullOnce(h, asValue, 3), (std::vector<double>{0, 0, 1}));
}

// ---- State across pulls --------------------------------------------------------------

struct AudioClass {
    const char* name;
    std::function<std::shared_ptr<Generator>(ValidGeneratorInput signal, ValidGeneratorInput trigger)> make;
};

void PrintTo(const AudioClass& c, std::ostream* os) { *os << c.name; }

class TriggerSegmentTest : public testing::TestWithParam<AudioClass> {};

// A sine with a trigger that rises and falls at odd places, so edges land on
// both sides of every cut.
TEST_P(TriggerSegmentTest, PulledWholeOrCutIntoSegmentsGivesTheSameBits) {
    // The trigger repeats every 37 samples, which does not divide 512, so the same cut meets a
    // different phase of it in each of the three blocks.
    constexpr int blocks = 3;
    const auto run = [&](const std::vector<GeneratorHarness::Segment>& segments) {
        // Every run has a new harness, generator and sources, so the two runs differ in nothing
        // but their segments.
        GeneratorHarness h;
        auto signal = TestSource::sine({.frequency = 441.0, .amplitude = 0.8});
        auto trigger = std::make_shared<TestSource>(1, [](int, std::int64_t i) {
            return std::sin(2.0 * std::numbers::pi * static_cast<double>(i) / 37.0) + 0.2;
        });
        trigger->running = true;
        const auto g = GetParam().make(signal, trigger);
        std::vector<double> out;
        for (int b = 0; b < blocks; ++b)
            for (const auto& pulled : h.pull(g, segments)) out.insert(out.end(), pulled.channel(0).begin(), pulled.channel(0).end());
        return out;
    };
    const std::vector<double> whole = run(GeneratorHarness::splitBlock(512));
    // The cuts give segments of 1, 36, 263 and 212 samples, from a compute of a single sample to
    // long stretches.
    const std::vector<double> split = run(GeneratorHarness::splitBlock(512, {1, 37, 300}));
    // This must stop the test on a mismatch, since the loop below indexes both vectors by the
    // length of the first. The bytes are compared there because == would take -0.0 and 0.0 as
    // equal.
    ASSERT_EQ(whole.size(), split.size());
    for (std::size_t n = 0; n < whole.size(); ++n)
        ASSERT_EQ(std::memcmp(&whole[n], &split[n], sizeof(double)), 0) << "sample " << n;
}

// The Schmidt case takes the trigger as its level, which swings from about -0.8 to 1.2 and so
// crosses both bounds. Its hi is the sine times 0 plus 0.6: a generator computed sample by sample
// whose value stays at 0.6, so the per-sample path runs with a known bound.
INSTANTIATE_TEST_SUITE_P(
    Triggers, TriggerSegmentTest,
    testing::Values(
        AudioClass{"Gate", makeGate}, AudioClass{"SampleAndHold", makeSampleAndHold},
        AudioClass{"Schmidt",
                   [](ValidGeneratorInput in, ValidGeneratorInput level) {
                       // A generator hi, a constant lo.
                       return std::make_shared<Schmidt::Audio>(
                           Schmidt::Parameters{.in = level, .lo = -0.3, .hi = in * 0.0 + 0.6});
                   }},
        AudioClass{"SignalChanged",
                   [](ValidGeneratorInput in, ValidGeneratorInput) {
                       return std::make_shared<SignalChanged::Audio>(
                           SignalChanged::Parameters{.in = in, .threshold = 0.1});
                   }}),
    [](const testing::TestParamInfo<AudioClass>& info) { return std::string(info.param.name); });

TEST(TriggerAllocationTest, PullsAllocateNothing) {
    GeneratorHarness h;
    auto signal = TestSource::sine({.frequency = 441.0});
    auto gone = TestSource::constant(0.5);
    gone->returns = TestSource::Returns::noChannel;
    std::vector<std::shared_ptr<Generator>> generators;
    // The first pass feeds an input that delivers samples, the second one that delivers no
    // channel, so both ways of reading an input are pulled for most classes.
    for (const ValidGeneratorInput& in : {ValidGeneratorInput(signal), ValidGeneratorInput(gone)}) {
        generators.push_back(std::make_shared<Gate::Audio>(Gate::Parameters{.in = in, .trigger = signal}));
        generators.push_back(std::make_shared<Gate::Control>(Gate::Parameters{.in = signal, .trigger = in, .mul = 2.0}));
        generators.push_back(
            std::make_shared<SampleAndHold::Audio>(SampleAndHold::Parameters{.in = in, .trigger = signal}));
        generators.push_back(std::make_shared<SampleAndHold::Control>(
            SampleAndHold::Parameters{.in = signal, .trigger = in, .add = 1.0}));
        generators.push_back(std::make_shared<Schmidt::Audio>(Schmidt::Parameters{.in = in, .lo = in, .hi = 0.5}));
        generators.push_back(
            std::make_shared<Schmidt::Control>(Schmidt::Parameters{.in = signal, .lo = 0.1, .hi = in, .mul = signal}));
        generators.push_back(
            std::make_shared<SignalChanged::Audio>(SignalChanged::Parameters{.in = in, .threshold = in}));
        generators.push_back(
            std::make_shared<SignalChanged::Control>(SignalChanged::Parameters{.in = signal, .threshold = 0.1}));
    }
    const auto segments = GeneratorHarness::variedSegments();
    // The guard comes after the generators and segments, whose building allocates. Being declared
    // last it is also destroyed first, before the vectors are freed.
    AllocationGuard guard;
    h.pullRoots(generators, segments);
}

}  // namespace
}  // namespace fuzzmoor::test
