// The running statistics: RunningMax, RunningMin, Slope and ZeroCrossing at
// both rates, against tables of known sequences, the estimate of a tone's
// pitch, the per-sample rules written out plainly (the generators' loops
// skip ahead, and must give the same bits on rough signals and uneven
// pulls), the stage in every class, and pulls that give the same bits cut
// into segments and allocate nothing.
#include "BrellinSynth/Generators/Analysis/RunningMax.h"
#include "BrellinSynth/Generators/Analysis/RunningMin.h"
#include "BrellinSynth/Generators/Analysis/Slope.h"
#include "BrellinSynth/Generators/Analysis/ZeroCrossing.h"

#include "tests/support/AllocationGuard.h"
#include "tests/support/ConformanceCatalogue.h"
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
#include <random>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
// The expected slopes and pitches below are worked out with this rate, so it has to match the one
// the harness runs at.
constexpr double rate = 48000.0;

// ---- The catalogue ---------------------------------------------------------------

template <class G, class P>
ConformanceRow statisticsRow(const char* name, RateClass rateClass, std::function<P()> parameters) {
    ConformanceRow row;
    row.name = name;
    // Keeps the maker and not a finished parameter record, so each generator the catalogue asks
    // for gets new sources that start from the beginning.
    row.make = [parameters](GeneratorHarness&) { return std::make_shared<G>(parameters()); };
    row.rateClass = rateClass;
    return row;
}

analysis::ExtremeParameters extremeParameters() {
    // The trigger is high for one sample in 64, which makes a rising edge and so a reset several
    // times in a block of 512.
    auto bar = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return i % 64 == 0 ? 1.0 : 0.0; });
    bar->running = true;
    return {.in = TestSource::sine({.frequency = 441.0}), .trigger = bar};
}
Slope::Parameters slopeParameters() { return {.in = TestSource::sine({.frequency = 441.0})}; }
ZeroCrossing::Parameters zeroCrossingParameters() { return {.in = TestSource::sine({.frequency = 441.0})}; }

// One parameter maker serves all four rows of the two extremes, because RunningMax and RunningMin
// take the same inputs.
FUZZMOOR_CONFORMANCE_ROW(RunningMaxAudio) {
    return statisticsRow<RunningMax::Audio, RunningMax::Parameters>("RunningMax.Audio", RateClass::audio,
                                                                    extremeParameters);
}
FUZZMOOR_CONFORMANCE_ROW(RunningMaxControl) {
    return statisticsRow<RunningMax::Control, RunningMax::Parameters>("RunningMax.Control",
                                                                      RateClass::blockRateControl, extremeParameters);
}
FUZZMOOR_CONFORMANCE_ROW(RunningMinAudio) {
    return statisticsRow<RunningMin::Audio, RunningMin::Parameters>("RunningMin.Audio", RateClass::audio,
                                                                    extremeParameters);
}
FUZZMOOR_CONFORMANCE_ROW(RunningMinControl) {
    return statisticsRow<RunningMin::Control, RunningMin::Parameters>("RunningMin.Control",
                                                                      RateClass::blockRateControl, extremeParameters);
}
FUZZMOOR_CONFORMANCE_ROW(SlopeAudio) {
    return statisticsRow<Slope::Audio, Slope::Parameters>("Slope.Audio", RateClass::audio, slopeParameters);
}
FUZZMOOR_CONFORMANCE_ROW(SlopeControl) {
    return statisticsRow<Slope::Control, Slope::Parameters>("Slope.Control", RateClass::blockRateControl,
                                                            slopeParameters);
}
FUZZMOOR_CONFORMANCE_ROW(ZeroCrossingAudio) {
    return statisticsRow<ZeroCrossing::Audio, ZeroCrossing::Parameters>("ZeroCrossing.Audio", RateClass::audio,
                                                                        zeroCrossingParameters);
}
FUZZMOOR_CONFORMANCE_ROW(ZeroCrossingControl) {
    return statisticsRow<ZeroCrossing::Control, ZeroCrossing::Parameters>(
        "ZeroCrossing.Control", RateClass::blockRateControl, zeroCrossingParameters);
}

// ---- Helpers -----------------------------------------------------------------------

/// f(i) for i in [0, n).
std::vector<double> tabulate(int n, const std::function<double(int)>& f) {
    std::vector<double> out;
    for (int i = 0; i < n; ++i) out.push_back(f(i));
    return out;
}

// Each call opens a new segment, so repeated calls on the same harness continue the stream where
// the last one ended.
std::vector<double> pullOnce(GeneratorHarness& h, const std::shared_ptr<Generator>& g, int count) {
    return h.pull(g, GeneratorHarness::Segment{.length = count}).channel(0);
}

/// Bit for bit: NaN matches NaN, and 0 does not match -0.
void expectSameBits(const std::vector<double>& actual, const std::vector<double>& expected) {
    // Comes first because the loop indexes both vectors by the length of the first. A failed
    // ASSERT returns from this helper only; the calling test goes on.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t n = 0; n < actual.size(); ++n)
        ASSERT_EQ(std::memcmp(&actual[n], &expected[n], sizeof(double)), 0)
            << "sample " << n << ": " << actual[n] << ", expected " << expected[n];
}

using Make = std::function<std::shared_ptr<Generator>(ValidGeneratorInput in, ValidGeneratorInput trigger)>;

// Puts the classes behind one signature so that a table can hold them side by side. The slope and
// zero-crossing makers below accept the trigger and drop it.
template <class G>
Make extreme() {
    return [](ValidGeneratorInput in, ValidGeneratorInput trigger) {
        return std::make_shared<G>(analysis::ExtremeParameters{.in = in, .trigger = trigger});
    };
}
Make slope() {
    return [](ValidGeneratorInput in, ValidGeneratorInput) {
        return std::make_shared<Slope::Audio>(Slope::Parameters{.in = in});
    };
}
Make zeroCrossing() {
    return [](ValidGeneratorInput in, ValidGeneratorInput) {
        return std::make_shared<ZeroCrossing::Audio>(ZeroCrossing::Parameters{.in = in});
    };
}

// ---- Audio rate: the table ----------------------------------------------------------

struct SequenceCase {
    std::string name;
    Make make;
    // in and trigger are played once from their start, and the length of expected decides how many
    // samples are pulled. An empty trigger table stands for a trigger that never fires.
    std::vector<double> in;
    std::vector<double> trigger;
    std::vector<double> expected;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the name in place of the
// record's raw bytes.
void PrintTo(const SequenceCase& c, std::ostream* os) { *os << c.name; }

class StatisticsSequenceTest : public testing::TestWithParam<SequenceCase> {};

TEST_P(StatisticsSequenceTest, GivesTheTabledOutputInOnePullAndSampleBySample) {
    const SequenceCase& c = GetParam();
    const int n = static_cast<int>(c.expected.size());
    {
        SCOPED_TRACE("one pull");
        GeneratorHarness h;
        expectSameBits(pullOnce(h, c.make(playedOnce(c.in), playedOnce(c.trigger)), n), c.expected);
    }
    {
        SCOPED_TRACE("one sample a pull");
        // A new harness and a new generator, since the first run has used up its sources and its
        // state.
        GeneratorHarness h;
        const auto g = c.make(playedOnce(c.in), playedOnce(c.trigger));
        std::vector<double> out;
        // With one sample a pull, the held extreme, the previous sample, the previous trigger and
        // the crossing count all have to survive from each pull to the next; a loop that looks
        // only inside its block fails here.
        for (int i = 0; i < n; ++i) out.push_back(pullOnce(h, g, 1)[0]);
        expectSameBits(out, c.expected);
    }
}

// Runs from 1.0 down to -1.0, so each sample is a new minimum and the maximum changes only on a
// reset.
const std::vector<double> fallingRamp = tabulate(201, [](int i) { return 1.0 - 0.01 * i; });
/// The falling ramp's maximum: its start, then its sample at `from` once reset there.
std::vector<double> heldFrom(int from) {
    // Takes the held value from the table instead of writing it out, so that it carries the same
    // rounding as the input: heldFrom(30) holds whatever 1.0 - 0.01 * 30 gives.
    return tabulate(201, [from](int i) { return i < from ? 1.0 : fallingRamp[static_cast<std::size_t>(from)]; });
}
std::vector<double> onesFrom(int from, int n) {
    return tabulate(n, [from](int i) { return i >= from ? 1.0 : 0.0; });
}
/// x[i] = 1 where i is a positive multiple of `period`, else -1.
std::vector<double> crossingsEvery(int period, int n) {
    // A single high sample in each period makes one upward crossing; starting at -1 leaves sample
    // 0 without one.
    return tabulate(n, [period](int i) { return i > 0 && i % period == 0 ? 1.0 : -1.0; });
}

// Crossing counts include the current sample. With period 48 the first crossing is the 49th sample
// since construction, giving 48000 / 49, and later ones count 48. The period-4 square crosses at 4
// (count 5, 9600 Hz), 8 (count 4, ignored) and 12 (count 8, 6000 Hz). In the NaN case sample 6
// follows a NaN and does not cross; sample 10 does, with count 11. In the high-low-high case the
// resets fall on samples 1 and 3, and sample 4 is still high, so 0.2 stays.
INSTANTIATE_TEST_SUITE_P(
    Statistics, StatisticsSequenceTest,
    testing::Values(
        SequenceCase{"RunningMaxOnAFallingRampHoldsItsStart", extreme<RunningMax::Audio>(), fallingRamp, {},
                     std::vector<double>(201, 1.0)},
        SequenceCase{"RunningMaxResetsToTheInputAtTheEdgeSample", extreme<RunningMax::Audio>(), fallingRamp,
                     tabulate(201, [](int i) { return i == 100 ? 1.0 : 0.0; }), heldFrom(100)},
        SequenceCase{"RunningMaxTriggerHeldHighResetsOnce", extreme<RunningMax::Audio>(), fallingRamp,
                     onesFrom(30, 201), heldFrom(30)},
        SequenceCase{"RunningMaxTriggerHighLowHighResetsTwice", extreme<RunningMax::Audio>(),
                     {1, 0.5, 0.9, 0.2, 0.1, 0.0}, {0, 1, 0, 1, 1, 0}, {1, 0.5, 0.9, 0.2, 0.2, 0.2}},
        SequenceCase{"RunningMinStartsFromTheFirstSampleNotZero", extreme<RunningMin::Audio>(), {0.5, 0.7, 0.3, 0.4},
                     {}, {0.5, 0.5, 0.3, 0.3}},
        SequenceCase{"RunningMaxNanNeverReplacesButStaysAfterAReset", extreme<RunningMax::Audio>(),
                     {1, nan, 0.5, 2, nan, 3, 0.1}, {0, 0, 0, 0, 1, 0, 1}, {1, 1, 1, 2, nan, nan, 0.1}},
        // a <= x: an equal sample replaces the maximum, so the zeros take turns.
        SequenceCase{"RunningMaxTakesEachEqualSample", extreme<RunningMax::Audio>(), {-0.0, 0.0, -0.0}, {},
                     {-0.0, 0.0, -0.0}},
        SequenceCase{"RunningMinKeepsTheFirstOfEqualZeros", extreme<RunningMin::Audio>(), {0.0, -0.0, -1.0}, {},
                     {0.0, 0.0, -1.0}},
        SequenceCase{"SlopeOfAConstantIsZero", slope(), std::vector<double>(5, 3.0), {}, std::vector<double>(5, 0.0)},
        SequenceCase{"SlopeIsTheChangePerSecond", slope(), {0.5, 0.75, 0.25, 0.25}, {},
                     {0.0, 0.25 * rate, -0.5 * rate, 0.0}},
        // Crossings at 48, 96, ...: the first counted from construction.
        SequenceCase{"ZeroCrossingEvery48SamplesIs1000Hz", zeroCrossing(), crossingsEvery(48, 200), {},
                     tabulate(200, [](int i) { return i < 48 ? 0.0 : i < 96 ? rate / 49.0 : 1000.0; })},
        SequenceCase{"ZeroCrossingNeverAtTheFirstSample", zeroCrossing(), {0.5, 0.5, -1, -1, -1, 1, 1}, {},
                     {0, 0, 0, 0, 0, rate / 6.0, rate / 6.0}},
        // Every other crossing comes 4 samples on and is ignored; the count runs on to 8.
        SequenceCase{"ZeroCrossingSquareOfPeriod4SettlesAt6000Hz", zeroCrossing(),
                     tabulate(24, [](int i) { return i % 4 < 2 ? 1.0 : -1.0; }), {},
                     tabulate(24, [](int i) { return i < 4 ? 0.0 : i < 12 ? 9600.0 : 6000.0; })},
        SequenceCase{"ZeroCrossingNanNeverCrossesAndBlocksTheNext", zeroCrossing(),
                     {-1, -1, -1, -1, -1, nan, 1, -1, nan, -1, 1, 1}, {},
                     tabulate(12, [](int i) { return i < 10 ? 0.0 : rate / 11.0; })}),
    [](const testing::TestParamInfo<SequenceCase>& info) { return info.param.name; });

// ---- Control rate ------------------------------------------------------------------

TEST(StatisticsControlTest, ExtremesAndTheEstimateHoldTheirEndOfPullValueFlat) {
    GeneratorHarness h;
    auto max = std::make_shared<RunningMax::Control>(
        RunningMax::Parameters{.in = playedOnce({0.1, 0.9, 0.2, 0.3, 0.5, 1.5, 0.2, 0.0}), .trigger = 0.0});
    EXPECT_EQ(pullOnce(h, max, 4), std::vector<double>(4, 0.9)) << "the maximum in the middle, not a ramp";
    // The second pull's own values are 0.5, 1.5, 0.2 and 0.0; the 0.9 carried over from the first
    // pull is beaten by 1.5, which fills the whole pull, the sample before it included.
    EXPECT_EQ(pullOnce(h, max, 4), std::vector<double>(4, 1.5));
    auto min = std::make_shared<RunningMin::Control>(
        RunningMin::Parameters{.in = playedOnce({0.4, -0.2, 0.3, 0.1}), .trigger = playedOnce({0, 0, 1, 0})});
    EXPECT_EQ(pullOnce(h, min, 2), std::vector<double>(2, -0.2));
    // The trigger rises at sample 2, so the minimum restarts at 0.3 and then drops to 0.1. Without
    // the reset it would still be -0.2.
    EXPECT_EQ(pullOnce(h, min, 2), std::vector<double>(2, 0.1)) << "reset at the pull's first sample";
    auto hz = std::make_shared<ZeroCrossing::Control>(ZeroCrossing::Parameters{.in = playedOnce(crossingsEvery(48, 200))});
    // The crossing at sample 48 sets all 60 outputs, because a control holds what it knows at the
    // end of the pull.
    EXPECT_EQ(pullOnce(h, hz, 60), std::vector<double>(60, rate / 49.0));
    EXPECT_EQ(hz->previousOutputValue(), rate / 49.0);
}

TEST(StatisticsControlTest, SlopeReadsOneValuePerComputeOverTheConfiguredBlock) {
    GeneratorHarness h;
    // A constant: 0 for every block, the first included.
    auto still = std::make_shared<Slope::Control>(Slope::Parameters{.in = 3.0});
    for (int b = 0; b < 3; ++b) EXPECT_EQ(pullOnce(h, still, 512), std::vector<double>(512, 0.0));

    // A ramp of 0.001 a sample: the last sample moves 0.512 a block.
    auto ramp = TestSource::line({0.0}, 0.001);
    ramp->running = true;
    auto moving = std::make_shared<Slope::Control>(Slope::Parameters{.in = ramp});
    // The first block has no earlier value to compare with and gives 0. After that the last sample
    // goes from 0.511 to 1.023, and 0.512 x 48000 / 512 is 48.
    EXPECT_EQ(pullOnce(h, moving, 512), std::vector<double>(512, 0.0));
    for (const double v : pullOnce(h, moving, 512)) EXPECT_NEAR(v, 48.0, 1e-9);
    // A short pull still divides by the configured block.
    for (const double v : pullOnce(h, moving, 128)) EXPECT_NEAR(v, 12.0, 1e-9);

    // A pull of none reads the value and moves on, writing nothing.
    auto line = TestSource::line({0.0}, 1.0);
    // The value an empty pull reads, as opposed to the table, which gives 3.0 as the last of four
    // samples.
    line->scalar = 5.0;
    auto held = std::make_shared<Slope::Control>(Slope::Parameters{.in = line});
    pullOnce(h, held, 0);
    // (3 - 5) x 48000 / 512 is -187.5. Had the empty pull left the state untouched, this would
    // count as the first value and give 0.
    EXPECT_EQ(pullOnce(h, held, 4), std::vector<double>(4, (3.0 - 5.0) * rate / 512.0));
}

TEST(SlopeTest, ARampOfAThousandthASampleIs48PerSecondFromTheSecondSample) {
    GeneratorHarness h;
    auto ramp = TestSource::line({0.25}, 0.001);
    ramp->running = true;
    auto slope = std::make_shared<Slope::Audio>(Slope::Parameters{.in = ramp});
    const std::vector<double> out = renderBlocks(h, slope, 2);
    // The ramp starts at 0.25, so a slope measured from an assumed 0 would show 12000 here.
    EXPECT_EQ(out[0], 0.0);
    // Two blocks are rendered, so sample 512 takes its difference from the last sample of the
    // block before.
    for (std::size_t n = 1; n < out.size(); ++n) ASSERT_NEAR(out[n], 48.0, 1e-9) << "sample " << n;
}

TEST(ZeroCrossingTest, ATonesPitchComesInWholePeriodsAndAveragesToItsFrequency) {
    GeneratorHarness h;
    auto tone = std::make_shared<ZeroCrossing::Audio>(
        ZeroCrossing::Parameters{.in = TestSource::sine({.frequency = 440.0, .amplitude = 0.5})});
    std::vector<double> out = renderBlocks(h, tone, 94);
    // 94 blocks are 48128 samples; the cut leaves exactly one second.
    out.resize(48000);
    // The first accepted crossing is the first upward one after sample 0;
    // from the second on, every sample holds a whole period's estimate.
    std::size_t second = 0;
    // A change in the held output marks an accepted crossing. Sample 0 has no predecessor and is
    // skipped.
    for (int accepted = 0; second < out.size() && accepted < 2; ++second)
        if (second > 0 && out[second] != out[second - 1]) ++accepted;
    // The loop steps once more after it counts the second change, so this goes back to the sample
    // where that change happened.
    --second;
    // Two periods of 109.09 samples end near sample 218; a larger index would mean a missed
    // crossing.
    ASSERT_LT(second, 300u);
    double sum = 0.0;
    for (std::size_t n = second; n < out.size(); ++n) {
        // Periods are counted in whole samples, so each estimate is 48000 / 109 = 440.37 Hz or
        // 48000 / 110 = 436.36 Hz. Only their mix over time comes close to 440.
        ASSERT_TRUE(out[n] == rate / 109.0 || out[n] == rate / 110.0) << "sample " << n << ": " << out[n];
        sum += out[n];
    }
    EXPECT_NEAR(sum / static_cast<double>(out.size() - second), 440.0, 0.5);
}

// ---- The rules written out plainly ---------------------------------------------------

/// The Part's per-sample rules, one sample at a time, with no skipping.
struct PlainExtreme {
    bool isMaximum;
    double extreme = 0.0, prevTrig = 0.0;
    bool initialized = false;
    double step(double x, double t) {
        // An edge needs a high trigger after a low one. A NaN is neither: it makes no edge itself,
        // and as both comparisons with it are false, a high sample right after it makes none
        // either.
        const bool edge = t > 0.0 && prevTrig <= 0.0;
        prevTrig = t;
        // The first sample is taken as it is, so the 0.0 the field starts with never takes part.
        // An equal sample replaces a maximum but not a minimum, which shows in the sign of zeros.
        // A NaN enters only here, and then stays until the next edge because no comparison with it
        // holds.
        if (!initialized || edge)
            extreme = x;
        else if (isMaximum ? extreme <= x : x < extreme)
            extreme = x;
        initialized = true;
        return extreme;
    }
};
struct PlainZeroCrossing {
    double prev = 0.0, freq = 0.0;
    std::int64_t count = 0;
    bool initialized = false;
    double step(double x) {
        // Samples since the last accepted crossing, this one included; before any crossing it
        // counts from construction.
        const std::int64_t c = count + 1;
        // The first sample is compared with itself, and no value is both at most 0 and above 0, so
        // it can never cross.
        const double p = initialized ? prev : x;
        // A count below 5 is not accepted, which caps the estimate at 48000 / 5 = 9600 Hz. A
        // previous NaN fails the first test, so the sample after it does not cross.
        if (p <= 0.0 && x > 0.0 && c >= 5) {
            freq = rate / static_cast<double>(c);
            count = 0;
        } else {
            // A crossing that comes too early also ends here, so the count runs on through it and
            // the next accepted estimate covers the longer span.
            count = c;
        }
        prev = x;
        initialized = true;
        return freq;
    }
};

/// Noise with runs of silence, signed zeros, NaNs, a slow swell that sets
/// extremes now and then, and stretches where the signal sits above 0.
std::vector<double> roughSignal(int n, unsigned seed) {
    // The plain rules and the generators are fed the same vector, so the comparison does not
    // depend on the exact numbers the library draws for a seed.
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::vector<double> x;
    for (int i = 0; i < n; ++i) {
        const int phase = i % 1000;
        double v = uniform(random) * (0.2 + 0.8 * phase / 1000.0);
        if (phase > 900) v = std::abs(v) + 0.01;  // no crossing for a while
        // The three overrides apply in order, and later ones win: a zero replaces a NaN, and a
        // silent run replaces both.
        if (i % 173 == 5) v = nan;
        // 61 is odd, so successive hits fall on odd and even indices in turn and give -0.0 and 0.0
        // alternately: -0.0 at 3, 0.0 at 64.
        if (i % 61 == 3) v = (i % 2 == 0) ? 0.0 : -0.0;
        if (i % 389 < 40) v = 0.0;
        x.push_back(v);
    }
    return x;
}
std::vector<double> roughTrigger(int n) {
    return tabulate(n, [](int i) {
        if (i % 331 == 17) return nan;
        // Single high samples every 97 and runs of three every 251 test that a held trigger resets
        // once. The low samples alternate between 0 and -0.5, as both must count as low.
        return i % 97 == 0 || i % 251 < 3 ? 1.0 : (i % 2 == 0 ? 0.0 : -0.5);
    });
}

TEST(StatisticsPlainRuleTest, TheFastLoopsGiveTheBitsOfThePlainRuleOnRoughSignalsAndUnevenPulls) {
    constexpr int total = 6000;
    // The lengths add up to 4450. They must not exceed `total`, because the loop below indexes x
    // and t up to that sum. The 0 checks that an empty pull leaves the state alone.
    const std::vector<int> pulls = {1, 7, 512, 0, 3, 100, 512, 4, 5, 333, 512, 1, 2, 512, 250, 512, 64, 96, 512, 512};
    for (const unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        const std::vector<double> x = roughSignal(total, seed);
        const std::vector<double> t = roughTrigger(total);
        PlainExtreme plainMax{true}, plainMin{false};
        PlainZeroCrossing plainHz;
        std::vector<double> wantMax, wantMin, wantHz;
        int used = 0;
        for (int p : pulls) used += p;
        // The plain rules see one unbroken stream; pull borders exist only on the generators'
        // side.
        for (int i = 0; i < used; ++i) {
            wantMax.push_back(plainMax.step(x[static_cast<std::size_t>(i)], t[static_cast<std::size_t>(i)]));
            wantMin.push_back(plainMin.step(x[static_cast<std::size_t>(i)], t[static_cast<std::size_t>(i)]));
            wantHz.push_back(plainHz.step(x[static_cast<std::size_t>(i)]));
        }
        GeneratorHarness h;
        auto max = extreme<RunningMax::Audio>()(playedOnce(x), playedOnce(t));
        auto min = extreme<RunningMin::Audio>()(playedOnce(x), playedOnce(t));
        auto hz = zeroCrossing()(playedOnce(x), 0.0);
        std::vector<double> gotMax, gotMin, gotHz;
        for (int p : pulls) {
            // One segment serves all three generators, so each is computed once per pull length.
            h.beginSegment({.length = p});
            for (auto [g, got] : {std::pair{max, &gotMax}, std::pair{min, &gotMin}, std::pair{hz, &gotHz}}) {
                const BlockResult r = g->calculatedSamples(h.graph(), p);
                // An empty pull has no samples to copy, so its result's channel is not touched.
                if (p > 0) got->insert(got->end(), r.channel(0), r.channel(0) + p);
            }
        }
        {
            SCOPED_TRACE("RunningMax");
            expectSameBits(gotMax, wantMax);
        }
        {
            SCOPED_TRACE("RunningMin");
            expectSameBits(gotMin, wantMin);
        }
        {
            SCOPED_TRACE("ZeroCrossing");
            expectSameBits(gotHz, wantHz);
        }
    }
}

// ---- Every class -------------------------------------------------------------------

TEST(StatisticsMulAddTest, TheStageFollowsTheRuleInEveryClass) {
    // mul 2, add 1 on each class, against the same class without them.
    using Maker = std::function<std::shared_ptr<Generator>(ValidGeneratorInput mul, ValidGeneratorInput add)>;
    // Makes a new source on each call. The plain and the staged generator must not share one, or
    // they would take samples from each other.
    const auto in = [] { return playedOnce({0.5, -0.25, 0.75, -1, 1, 0.25, -0.5, 1}); };
    const auto trigger = [] { return playedOnce({0, 0, 0, 1, 0, 0, 0, 0}); };
    const std::vector<Maker> makers = {
        [&](auto m, auto a) { return std::make_shared<RunningMax::Audio>(RunningMax::Parameters{in(), trigger(), m, a}); },
        [&](auto m, auto a) { return std::make_shared<RunningMax::Control>(RunningMax::Parameters{in(), trigger(), m, a}); },
        [&](auto m, auto a) { return std::make_shared<RunningMin::Audio>(RunningMin::Parameters{in(), trigger(), m, a}); },
        [&](auto m, auto a) { return std::make_shared<RunningMin::Control>(RunningMin::Parameters{in(), trigger(), m, a}); },
        [&](auto m, auto a) { return std::make_shared<Slope::Audio>(Slope::Parameters{in(), m, a}); },
        [&](auto m, auto a) { return std::make_shared<Slope::Control>(Slope::Parameters{in(), m, a}); },
        [&](auto m, auto a) { return std::make_shared<ZeroCrossing::Audio>(ZeroCrossing::Parameters{in(), m, a}); },
        [&](auto m, auto a) { return std::make_shared<ZeroCrossing::Control>(ZeroCrossing::Parameters{in(), m, a}); },
    };
    for (std::size_t k = 0; k < makers.size(); ++k) {
        SCOPED_TRACE(testing::Message() << "class " << k);
        // Separate harnesses let both generators run through the same sequence of segments
        // independently.
        GeneratorHarness plainHarness;
        GeneratorHarness stagedHarness;
        const auto plain = makers[k](1.0, 0.0);
        const auto staged = makers[k](2.0, 1.0);
        // The 3 and 5 samples use up the 8-sample input, and the trigger falls on the second
        // pull's first sample. The crossing at sample 4 has count 5, so the second pull of the
        // zero-crossing classes has 9600 Hz to scale and not only zeros.
        for (int pull : {3, 5}) {
            std::vector<double> want;
            // Doubling is exact in binary, so only the addition rounds and the results can be
            // compared exactly, even if the stage fuses both steps.
            for (double v : pullOnce(plainHarness, plain, pull)) want.push_back(v * 2.0 + 1.0);
            EXPECT_EQ(pullOnce(stagedHarness, staged, pull), want);
        }
    }
}

std::shared_ptr<TestSource> roughSource(unsigned seed) {
    // Four blocks of 512 samples.
    const std::vector<double> x = roughSignal(4 * 512, seed);
    return playedOnce(x);
}

// Returns makers and not generators, because comparing whole with split pulls needs two fresh
// copies of each class. The seeds differ, so each class gets a signal of its own.
std::vector<std::function<std::shared_ptr<Generator>()>> audioClasses() {
    return {
        [] { return extreme<RunningMax::Audio>()(roughSource(4), playedOnce(roughTrigger(4 * 512))); },
        [] { return extreme<RunningMin::Audio>()(roughSource(5), playedOnce(roughTrigger(4 * 512))); },
        [] { return slope()(roughSource(6), 0.0); },
        [] { return zeroCrossing()(roughSource(7), 0.0); },
    };
}

TEST(StatisticsAudioClassesTest, PulledWholeOrSplitGiveTheSameBits) {
    for (const auto& make : audioClasses()) expectSameBitsWholeOrSplit(make);
}

TEST(StatisticsAudioClassesTest, PullsAllocateNothing) {
    std::vector<std::shared_ptr<Generator>> generators;
    for (const auto& make : audioClasses()) generators.push_back(make());
    auto gone = TestSource::constant(1.0);
    // A source that delivers no channel sends the generators down the path for missing input,
    // which has to do without allocating as well. It serves once as the trigger and once as the
    // input of an extreme.
    gone->returns = TestSource::Returns::noChannel;
    generators.push_back(extreme<RunningMax::Control>()(roughSource(8), gone));
    generators.push_back(extreme<RunningMin::Control>()(gone, roughSource(9)));
    generators.push_back(std::make_shared<Slope::Control>(Slope::Parameters{.in = roughSource(10)}));
    generators.push_back(std::make_shared<Slope::Control>(Slope::Parameters{.in = gone}));
    generators.push_back(std::make_shared<ZeroCrossing::Control>(ZeroCrossing::Parameters{.in = gone}));
    // The list is filled beforehand, so that building sources and generators does not count as
    // allocation by the pulls.
    expectPullsAllocateNothing(generators);
}

}  // namespace
}  // namespace fuzzmoor::test
