// The timed pulses and the counters: Trig, Trig1, TriggeredDelay, PulseCount
// and Stepper at both rates, against tables of known sequences pulled whole
// and a sample at a time; pulse lengths from the sample rate, extreme
// durations and ranges; a pulse placed on an exact engine sample by the
// control side; and pulls that give the same bits cut into segments and
// allocate nothing.
#include "BrellinSynth/Engine/Nodes/SynthesizerBase.h"
#include "BrellinSynth/Generators/Routing/StampedSwitch.h"
#include "BrellinSynth/Generators/Triggers/PulseCount.h"
#include "BrellinSynth/Generators/Triggers/Stepper.h"
#include "BrellinSynth/Generators/Triggers/Trig.h"
#include "BrellinSynth/Generators/Triggers/Trig1.h"
#include "BrellinSynth/Generators/Triggers/TriggeredDelay.h"
#include "BrellinSynth/Generators/Triggers/TriggerPulse.h"

#include "tests/support/AllocationGuard.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/EngineTestRig.h"
#include "tests/support/GeneratorChecks.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"
#include "tests/support/TriggerTestSupport.h"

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
#include <utility>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// Used for triggers and durations only. A NaN in an expected vector could never match, as NaN is
// not equal to itself.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
// This has to agree with the rate the harness and the engine run at, because the expected sample
// counts below are worked out from it: 0.001 s is 48 samples.
constexpr double rate = 48000.0;

/// A duration of exactly `samples` samples at 48 kHz.
double samples(double n) { return n / rate; }

// ---- The catalogue ---------------------------------------------------------------

template <class G, class P>
ConformanceRow pulseRow(const char* name, RateClass rateClass, std::function<P()> parameters) {
    ConformanceRow row;
    row.name = name;
    // The parameters function is called inside `make`, so every generator gets a trigger source of
    // its own. A running source shared by two generators would be advanced by both.
    row.make = [parameters](GeneratorHarness&) { return std::make_shared<G>(parameters()); };
    row.rateClass = rateClass;
    return row;
}

/// A trigger rising every 37 samples, so every suite segment holds edges.
std::shared_ptr<TestSource> clockEvery37() {
    // The level is 0.75 and not 1, so a pulse that keeps the level of its edge differs from one
    // that writes a plain 1.
    auto source = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return i % 37 == 0 ? 0.75 : 0.0; });
    source->running = true;
    return source;
}

// Trig, Trig1 and TriggeredDelay all take this one parameter type. Five samples is shorter than
// the 37 between edges, so each pulse is over before the next edge comes.
triggers::PulseParameters pulseParameters() { return {.trigger = clockEvery37(), .dur = samples(5)}; }
PulseCount::Parameters pulseCountParameters() { return {.trigger = clockEvery37(), .reset = 0.0}; }
Stepper::Parameters stepperParameters() {
    // The range holds 8 values and the step is 3, which share no factor, so the steps visit all
    // eight: from 1 they go 4, -1, 2, 5, 0, 3, -2 and back to 1.
    return {.trigger = clockEvery37(), .reset = 0.0, .min = -2, .max = 5, .step = 3, .resetValue = 1};
}

FUZZMOOR_CONFORMANCE_ROW(TrigAudio) {
    return pulseRow<Trig::Audio, Trig::Parameters>("Trig.Audio", RateClass::audio, pulseParameters);
}
FUZZMOOR_CONFORMANCE_ROW(TrigControl) {
    return pulseRow<Trig::Control, Trig::Parameters>("Trig.Control", RateClass::blockRateControl, pulseParameters);
}
FUZZMOOR_CONFORMANCE_ROW(Trig1Audio) {
    return pulseRow<Trig1::Audio, Trig1::Parameters>("Trig1.Audio", RateClass::audio, pulseParameters);
}
FUZZMOOR_CONFORMANCE_ROW(Trig1Control) {
    return pulseRow<Trig1::Control, Trig1::Parameters>("Trig1.Control", RateClass::blockRateControl, pulseParameters);
}
FUZZMOOR_CONFORMANCE_ROW(TriggeredDelayAudio) {
    return pulseRow<TriggeredDelay::Audio, TriggeredDelay::Parameters>("TriggeredDelay.Audio", RateClass::audio,
                                                                       pulseParameters);
}
FUZZMOOR_CONFORMANCE_ROW(TriggeredDelayControl) {
    return pulseRow<TriggeredDelay::Control, TriggeredDelay::Parameters>("TriggeredDelay.Control",
                                                                         RateClass::blockRateControl, pulseParameters);
}
FUZZMOOR_CONFORMANCE_ROW(PulseCountAudio) {
    return pulseRow<PulseCount::Audio, PulseCount::Parameters>("PulseCount.Audio", RateClass::audio,
                                                               pulseCountParameters);
}
FUZZMOOR_CONFORMANCE_ROW(PulseCountControl) {
    return pulseRow<PulseCount::Control, PulseCount::Parameters>("PulseCount.Control", RateClass::blockRateControl,
                                                                 pulseCountParameters);
}
FUZZMOOR_CONFORMANCE_ROW(StepperAudio) {
    return pulseRow<Stepper::Audio, Stepper::Parameters>("Stepper.Audio", RateClass::audio, stepperParameters);
}
FUZZMOOR_CONFORMANCE_ROW(StepperControl) {
    return pulseRow<Stepper::Control, Stepper::Parameters>("Stepper.Control", RateClass::blockRateControl,
                                                           stepperParameters);
}

// ---- Helpers -----------------------------------------------------------------------

/// `length` zeros with `value` at each of `at`.
std::vector<double> spikes(int length, std::vector<int> at, double value = 1.0) {
    std::vector<double> out(static_cast<std::size_t>(length), 0.0);
    // The positions are not checked and must lie in [0, length).
    for (int i : at) out[static_cast<std::size_t>(i)] = value;
    return out;
}

/// `length` zeros with `value` over [from, to) for each run.
struct Run {
    int from;
    // One past the last sample of the run. It must not exceed the `length` given to `runs`, which
    // writes without checking.
    int to;
    double value;
};
std::vector<double> runs(int length, std::vector<Run> spans) {
    std::vector<double> out(static_cast<std::size_t>(length), 0.0);
    for (const Run& r : spans)
        for (int i = r.from; i < r.to; ++i) out[static_cast<std::size_t>(i)] = r.value;
    return out;
}

std::vector<double> pullOnce(GeneratorHarness& h, const std::shared_ptr<Generator>& g, int count) {
    // A single segment means a single compute. The generator keeps its state between calls, so
    // successive calls play one continuous stream.
    return h.pull(g, GeneratorHarness::Segment{.length = count}).channel(0);
}

/// Builds a generator on a trigger and a reset input (the pulses ignore the reset).
using Make = std::function<std::shared_ptr<Generator>(ValidGeneratorInput trigger, ValidGeneratorInput reset)>;

template <class G>
Make pulse(double dur) {
    // The result is a factory: each call makes a new generator, so one table entry can serve
    // several runs that each begin from the initial state. The second input is there only to share
    // the signature with the counters.
    return [dur](ValidGeneratorInput trigger, ValidGeneratorInput) {
        return std::make_shared<G>(triggers::PulseParameters{.trigger = trigger, .dur = dur});
    };
}
template <class G>
Make counter() {
    return [](ValidGeneratorInput trigger, ValidGeneratorInput reset) {
        return std::make_shared<G>(PulseCount::Parameters{.trigger = trigger, .reset = reset});
    };
}
template <class G>
Make stepper(std::int64_t min, std::int64_t max, std::int64_t step, std::int64_t resetValue) {
    // The four integers are copied into the factory, which outlives this call.
    return [=](ValidGeneratorInput trigger, ValidGeneratorInput reset) {
        return std::make_shared<G>(Stepper::Parameters{
            .trigger = trigger, .reset = reset, .min = min, .max = max, .step = step, .resetValue = resetValue});
    };
}

// ---- Pulse length -------------------------------------------------------------------

TEST(PulseLengthTest, RoundsHalfAwayFromZeroAndStaysBetweenOneAnd2To62) {
    struct Case {
        double seconds;
        std::int64_t length;
    };
    // A half rounds up here: 2.5 samples give 3 and 1.5 give 2. What rounds to 0, such as 0.3, is
    // raised to 1, so a pulse always has a sample to show on. NaN counts as 1, while +inf and
    // 1e300 stop at 2^62. The limits have to act before the conversion to an integer, as
    // converting NaN or an out-of-range double is undefined in C++.
    const std::vector<Case> cases = {
        {0.001, 48},          {samples(2.5), 3},   {samples(1.5), 2},   {samples(0.3), 1},
        {samples(0.5), 1},    {0.0, 1},            {-1.0, 1},           {-inf, 1},
        {nan, 1},             {inf, std::int64_t{1} << 62},             {1e300, std::int64_t{1} << 62},
        {samples(100.0), 100},
    };
    for (const Case& c : cases) EXPECT_EQ(triggers::pulseLength(rate, c.seconds), c.length) << c.seconds << " s";
}

// ---- Audio rate: the table ----------------------------------------------------------

struct SequenceCase {
    std::string name;
    Make make;
    std::vector<double> trigger;
    std::vector<double> reset;
    // Its size sets the number of samples pulled. The trigger column can be shorter: the restart
    // case lists 7 triggers and expects 20 samples.
    std::vector<double> expected;
};

// Lets GoogleTest show the case by name in place of a dump of its bytes.
void PrintTo(const SequenceCase& c, std::ostream* os) { *os << c.name; }

class PulseSequenceTest : public testing::TestWithParam<SequenceCase> {};

TEST_P(PulseSequenceTest, GivesTheTabledOutputInOnePullAndSampleBySample) {
    const SequenceCase& c = GetParam();
    const int n = static_cast<int>(c.expected.size());
    {
        SCOPED_TRACE("one pull");
        GeneratorHarness h;
        EXPECT_EQ(pullOnce(h, c.make(playedOnce(c.trigger), playedOnce(c.reset)), n), c.expected);
    }
    {
        // Every compute starts from what the one before left.
        SCOPED_TRACE("one sample a pull");
        GeneratorHarness h;
        // Built once outside the loop, with new sources, so the only memory linking the one-sample
        // pulls is the state inside the generator and the positions of its sources.
        const auto g = c.make(playedOnce(c.trigger), playedOnce(c.reset));
        std::vector<double> out;
        for (int i = 0; i < n; ++i) out.push_back(pullOnce(h, g, 1)[0]);
        EXPECT_EQ(out, c.expected);
    }
}

// Trig1 with length 100 and edges at 0 and 50 restarts at 50 and so runs to 149. TriggeredDelay
// with length 3 drops the edge at 12 because the one at 10 is pending until 13, and takes the next
// at 15 for a pulse at 18. Where reset and trigger rise together, the reset acts first and the
// step follows: the count goes to 0 and then 1, and the stepper to 1 and then 3. A stepper of
// range 0 to 3 has four values, so a step of 9 moves it by 1, and a reset value of 7 is clamped to
// 3.
INSTANTIATE_TEST_SUITE_P(
    Pulses, PulseSequenceTest,
    testing::Values(
        SequenceCase{"TrigHoldsTheEdgeLevelForDSamples", pulse<Trig::Audio>(0.001), spikes(70, {10}, 0.5), {},
                     runs(70, {{10, 58, 0.5}})},
        SequenceCase{"TrigRestartsWithTheNewLevelAndFullLength", pulse<Trig::Audio>(samples(10)),
                     {0.5, 0, 0, 0, 0, 0.8, 0}, {}, runs(20, {{0, 5, 0.5}, {5, 15, 0.8}})},
        SequenceCase{"TrigOfAHeldTriggerPulsesOnce", pulse<Trig::Audio>(samples(3)), runs(8, {{0, 8, 0.25}}), {},
                     runs(8, {{0, 3, 0.25}})},
        SequenceCase{"Trig1EdgesAt0And50GiveOneFrom0To149", pulse<Trig1::Audio>(samples(100)), spikes(160, {0, 50}),
                     {}, runs(160, {{0, 150, 1.0}})},
        SequenceCase{"Trig1NeverRisesOnNanAndANanBlocksTheNextRise", pulse<Trig1::Audio>(samples(2)),
                     {nan, 1, 0, nan, 0, 0, 1}, {}, runs(9, {{6, 8, 1.0}})},
        SequenceCase{"TriggeredDelayDropsAnEdgeWhilePending", pulse<TriggeredDelay::Audio>(samples(3)),
                     spikes(20, {10, 12, 15}), {}, spikes(20, {13, 18})},
        SequenceCase{"TriggeredDelayDropsAnEdgeOnThePulseSample", pulse<TriggeredDelay::Audio>(samples(3)),
                     spikes(20, {10, 13}), {}, spikes(20, {13})},
        SequenceCase{"TriggeredDelayOfOneSample", pulse<TriggeredDelay::Audio>(samples(0.2)), spikes(8, {0, 2, 3}),
                     {}, spikes(8, {1, 3})},
        SequenceCase{"PulseCountCountsRises", counter<PulseCount::Audio>(), {1, 0, 1, 0, 1}, {}, {1, 1, 2, 2, 3}},
        SequenceCase{"PulseCountResetAloneSetsZeroWithATriggerOne", counter<PulseCount::Audio>(),
                     {1, 0, 1, 0, 0, 1, 1}, {0, 0, 0, 1, 0, 1, 1}, {1, 1, 2, 0, 0, 1, 1}},
        SequenceCase{"StepperWrapsUpward", stepper<Stepper::Audio>(0, 3, 1, 0), {0, 1, 0, 1, 0, 1, 0, 1, 0, 1}, {},
                     {0, 1, 1, 2, 2, 3, 3, 0, 0, 1}},
        SequenceCase{"StepperCountsDownFromMinToMax", stepper<Stepper::Audio>(0, 3, -1, 0), {0, 1, 0, 1}, {},
                     {0, 3, 3, 2}},
        SequenceCase{"StepperWrapsAStepLargerThanTheSpan", stepper<Stepper::Audio>(0, 3, 9, 0), {1, 0, 1}, {},
                     {1, 1, 2}},
        SequenceCase{"StepperClampsTheResetValue", stepper<Stepper::Audio>(0, 3, 1, 7), {0, 1, 0, 0}, {0, 0, 0, 1},
                     {3, 0, 0, 3}},
        SequenceCase{"StepperResetThenTriggerOnOneSample", stepper<Stepper::Audio>(-2, 5, 2, 1), {1, 0, 1, 0, 1},
                     {0, 0, 0, 0, 1}, {3, 3, 5, 5, 3}}),
    [](const testing::TestParamInfo<SequenceCase>& info) { return info.param.name; });

// ---- Control rate: the table --------------------------------------------------------

struct ControlCase {
    std::string name;
    Make make;
    std::vector<double> trigger;
    std::vector<double> reset;
    /// Pull lengths, in order, and the value each pull holds throughout.
    std::vector<int> pulls;
    // One entry for each pull, in the same order. The test indexes this by the pull number without
    // a check, so the two vectors must have equal length.
    std::vector<double> values;
};

void PrintTo(const ControlCase& c, std::ostream* os) { *os << c.name; }

class PulseControlTest : public testing::TestWithParam<ControlCase> {};

TEST_P(PulseControlTest, HoldsTheRulesValueForThePullAcrossThePull) {
    const ControlCase& c = GetParam();
    GeneratorHarness h;
    // One generator serves all pulls of the case, so a pulse or count begun in one pull carries
    // into the next.
    const auto g = c.make(playedOnce(c.trigger), playedOnce(c.reset));
    for (std::size_t k = 0; k < c.pulls.size(); ++k) {
        SCOPED_TRACE(testing::Message() << "pull " << k);
        EXPECT_EQ(pullOnce(h, g, c.pulls[k]), std::vector<double>(static_cast<std::size_t>(c.pulls[k]), c.values[k]));
    }
    // `make` returns the base type, and only ControlGenerator has this accessor. A case that built
    // an audio class would make the cast null and crash here, so the table must hold control
    // classes only.
    EXPECT_EQ(std::dynamic_pointer_cast<ControlGenerator>(g)->previousOutputValue(), c.values.back());
}

// The pulses and counters differ in what they sample. Trig with 6 samples from an edge at 2 covers
// 2 to 7; the pulls end at 3, 7 and 11, giving 0.6, 0.6 and 0. TriggeredDelay instead gives 1 if
// its pulse falls anywhere in the pull, since a single sample would rarely be the last one. The
// counters show the value after every edge in the pull is applied: the last four stepper samples
// hold two rises, from 2 to 3 and on to 0.
INSTANTIATE_TEST_SUITE_P(
    Pulses, PulseControlTest,
    testing::Values(
        // The pulse of 4 samples from sample 0 ends before the last of 8; of 3, it still runs.
        ControlCase{"Trig1EndedBeforeTheLastSampleGivesZero", pulse<Trig1::Control>(samples(4)), {1}, {}, {8, 3},
                    {0, 0}},
        ControlCase{"Trig1StillRunningAtTheLastSampleGivesOne", pulse<Trig1::Control>(samples(4)), {1}, {}, {3, 3},
                    {1, 0}},
        ControlCase{"TrigHoldsTheLevelRunningAtTheLastSample", pulse<Trig::Control>(samples(6)), {0, 0, 0.6}, {},
                    {4, 4, 4}, {0.6, 0.6, 0}},
        // Edge at 2, pulse at 5: in the second pull of four, not the first or third.
        ControlCase{"TriggeredDelayMarksThePullThePulseFallsIn", pulse<TriggeredDelay::Control>(samples(3)),
                    {0, 0, 1}, {}, {4, 4, 4}, {0, 1, 0}},
        ControlCase{"PulseCountHoldsTheCountAfterTheLastSample", counter<PulseCount::Control>(),
                    {1, 0, 1, 0, 1, 0}, {0, 0, 0, 1}, {3, 3}, {2, 1}},
        ControlCase{"StepperHoldsTheValueAfterTheLastSample", stepper<Stepper::Control>(0, 3, 1, 0),
                    {0, 1, 0, 1, 0, 1, 0, 1}, {}, {2, 2, 4}, {1, 2, 0}}),
    [](const testing::TestParamInfo<ControlCase>& info) { return info.param.name; });

TEST(PulseMulAddTest, TheStageFollowsTheRuleInEveryClass) {
    // mul 2, add 1 on each class, against the same class without them.
    const auto trigger = [] { return playedOnce({0.5, 0, 0, 0, 0.25, 0, 1, 0}); };
    // Like the trigger above, this is a function and not a source, so the plain and the staged
    // generator each read a stream of their own from its start.
    const auto reset = [] { return playedOnce({0, 0, 0, 0, 0, 1, 0, 0}); };
    const std::vector<std::function<std::shared_ptr<Generator>(ValidGeneratorInput, ValidGeneratorInput,
                                                               ValidGeneratorInput, ValidGeneratorInput)>>
        makers = {
            [](auto t, auto, auto m, auto a) {
                return std::make_shared<Trig::Audio>(Trig::Parameters{.trigger = t, .dur = samples(3), .mul = m, .add = a});
            },
            [](auto t, auto, auto m, auto a) {
                return std::make_shared<Trig::Control>(Trig::Parameters{.trigger = t, .dur = samples(3), .mul = m, .add = a});
            },
            [](auto t, auto, auto m, auto a) {
                return std::make_shared<Trig1::Audio>(Trig1::Parameters{.trigger = t, .dur = samples(2), .mul = m, .add = a});
            },
            [](auto t, auto, auto m, auto a) {
                return std::make_shared<Trig1::Control>(
                    Trig1::Parameters{.trigger = t, .dur = samples(2), .mul = m, .add = a});
            },
            [](auto t, auto, auto m, auto a) {
                return std::make_shared<TriggeredDelay::Audio>(
                    TriggeredDelay::Parameters{.trigger = t, .dur = samples(2), .mul = m, .add = a});
            },
            [](auto t, auto, auto m, auto a) {
                return std::make_shared<TriggeredDelay::Control>(
                    TriggeredDelay::Parameters{.trigger = t, .dur = samples(2), .mul = m, .add = a});
            },
            [](auto t, auto r, auto m, auto a) {
                return std::make_shared<PulseCount::Audio>(PulseCount::Parameters{.trigger = t, .reset = r, .mul = m, .add = a});
            },
            [](auto t, auto r, auto m, auto a) {
                return std::make_shared<PulseCount::Control>(
                    PulseCount::Parameters{.trigger = t, .reset = r, .mul = m, .add = a});
            },
            [](auto t, auto r, auto m, auto a) {
                // The steps stay inside the range here: 2 at the first edge, 4 at the second, then
                // 0 at the reset and 2 at the last edge. After the stage they read 5, 9, 1 and 5.
                return std::make_shared<Stepper::Audio>(Stepper::Parameters{
                    .trigger = t, .reset = r, .min = -1, .max = 4, .step = 2, .resetValue = 0, .mul = m, .add = a});
            },
            [](auto t, auto r, auto m, auto a) {
                return std::make_shared<Stepper::Control>(Stepper::Parameters{
                    .trigger = t, .reset = r, .min = -1, .max = 4, .step = 2, .resetValue = 0, .mul = m, .add = a});
            },
        };
    for (std::size_t k = 0; k < makers.size(); ++k) {
        SCOPED_TRACE(testing::Message() << "class " << k);
        GeneratorHarness plainHarness;
        GeneratorHarness stagedHarness;
        // A mul of 1 and an add of 0 leave the value as it is, so this generator provides the
        // reference.
        const auto plain = makers[k](trigger(), reset(), 1.0, 0.0);
        const auto staged = makers[k](trigger(), reset(), 2.0, 1.0);
        // The two pulls together cover the 8 samples of the inputs and put a pull boundary at
        // sample 3, with state carried across it.
        for (int pull : {3, 5}) {
            const std::vector<double> before = pullOnce(plainHarness, plain, pull);
            std::vector<double> want;
            // The values are small integers and binary fractions such as 0.25, so the product and
            // the sum are exact and the comparison can ask for equality.
            for (double v : before) want.push_back(v * 2.0 + 1.0);
            EXPECT_EQ(pullOnce(stagedHarness, staged, pull), want);
        }
    }
}

// ---- Extremes -----------------------------------------------------------------------

TEST(PulseExtremesTest, DurationsWithoutAFiniteLengthPulseForOneSampleOrFor2To62) {
    // NaN and -1 give one sample; +inf gives 2^62 samples, which outlast any render.
    struct Case {
        double dur;
        std::vector<double> expected;  // for an edge at sample 1 of 6
    };
    const std::vector<Case> cases = {{nan, spikes(6, {1}, 0.5)},
                                     {-1.0, spikes(6, {1}, 0.5)},
                                     {inf, runs(6, {{1, 6, 0.5}})}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "dur " << c.dur);
        GeneratorHarness h;
        auto held = std::make_shared<Trig::Audio>(Trig::Parameters{.trigger = playedOnce({0, 0.5}), .dur = c.dur});
        auto delayed =
            std::make_shared<TriggeredDelay::Audio>(TriggeredDelay::Parameters{.trigger = playedOnce({0, 1}), .dur = c.dur});
        EXPECT_EQ(pullOnce(h, held, 6), c.expected);
        const std::vector<double> delay = pullOnce(h, delayed, 6);
        // isinf picks out the +inf case alone, since the table has no other infinity. A delay of
        // 2^62 samples never fires within the test, so the remaining count is checked instead of a
        // pulse.
        if (std::isinf(c.dur)) {
            EXPECT_EQ(delay, std::vector<double>(6, 0.0));
            // The edge at sample 1 only arms the delay; samples 2 to 5 each take one off, four in
            // all.
            EXPECT_EQ(delayed->remaining(), (std::int64_t{1} << 62) - 4);
            // The held pulse already counts the edge sample as its first, so samples 1 to 5 take
            // five off.
            EXPECT_EQ(held->remaining(), (std::int64_t{1} << 62) - 5);
        } else {
            // A delay of one sample puts the pulse on the sample after the edge at 1.
            EXPECT_EQ(delay, spikes(6, {2}));
        }
        for (int b = 0; b < 4; ++b) pullOnce(h, held, 512);  // counts down without trouble
    }
}

TEST(StepperExtremesTest, RangesAtTheEdgeOfTheSigned64BitRangeWrapExactly) {
    constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t p62 = std::int64_t{1} << 62;
    struct Case {
        const char* name;
        std::int64_t min, max, step, resetValue;
        std::vector<std::int64_t> values;  // after each of successive edges
    };
    // In the first case the offset of 0 from min is 2^62; adding the step gives 2^63, which is 1
    // modulo 2^63 - 1, hence min + 1. A signed sum would overflow there. In the second the reset
    // value 0 is clamped to max, -2, and -2^63 is -1 modulo the span, so the value falls by one an
    // edge.
    const std::vector<Case> cases = {
        // span 2^63 - 1: the sum of offset and step passes 2^63.
        {"a span of 2^63 - 1 and a step of 2^62", -p62, p62 - 2, p62, 0, {-p62 + 1, 1, -p62 + 2}},
        // The most negative step is one down on this span.
        {"the most negative step", lowest, -2, lowest, 0, {-3, -4, -5}},
        // 2^63 - 1 is the whole span: a step that stays.
        {"a step of the whole span", lowest, -2, std::numeric_limits<std::int64_t>::max(), 0, {-2, -2, -2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeneratorHarness h;
        auto s = std::make_shared<Stepper::Audio>(Stepper::Parameters{.trigger = playedOnce({1, 0, 1, 0, 1}),
                                                                      .reset = 0.0,
                                                                      .min = c.min,
                                                                      .max = c.max,
                                                                      .step = c.step,
                                                                      .resetValue = c.resetValue});
        std::vector<std::int64_t> seen;
        for (int i = 0; i < 5; ++i) {
            pullOnce(h, s, 1);
            // The trigger rises at samples 0, 2 and 4, so these are the three values after an
            // edge. They are read as integers through `value()` because a double cannot hold every
            // integer beyond 2^53, and neighbours such as -2^62 and -2^62 + 1 would look alike in
            // the output.
            if (i % 2 == 0) seen.push_back(s->value());
        }
        EXPECT_EQ(seen, c.values);
    }
}

TEST(StepperDeathTest, BoundsTheWrongWayRoundOrASpanBeyond64BitsStopTheProgram) {
    const auto make = [](std::int64_t min, std::int64_t max) {
        // Constructing the object is the whole test: the bounds must be checked before any pull.
        Stepper::Audio s(Stepper::Parameters{.trigger = 0.0, .reset = 0.0, .min = min, .max = max, .step = 1});
    };
    // EXPECT_DEATH runs the statement in a child process and matches the text as a regular
    // expression against its stderr, so rewording the message breaks this test.
    EXPECT_DEATH(make(3, 2), "Stepper: min 3 and max 2 are the wrong way round");
    // These bounds span 2^63 + 1 values, while the extremes test above accepts 2^63 - 1. The plain
    // signed difference max - min is 2^63 and would itself overflow.
    EXPECT_DEATH(make(-(std::int64_t{1} << 62), std::int64_t{1} << 62),
                 "min -4611686018427387904 and max 4611686018427387904 span more values");
    EXPECT_DEATH(make(std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()),
                 "span more values than a signed 64-bit integer holds");
}

// ---- On the engine: an exact sample ---------------------------------------------------

/// A synthesizer holding one generator on a stamped switch, which writes it to bus 20.
class SwitchedPulse final : public SynthesizerBase {
public:
    // The switch is shared, not owned alone: the test keeps its own pointer and stamps pulses on
    // it while the synthesizer's generator reads it.
    explicit SwitchedPulse(std::shared_ptr<StampedSwitch> trigger) : _trigger(std::move(trigger)) {}
    void build() override {
        // The duration of 0.001 s is 48 samples at 48 kHz, which the test counts on.
        output(ValidBus(std::int64_t{20}),
               std::make_shared<Trig::Audio>(Trig::Parameters{.trigger = _trigger, .dur = 0.001}));
    }

private:
    std::shared_ptr<StampedSwitch> _trigger;
};

TEST(PulseOnTheEngineTest, APulseStampedOnAnExactSampleCoversItsDSamplesAcrossTheBlockBoundary) {
    EngineRig rig;
    rig.driver->setGuardRenderThread(true);
    SynthesisEngine& engine = *rig.engine;
    auto trigger = std::make_shared<StampedSwitch>(StampedSwitch::Parameters{.initial = 0.0});
    engine.add(std::make_shared<SwitchedPulse>(trigger));
    engine.start();
    // The stamp counts samples on the engine's clock. It is given before the driver takes its
    // first step, so sample 7000 still lies ahead.
    ASSERT_TRUE(trigger->pulse(0.5, 7000));
    std::vector<float> out;
    {
        AllocationGuard guard;
        // Copying the bus and growing `out` allocate on this thread, which the pause exempts,
        // while the render thread remains guarded through the driver setting above.
        AllocationGuard::Pause self;  // the test thread is the control side
        for (int b = 0; b < 15; ++b) {
            rig.driver->step(1);
            const std::vector<float> block = rig.bus(20);
            out.insert(out.end(), block.begin(), block.end());
        }
    }
    rig.driver->setGuardRenderThread(false);
    // Fifteen blocks make 7680 samples, enough to hold the pulse and some silence after it.
    ASSERT_EQ(out.size(), 15u * 512);
    for (std::size_t n = 0; n < out.size(); ++n)
        ASSERT_EQ(out[n], n >= 7000 && n < 7048 ? 0.5f : 0.0f) << "sample " << n;
    rig.drainFreesAndStop();
}

TEST(PulseOnTheEngineTest, PulledWholeOrSplitTheBitsAreTheSame) {
    // The same stamped pulse at 7000, on the harness's block clock, pulled
    // whole and cut at 100 and 300 in every block.
    const auto run = [](const std::vector<GeneratorHarness::Segment>& segments) {
        GeneratorHarness h;
        auto trigger = std::make_shared<StampedSwitch>(StampedSwitch::Parameters{.initial = 0.0});
        trigger->pulse(0.5, 7000);
        auto g = std::make_shared<Trig::Audio>(Trig::Parameters{.trigger = trigger, .dur = 0.001});
        std::vector<double> out;
        for (int b = 0; b < 15; ++b) {
            // The stamp is an absolute sample number, while the harness pulls one block after
            // another, so the block's start has to be set by hand before each pull.
            h.setBlockStartTime(b * 512);
            for (const auto& p : h.pull(g, segments)) out.insert(out.end(), p.channel(0).begin(), p.channel(0).end());
        }
        return out;
    };
    const std::vector<double> whole = run(GeneratorHarness::splitBlock(512));
    // Sample 7000 is number 344 of block 13, which starts at 6656. In the cut run it falls in the
    // third segment, so the switch must reckon from the segment's own start and not only from the
    // block's.
    EXPECT_EQ(run(GeneratorHarness::splitBlock(512, {100, 300})), whole);
    // The agreement above would also hold if both runs were wrong in the same way; this checks one
    // of them against the positions worked out by hand.
    EXPECT_EQ(whole, runs(15 * 512, {{7000, 7048, 0.5}}));
}

// ---- The rules written out plainly ---------------------------------------------------

/// A trigger rising at odd places with a NaN now and then, and a reset on its own clock.
std::shared_ptr<TestSource> roughTrigger() {
    auto source = std::make_shared<TestSource>(1, [](int, std::int64_t i) {
        // The NaN comes every 211 samples and the sine repeats every 29. The two share no factor,
        // so in time the NaN lands on every phase of the sine, rises included.
        if (i % 211 == 7) return nan;
        return std::sin(2.0 * std::numbers::pi * static_cast<double>(i) / 29.0) + 0.3;
    });
    source->running = true;
    return source;
}
std::shared_ptr<TestSource> roughReset() {
    // One rise every 97 samples, held for three, so the reset also has to be taken only once while
    // it stays up. The period shares no factor with the trigger's 29, which moves the reset across
    // its phases.
    auto source = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return i % 97 < 3 ? 1.0 : -0.5; });
    source->running = true;
    return source;
}


/// The pulse rules one sample at a time, as written, with no skipping.
struct PlainPulse {
    enum class Kind { trig, trig1, delay } kind;
    std::int64_t length;
    double prevTrig = 0.0, level = 0.0;
    // Samples left to play, or for the delay samples left until the pulse. The delay rests at -1
    // and the other two at 0.
    std::int64_t remaining;
    PlainPulse(Kind k, std::int64_t d) : kind(k), length(d), remaining(k == Kind::delay ? -1 : 0) {}
    double step(double t) {
        // Both comparisons are false for NaN, so a NaN neither rises nor lets the next sample
        // rise. Writing the second as !(prevTrig > 0.0) would look the same but would let a
        // positive value after NaN count as an edge.
        const bool edge = t > 0.0 && prevTrig <= 0.0;
        // Stored before any return, so an edge dropped by a pending delay is still remembered. A
        // trigger that stays up then does not count as a new rise once the delay is over.
        prevTrig = t;
        if (kind == Kind::delay) {
            // A pending delay is handled before the edge is looked at, and that is what drops
            // edges during the wait and on the pulse sample itself. With length 3 and an edge at
            // 10, the count is 3 after sample 10, 2 after 11 and 1 after 12, and sample 13 fires.
            if (remaining > 0) {
                if (remaining == 1) {
                    remaining = -1;
                    return 1.0;
                }
                --remaining;
            } else if (edge) {
                remaining = length;
            }
            return 0.0;
        }
        // The edge is applied before the count is used, so the edge sample is the first of the
        // pulse, and an edge during a pulse starts the full length again with the new level.
        if (edge) {
            level = kind == Kind::trig ? t : 1.0;
            remaining = length;
        }
        if (remaining >= 1) {
            --remaining;
            return level;
        }
        return 0.0;
    }
};

TEST(PulsePlainRuleTest, TheRunLoopsGiveTheBitsOfThePlainRuleOnRoughTriggersAndUnevenPulls) {
    // The lengths are uneven so that edges, NaNs and pulse ends fall at varied places in a pull.
    // The 0 checks that an empty pull moves no state, and single samples put a boundary on either
    // side of a value.
    const std::vector<int> pulls = {1, 7, 512, 0, 3, 100, 512, 4, 5, 333, 512, 1, 2, 512, 250, 512, 64, 96};
    // The lengths run from a single sample to 700, more than the longest pull of 512, so a pulse
    // or delay has to last across several computes. Those of 40 and 700 also exceed the 29 samples
    // of the trigger's period, so new edges arrive while one is still running.
    for (const std::int64_t length : {1, 2, 13, 40, 700}) {
        SCOPED_TRACE(testing::Message() << "D = " << length);
        using Kind = PlainPulse::Kind;
        GeneratorHarness h;
        const double dur = samples(static_cast<double>(length));
        std::vector<std::pair<std::shared_ptr<Generator>, PlainPulse>> pairs = {
            {pulse<Trig::Audio>(dur)(roughTrigger(), 0.0), PlainPulse(Kind::trig, length)},
            {pulse<Trig1::Audio>(dur)(roughTrigger(), 0.0), PlainPulse(Kind::trig1, length)},
            {pulse<TriggeredDelay::Audio>(dur)(roughTrigger(), 0.0), PlainPulse(Kind::delay, length)},
        };
        // This copy is read by absolute index and never pulled, so it gives the plain rule its
        // input without touching the generators' own sources.
        const auto trigger = roughTrigger();
        std::int64_t at = 0;
        for (int p : pulls) {
            h.beginSegment({.length = p});
            // Bound by reference, because `plain` carries its state from pull to pull and a copy
            // would lose it.
            for (auto& [g, plain] : pairs) {
                const BlockResult r = g->calculatedSamples(h.graph(), p);
                for (int k = 0; k < p; ++k) {
                    // `step` moves the plain state on, so it must run exactly once for each sample
                    // and in order, over the same samples the generator has just computed.
                    const double want = plain.step(trigger->at(0, at + k));
                    ASSERT_EQ(std::memcmp(&r.channel(0)[k], &want, sizeof want), 0)
                        << "sample " << at + k << ": " << r.channel(0)[k] << ", expected " << want;
                }
            }
            at += p;
        }
    }
}

// ---- All audio classes --------------------------------------------------------------

std::vector<std::function<std::shared_ptr<Generator>()>> audioClasses() {
    // Builders are returned instead of generators, so each caller gets new instances with triggers
    // at their start.
    return {
        [] { return pulse<Trig::Audio>(samples(17))(roughTrigger(), 0.0); },
        [] { return pulse<Trig1::Audio>(samples(40))(roughTrigger(), 0.0); },
        [] { return pulse<TriggeredDelay::Audio>(samples(11))(roughTrigger(), 0.0); },
        [] { return counter<PulseCount::Audio>()(roughTrigger(), roughReset()); },
        [] { return stepper<Stepper::Audio>(-3, 9, 5, 2)(roughTrigger(), roughReset()); },
    };
}

TEST(PulseAudioClassesTest, PulledWholeOrSplitGiveTheSameBits) {
    // The check is handed the builder, as the whole and the split run each need a generator in its
    // initial state.
    for (const auto& make : audioClasses()) expectSameBitsWholeOrSplit(make);
}

TEST(PulseAudioClassesTest, PullsAllocateNothing) {
    std::vector<std::shared_ptr<Generator>> generators;
    for (const auto& make : audioClasses()) generators.push_back(make());
    auto gone = TestSource::constant(1.0);
    // The source now delivers no channel. It serves below as the trigger of two classes and as the
    // reset of a third, so that path is pulled for both kinds of input.
    gone->returns = TestSource::Returns::noChannel;
    // The builders above cover the audio classes; these five add the control rate of each family.
    generators.push_back(pulse<Trig::Control>(samples(3))(roughTrigger(), 0.0));
    generators.push_back(pulse<Trig1::Control>(samples(3))(gone, 0.0));
    generators.push_back(pulse<TriggeredDelay::Control>(samples(3))(roughTrigger(), 0.0));
    generators.push_back(counter<PulseCount::Control>()(roughTrigger(), gone));
    generators.push_back(stepper<Stepper::Control>(0, 3, 1, 0)(gone, roughReset()));
    expectPullsAllocateNothing(generators);
}

}  // namespace
}  // namespace fuzzmoor::test
