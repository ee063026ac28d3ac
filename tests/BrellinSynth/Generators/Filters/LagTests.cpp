/*
 * Checks the four lag families at audio and control rate against the recurrence y = (1 - c) * x +
 * c * y, with c derived from the lag time. A table of type-erased factories lets one test body run
 * over all eight classes, and the same table feeds the conformance catalogue. Tests of a single
 * class instead compare its output with a closed form or with a reference recurrence run
 * alongside. Since a lag carries its state from pull to pull, each case builds a new generator,
 * and the order of pulls within a test matters.
 */
#include "BrellinSynth/Generators/Filters/Lag.h"
#include "BrellinSynth/Generators/Filters/Lag2.h"
#include "BrellinSynth/Generators/Filters/Lag2UpDown.h"
#include "BrellinSynth/Generators/Filters/LagUpDown.h"

#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <utility>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
// This is ln(0.001). The factor exp(ln(0.001) / n) leaves a thousandth of the starting distance
// after n steps: 1 ms is 48 samples, so c = 0.866 and c to the 48th is 0.001.
constexpr double lnOneThousandth = -6.907755278982137;

/// Every lag class built from one set of inputs; the single-time families take `rise` as their time.
struct LagClass {
    const char* name;
    // Control classes take one input value and one step per compute, so tests branch on this for
    // the expected samples and the number of blocks.
    bool control;
    // Tells whether the fall argument has any effect; the single-time families drop it.
    bool upDown;
    std::function<std::shared_ptr<Generator>(ValidGeneratorInput in, ValidGeneratorInput rise, ValidGeneratorInput fall,
                                             ValidGeneratorInput mul, ValidGeneratorInput add)>
        make;
    /// The states carried to the next compute.
    std::function<std::vector<double>(Generator&)> states;
};

// GoogleTest finds this by argument lookup and prints the name for a failing parameter, where it
// would otherwise dump the bytes of the struct.
void PrintTo(const LagClass& c, std::ostream* os) { *os << c.name; }

template <class G>
std::vector<double> oneState(Generator& g) {
    // The cast is to a reference, so a table entry paired with an unrelated class throws
    // std::bad_cast instead of reading a wrong object.
    return {dynamic_cast<G&>(g).state()};
}
template <class G>
std::vector<double> twoStates(Generator& g) {
    auto& lag = dynamic_cast<G&>(g);
    return {lag.firstState(), lag.secondState()};
}

// The stringised arguments join into one literal such as "Lag.Audio". The unnamed third parameter
// of the lambda is the fall time, which has no place in these families, and the states slot stays
// null until lagClasses() fills it.
#define SINGLE_TIME(Family, Rate, isControl)                                                                       \
    LagClass {                                                                                                     \
        #Family "." #Rate, isControl, false,                                                                       \
            [](ValidGeneratorInput in, ValidGeneratorInput rise, ValidGeneratorInput, ValidGeneratorInput mul,     \
               ValidGeneratorInput add) -> std::shared_ptr<Generator> {                                            \
                return std::make_shared<Family::Rate>(Family::Parameters{.in = in, .time = rise, .mul = mul, .add = add}); \
            },                                                                                                     \
            nullptr                                                                                                \
    }
#define UP_DOWN(Family, Rate, isControl)                                                                           \
    LagClass {                                                                                                     \
        #Family "." #Rate, isControl, true,                                                                        \
            [](ValidGeneratorInput in, ValidGeneratorInput rise, ValidGeneratorInput fall, ValidGeneratorInput mul, \
               ValidGeneratorInput add) -> std::shared_ptr<Generator> {                                            \
                return std::make_shared<Family::Rate>(                                                             \
                    Family::Parameters{.in = in, .lagUp = rise, .lagDown = fall, .mul = mul, .add = add});         \
            },                                                                                                     \
            nullptr                                                                                                \
    }

std::vector<LagClass> lagClasses() {
    std::vector<LagClass> classes = {
        SINGLE_TIME(Lag, Audio, false),  SINGLE_TIME(Lag, Control, true),    SINGLE_TIME(Lag2, Audio, false),
        SINGLE_TIME(Lag2, Control, true), UP_DOWN(LagUpDown, Audio, false),   UP_DOWN(LagUpDown, Control, true),
        UP_DOWN(Lag2UpDown, Audio, false), UP_DOWN(Lag2UpDown, Control, true),
    };
    // The readers are assigned by position, so the indices must follow the order of the list
    // above. Inserting or moving an entry means renumbering these lines; an entry left without a
    // reader would throw std::bad_function_call when a test asks for its states.
    classes[0].states = oneState<Lag::Audio>;
    classes[1].states = oneState<Lag::Control>;
    classes[2].states = twoStates<Lag2::Audio>;
    classes[3].states = twoStates<Lag2::Control>;
    classes[4].states = oneState<LagUpDown::Audio>;
    classes[5].states = oneState<LagUpDown::Control>;
    classes[6].states = twoStates<Lag2UpDown::Audio>;
    classes[7].states = twoStates<Lag2UpDown::Control>;
    return classes;
}

// Running the lambda as the initialiser of a namespace-scope variable registers the rows during
// static initialisation, before main starts. The variable itself serves no other purpose, hence
// maybe_unused.
[[maybe_unused]] const bool lagRows = [] {
    for (const LagClass& c : lagClasses()) {
        ConformanceRow row;
        row.name = c.name;
        // The table entry is captured by copy because the vector it comes from is destroyed when
        // the loop ends, while the row may call make later.
        row.make = [c](GeneratorHarness&) { return c.make(TestSource::sine({.frequency = 441.0}), 0.01, 0.02, 1.0, 0.0); };
        row.rateClass = c.control ? RateClass::blockRateControl : RateClass::audio;
        ConformanceRowRegistrar{std::move(row)};
    }
    return true;
}();

// Each call is one compute of count samples. Pulling the same generator again therefore continues
// from the state the previous call left.
std::vector<double> pullOnce(GeneratorHarness& h, const std::shared_ptr<Generator>& g, int count = 512) {
    return h.pull(g, GeneratorHarness::Segment{.length = count}).channel(0);
}

/// Distinct values of both signs, so a pass-through is seen sample by sample.
double varied(std::int64_t i) { return (i % 5 - 2) * 0.3 + 0.01 * static_cast<double>(i); }

class LagClassTest : public testing::TestWithParam<LagClass> {};

TEST_P(LagClassTest, TimesOfZeroNegativeOrNanPassTheInputThrough) {
    const LagClass& c = GetParam();
    // NaN is included because comparisons with it are false: it must end up with zero and the
    // negative times, not turn the factor into NaN.
    for (const double time : {0.0, -1.0, nan}) {
        SCOPED_TRACE(testing::Message() << "time " << time);
        GeneratorHarness h;
        auto in = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return varied(i); });
        auto lag = c.make(in, time, time, 2.0, 0.5);
        const std::vector<double> out = pullOnce(h, lag, 64);
        // Equality is exact, so the old state must have no weight at all. A control lag holds the
        // first input sample for the block: varied(0) = -0.6 gives 2 * -0.6 + 0.5 = -0.7
        // throughout.
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ(out[i], 2.0 * varied(c.control ? 0 : i) + 0.5) << "sample " << i;
    }
}

TEST_P(LagClassTest, StatesBelowTheDenormalFloorAreStoredAsZeroButOutputAsComputed) {
    const LagClass& c = GetParam();
    GeneratorHarness h;
    // With times of 0 the state would equal the input exactly, so the two inputs, 3e-31 and 3e-30,
    // bracket the floor directly. The output still shows 3e-31 because flushing applies to what is
    // stored, not to what is sent out.
    auto lag = c.make(TestSource::constant(3e-31), 0.0, 0.0, 1.0, 0.0);
    EXPECT_EQ(pullOnce(h, lag, 16), std::vector<double>(16, 3e-31));
    for (const double state : c.states(*lag)) EXPECT_EQ(state, 0.0);

    auto audible = c.make(TestSource::constant(3e-30), 0.0, 0.0, 1.0, 0.0);
    pullOnce(h, audible, 16);
    for (const double state : c.states(*audible)) EXPECT_EQ(state, 3e-30);
}

TEST_P(LagClassTest, AnImpulseDiesToExactZerosOnceFlushed) {
    const LagClass& c = GetParam();
    GeneratorHarness h;
    auto in = TestSource::impulse();
    // The index must run on, or each compute would bring a new impulse and the final block could
    // not be silent.
    in->running = true;
    // Short times, so the states fall far below 1e-30 within the block: a
    // state left unflushed would still be heard in the next.
    auto lag = c.make(in, 0.0002, 0.0002, 1.0, 0.0);
    // At audio rate 0.0002 s is 9.6 samples for three decades, so one section passes 1e-30 after
    // roughly 96 samples, well inside one block. Control lags move once per compute and need many
    // blocks instead.
    for (int block = 0; block < (c.control ? 60 : 1); ++block) pullOnce(h, lag);
    for (const double state : c.states(*lag)) EXPECT_EQ(state, 0.0);
    EXPECT_EQ(pullOnce(h, lag), std::vector<double>(512, 0.0));
}

INSTANTIATE_TEST_SUITE_P(Classes, LagClassTest, testing::ValuesIn(lagClasses()));

// ---- Audio rate ----------------------------------------------------------------

struct StepCase {
    double time;
    int samples;  ///< time * 48000, at least 1
};

TEST(LagAudioTest, AStepReaches0999AfterTheTimesWorthOfSamples) {
    // The first case is 0.048 samples long and is raised to one sample, giving a factor of 0.001.
    // A tiny positive time thus still lags by one step, unlike a time of 0, which passes the input
    // through.
    for (const StepCase s : {StepCase{1e-6, 1}, StepCase{0.001, 48}, StepCase{0.005, 240}, StepCase{0.02, 960}}) {
        SCOPED_TRACE(testing::Message() << "time " << s.time);
        GeneratorHarness h;
        auto lag = std::make_shared<Lag::Audio>(Lag::Parameters{.in = 1.0, .time = s.time});
        std::vector<double> out = pullOnce(h, lag);
        // The longest case ends at sample 960, beyond one 512-sample block, so this also checks
        // that the state carries across pulls.
        const std::vector<double> more = pullOnce(h, lag);
        out.insert(out.end(), more.begin(), more.end());
        EXPECT_NEAR(out[s.samples - 1], 0.999, 1e-12);
        if (s.samples > 1) {
            EXPECT_LT(out[s.samples - 2], 0.999);
        }
    }
}

TEST(LagAudioTest, TwoSectionsShareOneFactor) {
    GeneratorHarness h;
    const double time = 0.002;
    auto lag = std::make_shared<Lag2::Audio>(Lag2::Parameters{.in = 1.0, .time = time});
    const std::vector<double> out = pullOnce(h, lag);
    const double c = std::exp(lnOneThousandth / (time * 48000.0));
    for (int n = 0; n < 512; ++n) {
        // Two equal sections in series answer a step with 1 - c^(n+1) - (n+1)(1-c)c^(n+1). At n =
        // 0 this is (1 - c)^2; 2 ms is 96 samples, so c = 0.9306 and the first output is about
        // 0.0048.
        const double cn = std::pow(c, n + 1);
        ASSERT_NEAR(out[n], 1.0 - cn - (n + 1) * (1.0 - c) * cn, 1e-12) << "sample " << n;
    }
}

TEST(LagUpDownAudioTest, RisesByTheRiseTimeAndFallsByTheFallTime) {
    GeneratorHarness h;
    auto in = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return i < 100 ? 1.0 : -1.0; });
    auto lag = std::make_shared<LagUpDown::Audio>(LagUpDown::Parameters{.in = in, .lagUp = 0.0, .lagDown = 1.0});
    const std::vector<double> out = pullOnce(h, lag);
    EXPECT_EQ(out[0], 1.0);  // at once
    EXPECT_EQ(out[99], 1.0);
    const double cd = std::exp(lnOneThousandth / 48000.0);
    // Sample 100 is the first falling step, hence the exponent n - 99. The distance starts at 2,
    // from 1 down to -1, and with a fall of 48000 samples the output has only reached about 0.885
    // by the end of the block.
    for (int n = 100; n < 512; ++n) ASSERT_NEAR(out[n], -1.0 + 2.0 * std::pow(cd, n - 99), 1e-12) << "sample " << n;
}

TEST(LagUpDownAudioTest, AnInputEqualToTheStateTakesTheRiseFactor) {
    // Rise time 0 makes the first sample land exactly on the input, and makes
    // the second sample exact too when the rise factor is taken; the fall
    // factor would round it away for these values.
    const double fallTime = 0.0001;
    const double cd = std::exp(lnOneThousandth / (fallTime * 48000.0));
    std::vector<double> values;
    for (const double v : {0.01, 0.0237, 0.1, 0.3, 0.7}) {
        // Only inputs for which the fall factor would visibly round are kept, since the others
        // would pass whichever factor was chosen. The assertion below stops the test from passing
        // with nothing to compare.
        if ((1.0 - cd) * v + cd * v != v) values.push_back(v);
    }
    ASSERT_FALSE(values.empty()) << "no value tells the two factors apart";
    for (const double v : values) {
        GeneratorHarness h;
        auto lag = std::make_shared<LagUpDown::Audio>(
            LagUpDown::Parameters{.in = TestSource::constant(v), .lagUp = 0.0, .lagDown = fallTime});
        EXPECT_EQ(pullOnce(h, lag, 3), std::vector<double>(3, v)) << "input " << v;
    }
}

TEST(Lag2UpDownAudioTest, EachSectionChoosesItsOwnDirection) {
    // After a rise the first section stands above the second; an input that
    // falls below both moves the first section down (fall factor) but leaves
    // it above the second, which therefore still rises (rise factor).
    const double riseTime = 0.0001;
    const double fallTime = 0.001;
    const double cu = std::exp(lnOneThousandth / (riseTime * 48000.0));
    const double cd = std::exp(lnOneThousandth / (fallTime * 48000.0));
    auto in = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return i == 0 ? 1.0 : 0.05; });
    GeneratorHarness h;
    auto lag = std::make_shared<Lag2UpDown::Audio>(Lag2UpDown::Parameters{.in = in, .lagUp = riseTime, .lagDown = fallTime});
    const std::vector<double> out = pullOnce(h, lag, 2);

    // In numbers: cu = 0.237 and cd = 0.866 give a0 = 0.763, b0 = 0.582, a1 = 0.667 and b1 =
    // 0.647.
    const double a0 = 1.0 - cu;           // rising from 0
    const double b0 = (1.0 - cu) * a0;    // rising from 0
    const double a1 = (1.0 - cd) * 0.05 + cd * a0;  // falling towards the input
    ASSERT_GT(a1, b0);
    ASSERT_LT(0.05, b0) << "the input alone would make the second section fall";
    const double b1 = (1.0 - cu) * a1 + cu * b0;  // rising towards the first section
    EXPECT_EQ(out[0], b0);
    EXPECT_NEAR(out[1], b1, 1e-15);
    // Taking the fall factor in the second section would give about 0.593 instead of 0.647, so
    // this confirms that the chosen values really separate the two choices.
    EXPECT_GT(std::fabs(out[1] - ((1.0 - cd) * a1 + cd * b0)), 1e-6);
}

TEST(LagUpDownAudioTest, GeneratorAndConstantTimesMixAndAShortTimeGeneratorHoldsItsLastSample) {
    // The times: 0 (pass-through) for three samples, then 2 ms; the short
    // generator stops after its fourth sample and must hold it.
    auto times = [](std::optional<int> returnsAtMost) {
        auto g = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return i < 3 ? 0.0 : 0.002; });
        g->returnsAtMost = returnsAtMost;
        return g;
    };
    for (const LagClass& c : lagClasses()) {
        if (c.control) continue;
        SCOPED_TRACE(c.name);
        auto in = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return i % 50 < 25 ? 1.0 : -1.0; });
        GeneratorHarness h;
        h.beginSegment({.length = 512});
        // All three lags are pulled within one segment and read the same input block, so exact
        // comparison is fair. For single-time classes the fall source is ignored, and shortFall
        // then merely repeats full.
        const std::vector<double> full = h.pullAgain(c.make(in, times(std::nullopt), times(std::nullopt), 1.0, 0.0)).channel(0);
        const std::vector<double> shortRise = h.pullAgain(c.make(in, times(4), times(std::nullopt), 1.0, 0.0)).channel(0);
        const std::vector<double> shortFall = h.pullAgain(c.make(in, times(std::nullopt), times(4), 1.0, 0.0)).channel(0);
        EXPECT_EQ(shortRise, full);
        EXPECT_EQ(shortFall, full);
        // These two lines prove that both times took effect: sample 2 still passes through, while
        // at sample 30, soon after the input drops at 25, a 2 ms lag cannot have reached -1.
        // Reading the short generator's missing times as 0 would put it there at once.
        EXPECT_EQ(full[2], 1.0);
        EXPECT_NE(full[30], -1.0);
    }

    // One time a generator, the other a constant: the constant holds for the block.
    auto in = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return i % 50 < 25 ? 1.0 : -1.0; });
    auto rise = TestSource::constant(0.001);
    auto fall = TestSource::constant(0.004);
    for (const LagClass& c : lagClasses()) {
        // The single-time classes have no second time to mix with a constant, so they are skipped.
        if (c.control || !c.upDown) continue;
        SCOPED_TRACE(c.name);
        GeneratorHarness h;
        h.beginSegment({.length = 512});
        const std::vector<double> constants = h.pullAgain(c.make(in, 0.001, 0.004, 1.0, 0.0)).channel(0);
        EXPECT_EQ(h.pullAgain(c.make(in, rise, 0.004, 1.0, 0.0)).channel(0), constants);
        EXPECT_EQ(h.pullAgain(c.make(in, 0.001, fall, 1.0, 0.0)).channel(0), constants);
    }
}

TEST(LagAudioTest, ATimeGeneratorWithoutAChannelIsReadAsItsScalar) {
    // Its scalar, not 0 (pass-through) and not its samples.
    auto gone = [] {
        // The sample value 5.0 and the scalar 0.002 are far apart, so using the wrong one changes
        // the output: a 5 s lag would barely move in this block.
        auto g = TestSource::constant(5.0);
        g->returns = TestSource::Returns::noChannel;
        g->scalar = 0.002;
        return g;
    };
    auto in = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return i % 50 < 25 ? 1.0 : -1.0; });
    for (const LagClass& c : lagClasses()) {
        if (c.control) continue;
        SCOPED_TRACE(c.name);
        GeneratorHarness h;
        h.beginSegment({.length = 512});
        const std::vector<double> constants = h.pullAgain(c.make(in, 0.002, 0.002, 1.0, 0.0)).channel(0);
        EXPECT_EQ(h.pullAgain(c.make(in, gone(), 0.002, 1.0, 0.0)).channel(0), constants);
        if (c.upDown) {
            EXPECT_EQ(h.pullAgain(c.make(in, 0.002, gone(), 1.0, 0.0)).channel(0), constants);
        }
    }
}

TEST(LagAudioTest, MissingInputSamplesReadAsZero) {
    for (const LagClass& c : lagClasses()) {
        if (c.control) continue;
        SCOPED_TRACE(c.name);
        GeneratorHarness h;
        auto in = TestSource::constant(0.75);
        in->returnsAtMost = 2;
        auto lag = c.make(in, 0.0, 0.0, 1.0, 0.0);
        // A lag time of 0 makes the output a copy of the input as the lag sees it. Missing input
        // samples count as 0, unlike missing time samples, which repeat the last one delivered.
        EXPECT_EQ(pullOnce(h, lag, 4), (std::vector<double>{0.75, 0.75, 0.0, 0.0}));
        in->returns = TestSource::Returns::noChannel;
        EXPECT_EQ(pullOnce(h, lag, 4), std::vector<double>(4, 0.0));
    }
}

// A lag whose state stops moving fills the rest of its block; an input or a
// time that moves later in that block, or an input that falls short, must
// still be followed sample by sample.
TEST(LagAudioTest, ALagAtRestFollowsWhatMovesLaterInTheBlock) {
    struct Case {
        const char* name;
        TestSource::ComputeFormula in;
        TestSource::ComputeFormula time;
        std::optional<int> inReturnsAtMost;  ///< in the fourth compute
    };
    const auto steady = [](double v) { return [v](int, int, std::int64_t) { return v; }; };
    const std::vector<Case> cases = {
        {"input steps at sample 300", [](int k, int, std::int64_t i) { return k == 4 && i >= 300 ? 0.8 : 0.5; },
         steady(0.001), std::nullopt},
        {"time changes at sample 400 while the input moves",
         [](int k, int, std::int64_t i) { return k == 4 ? 0.5 + 1e-4 * static_cast<double>(i) : 0.5; },
         [](int k, int, std::int64_t i) { return k == 4 && i >= 400 ? 0.004 : 0.001; }, std::nullopt},
        {"input falls short after 100 samples", steady(0.5), steady(0.001), 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeneratorHarness h;
        auto in = std::make_shared<TestSource>(1, c.in);
        auto time = std::make_shared<TestSource>(1, c.time);
        auto lag = std::make_shared<Lag::Audio>(Lag::Parameters{.in = in, .time = time});
        double y = 0.0;
        // Computes are counted from 1 and the first three only let the lag settle. At 48 samples
        // per three decades, the distance falls below 1e-16 after some 256 samples, so the state
        // is at rest long before the fourth compute brings the change.
        for (int k = 1; k <= 4; ++k) {
            if (k == 4 && c.inReturnsAtMost) in->returnsAtMost = *c.inReturnsAtMost;
            const std::vector<double> out = pullOnce(h, lag);
            for (int i = 0; i < 512; ++i) {
                const bool held = !c.inReturnsAtMost || k < 4 || i < *c.inReturnsAtMost;
                const double x = held ? c.in(k, 0, i) : 0.0;
                // The reference evaluates the factor for each sample, so a shortcut in the lag
                // that keeps an old factor or fills on too far shows up at the sample where it
                // goes wrong. All times here are above 0, so the pass-through case needs no
                // handling.
                const double factor = std::exp(lnOneThousandth / std::max(1.0, c.time(k, 0, i) * 48000.0));
                y = (1.0 - factor) * x + factor * y;
                ASSERT_NEAR(out[static_cast<std::size_t>(i)], y, 1e-12) << "compute " << k << " sample " << i;
            }
        }
        EXPECT_NEAR(lag->state(), y, 1e-12);
    }
}

TEST(LagAudioTest, PullOfNoSamplesMovesNothing) {
    GeneratorHarness h;
    auto lag = std::make_shared<Lag::Audio>(Lag::Parameters{.in = 1.0, .time = 0.01});
    // Eight samples of a 480-sample lag leave the state near 0.109, far from its target, so even
    // one stray step in the empty pull would change it.
    pullOnce(h, lag, 8);
    const double state = lag->state();
    h.beginSegment({.length = 0});
    lag->calculatedSamples(h.graph(), 0);
    EXPECT_EQ(lag->state(), state);
}

// ---- Control rate ----------------------------------------------------------------

TEST(LagControlTest, OneSecondTakes93point75ComputesWhateverTheirLength) {
    GeneratorHarness h({.controlBlockSize = 64});
    auto in = TestSource::constant(1.0);
    auto lag = std::make_shared<Lag::Control>(Lag::Parameters{.in = in, .time = 1.0});
    // A compute counts as 512 samples whatever its real length: 48000 / 512 = 93.75 steps per
    // second. The differing lengths below and the control block size of 64 must not alter the
    // factor.
    const double c = std::exp(lnOneThousandth / 93.75);
    double expected = 0.0;
    const int lengths[] = {512, 64, 1, 300, 7};
    for (int k = 0; k < 200; ++k) {
        const int length = lengths[k % 5];
        const std::vector<double> out = pullOnce(h, lag, length);
        // The output is compared exactly with this running value, so the expression has to keep
        // its form; an algebraically equal rewrite could round differently.
        expected = (1.0 - c) * 1.0 + c * expected;
        ASSERT_EQ(out, std::vector<double>(static_cast<std::size_t>(length), expected)) << "compute " << k;
    }
    EXPECT_NEAR(expected, 1.0 - std::pow(0.001, 200.0 / 93.75), 1e-12);
}

TEST(LagControlTest, AValueAtRestTakesAGeneratorStageAfreshEveryCompute) {
    GeneratorHarness h;
    // A time of 0 passes the input through: the lag holds 1 from the first compute on.
    const auto mulAt = [](int compute, std::int64_t i) { return compute + 0.001 * static_cast<double>(i); };
    auto mul = std::make_shared<TestSource>(
        1, TestSource::ComputeFormula([mulAt](int compute, int, std::int64_t i) { return mulAt(compute, i); }));
    auto lag = std::make_shared<Lag::Control>(Lag::Parameters{.in = 1.0, .time = 0.0, .mul = mul, .add = 0.5});
    for (int compute = 1; compute <= 3; ++compute) {
        const std::vector<double> out = pullOnce(h, lag);
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ(out[i], mulAt(compute, i) + 0.5) << "compute " << compute << " sample " << i;
    }
}

}  // namespace
}  // namespace fuzzmoor::test
