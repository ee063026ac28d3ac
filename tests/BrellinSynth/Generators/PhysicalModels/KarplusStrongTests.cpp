/*
 * Plucks strings of two kinds, one refilled on a trigger's rising edge and one written while a
 * gate is high, and checks what they render. The first tests choose whole delays, feedback 0.5 or
 * 1 and coefficient 0, so the expected samples can be worked out by hand. Later ones run
 * RuleString, a plain one-sample-at-a-time model, beside the real generators and compare output
 * bits and line contents. Inputs are TestSource objects whose values depend on the sample index in
 * the whole run, which lets a test pull in blocks of different lengths and still know each input
 * value. The last tests cover split pulls, allocation and construction limits.
 */
#include "BrellinSynth/Generators/PhysicalModels/GatedKarplusStrong.h"
#include "BrellinSynth/Generators/PhysicalModels/KarplusStrong.h"

#include "tests/support/AllocationGuard.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The trigger is held at 1, which counts as one rise at the first sample, so the string sounds
// without further input.
FUZZMOOR_CONFORMANCE_ROW(KarplusStrongAudio) {
    ConformanceRow row;
    row.name = "KarplusStrong.Audio";
    row.make = [](GeneratorHarness&) {
        return std::make_shared<KarplusStrong::Audio>(KarplusStrong::Parameters{
            .exciter = TestSource::line({0.5}, -0.001), .trigger = 1.0, .freq = 440.0, .feedback = 0.99, .coef = 0.5});
    };
    row.rateClass = RateClass::audio;
    return row;
}
// A gate held at 1 keeps writing the exciter into the line, so the output is the filtered, delayed
// exciter throughout and no free ringing phase occurs.
FUZZMOOR_CONFORMANCE_ROW(GatedKarplusStrongAudio) {
    ConformanceRow row;
    row.name = "GatedKarplusStrong.Audio";
    row.make = [](GeneratorHarness&) {
        return std::make_shared<GatedKarplusStrong::Audio>(GatedKarplusStrong::Parameters{
            .exciter = TestSource::line({0.5}, -0.001), .gate = 1.0, .freq = 440.0, .feedback = 0.99, .coef = 0.5});
    };
    row.rateClass = RateClass::audio;
    return row;
}

/// Runs `g` for `samples` samples in blocks of 512 (the last one shorter).
std::vector<double> render(GeneratorHarness& h, const std::shared_ptr<Generator>& g, int samples) {
    std::vector<double> out;
    while (static_cast<int>(out.size()) < samples) {
        // The last block takes what is left: 2400 samples are pulled as four blocks of 512 and one
        // of 352.
        const int n = std::min(512, samples - static_cast<int>(out.size()));
        // The block is copied into its own vector because the result of pull is a temporary that
        // ends with this statement.
        const std::vector<double> block = h.pull(g, GeneratorHarness::Segment{.length = n}).channel(0);
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

/// A source holding `values` in its first samples and `rest` after them, over the whole run.
std::shared_ptr<TestSource> sequence(std::vector<double> values, double rest = 0.0) {
    // The lambda keeps its own copy of the values, so the source may outlive the caller's vector.
    auto s = std::make_shared<TestSource>(1, [values, rest](int, std::int64_t i) {
        return i < static_cast<std::int64_t>(values.size()) ? values[static_cast<std::size_t>(i)] : rest;
    });
    // With running set, i counts across pulls; the values would otherwise not line up with a
    // render made of several blocks.
    s->running = true;
    return s;
}

/// 1, 2, 3, ... over the whole run: what an unfiltered loop reads tells its delay.
std::shared_ptr<TestSource> countingExciter() {
    auto s = TestSource::line({1.0}, 1.0);
    s->running = true;
    return s;
}

// ---- Line and delay ----------------------------------------------------------

TEST(KarplusStrongTest, LineLengthAndDelayClamps) {
    // The line length is sample rate times longest delay, 48000 * 0.05 = 2400 slots, and the
    // longest delay that can be read is one less, 2399.
    auto string = std::make_shared<KarplusStrong::Audio>(KarplusStrong::Parameters{
        .exciter = 0.0, .trigger = 0.0, .freq = 440.0, .feedback = 1.0, .coef = 0.0, .sampleRate = 48000.0, .maxDelay = 0.05});
    EXPECT_EQ(string->lineLength(), 2400);
    EXPECT_EQ(string->line().size(), 2400u);
    struct Case {
        double freq;
        double delay;
    };
    // 20 Hz would need 2400 samples and is cut to 2399. Zero of either sign and NaN give the
    // longest delay, although dividing by -0.0 would give minus infinity and so the shortest.
    // Negative frequencies and those whose period is under one sample give 1.
    for (const Case c : {Case{20.0, 2399.0}, Case{440.0, 48000.0 / 440.0}, Case{0.0, 2399.0}, Case{nan, 2399.0},
                         Case{-440.0, 1.0}, Case{-0.0, 2399.0}, Case{1e9, 1.0}, Case{48000.0, 1.0}}) {
        SCOPED_TRACE(testing::Message() << "freq " << c.freq);
        EXPECT_EQ(string->delayFor(c.freq), c.delay);
    }
    // A written-out number, so that the table's own division is not the sole evidence for the
    // value.
    EXPECT_NEAR(string->delayFor(440.0), 109.0909090909, 1e-9);

    auto gated = std::make_shared<GatedKarplusStrong::Audio>(GatedKarplusStrong::Parameters{
        .exciter = 0.0, .gate = 0.0, .freq = 440.0, .feedback = 1.0, .coef = 0.0, .sampleRate = 44100.0, .maxDelay = 0.08});
    EXPECT_EQ(gated->lineLength(), 3528);
}

// With coefficient 0 and feedback 1 the output is the exciter delayed by D,
// linearly interpolated: on the counting exciter, sample i reads i + 1 - D.
TEST(KarplusStrongTest, UnfilteredLoopReadsTheExciterDelayedByD) {
    struct Case {
        double freq;
        double delay;
    };
    for (const Case c : {Case{440.0, 48000.0 / 440.0}, Case{20.0, 2399.0}, Case{0.0, 2399.0}, Case{-0.0, 2399.0},
                         Case{nan, 2399.0}, Case{-5.0, 1.0}, Case{3000.0, 16.0}}) {
        SCOPED_TRACE(testing::Message() << "freq " << c.freq);
        GeneratorHarness h;
        // The held trigger rises once and starts a refill of the whole line. The line has 2400
        // slots here, so the refill spans the 2400 rendered samples and no recirculated output is
        // mixed in.
        auto string = std::make_shared<KarplusStrong::Audio>(KarplusStrong::Parameters{
            .exciter = countingExciter(), .trigger = 1.0, .freq = c.freq, .feedback = 1.0, .coef = 0.0});
        const std::vector<double> out = render(h, string, 2400);
        // At 440 Hz the delay is 109.0909, so the taps lie 109 and 110 samples back. Sample 110 is
        // the first to find both written: 0.9091 * 2 + 0.0909 * 1 = 1.9091, which is 110 + 1 -
        // 109.0909. Sample 109 reads one written and one empty slot and is left out of both loops.
        const int first = static_cast<int>(c.delay) + 1;  // both taps written by then
        for (int i = first; i < 2400; ++i) ASSERT_NEAR(out[i], i + 1 - c.delay, 1e-9) << "sample " << i;
        for (int i = 0; i < static_cast<int>(c.delay); ++i) ASSERT_EQ(out[i], 0.0) << "sample " << i;
    }
}

TEST(KarplusStrongTest, GeneratorFrequencyIsReadSampleBySample) {
    // 4800 Hz (D = 10) for the first 300 samples, then 2400 Hz (D = 20).
    GeneratorHarness h;
    auto freq = sequence(std::vector<double>(300, 4800.0), 2400.0);
    auto string = std::make_shared<KarplusStrong::Audio>(KarplusStrong::Parameters{
        .exciter = countingExciter(), .trigger = 1.0, .freq = freq, .feedback = 1.0, .coef = 0.0});
    const std::vector<double> out = render(h, string, 512);
    // Both delays are whole numbers, so one tap has all the weight and the comparison can be
    // exact. The change falls inside the first block of 512, which shows that the frequency is not
    // held for a block.
    EXPECT_EQ(out[299], 300.0 - 10.0);
    EXPECT_EQ(out[300], 301.0 - 20.0);
}

// ---- Trigger and refill --------------------------------------------------------

// A line of 8 samples and a delay of 1 with feedback 0.5: the output is half
// of what was written one sample before, so a refilled sample i shows as
// out[i + 1] == (100 + i) / 2 and a recirculated one as half of that output.
struct TriggerCase {
    const char* name;
    // Sample values from the start of the run; sequence() continues them with zeros.
    std::vector<double> trigger;
    std::vector<int> refilled;  // samples written from the exciter
};

class KarplusStrongTriggerTest : public testing::TestWithParam<TriggerCase> {};

TEST_P(KarplusStrongTriggerTest, RefillsFollowRisingEdges) {
    const TriggerCase& c = GetParam();
    GeneratorHarness h;
    // Starting at 100 keeps exciter values apart from recirculated ones: the largest value written
    // in 64 samples is 163, so no output exceeds 81.5 and none that is fed back can pass for a
    // fresh exciter sample.
    auto exciter = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return 100.0 + static_cast<double>(i); });
    exciter->running = true;
    // The negative frequency is clamped to a delay of 1, and a sample rate of 8 with a longest
    // delay of 1 second gives the line of 8.
    auto string = std::make_shared<KarplusStrong::Audio>(KarplusStrong::Parameters{
        .exciter = exciter, .trigger = sequence(c.trigger), .freq = -1.0, .feedback = 0.5, .coef = 0.0,
        .sampleRate = 8.0, .maxDelay = 1.0});
    ASSERT_EQ(string->lineLength(), 8);
    const std::vector<double> out = render(h, string, 64);
    std::vector<int> refilled;
    // Sample 5, if refilled, holds 105 and shows as 52.5 at sample 6. Halving is exact in binary,
    // so equality is enough. The loop stops one short because the write at sample 63 would show
    // only at sample 64.
    for (int i = 0; i + 1 < 64; ++i)
        if (out[i + 1] == 0.5 * (100.0 + i)) refilled.push_back(i);
    EXPECT_EQ(refilled, c.refilled);
}

// The end is excluded: range(1, 9) is the eight samples 1 to 8, one refill of the line.
std::vector<int> range(int from, int to) {
    std::vector<int> r;
    for (int i = from; i < to; ++i) r.push_back(i);
    return r;
}
std::vector<int> join(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// In riseHoldFallRise the rise at 1 starts a count of 8, of which 5 are left when the rise at 4
// sets it to 8 again, so writing ends after sample 11. In nanIsNoEdge the step from NaN to 1 at
// samples 1 and 3 does not count, and only the step from 0 to 1 at sample 5 does.
INSTANTIATE_TEST_SUITE_P(
    Edges, KarplusStrongTriggerTest,
    testing::Values(
        TriggerCase{"none", {0.0}, {}},
        // Rises at 1 and 4; the second restarts the count during the first refill.
        TriggerCase{"riseHoldFallRise", {0.0, 1.0, 1.0, 0.0, 1.0}, range(1, 12)},
        // The same rises far apart: two whole refills of L samples each.
        TriggerCase{"twoApart", [] {
                        std::vector<double> t{0.0, 1.0, 1.0, 0.0};
                        // Padding to 20 entries puts the second rise at index 20, well after the
                        // first refill has ended at sample 8.
                        t.resize(20, 0.0);
                        t.push_back(1.0);
                        return t;
                    }(),
                    join(range(1, 9), range(20, 28))},
        // High from the first sample is a rise; a held trigger fires once.
        TriggerCase{"highFromStart", {1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0}, range(0, 8)},
        // NaN on either side of a change is no rise.
        TriggerCase{"nanIsNoEdge", {nan, 1.0, nan, 1.0, 0.0, 1.0}, range(5, 13)},
        TriggerCase{"negativeToPositive", {-1.0, 0.5}, range(1, 9)}),
    [](const testing::TestParamInfo<TriggerCase>& info) { return std::string(info.param.name); });

// ---- Loop filter ---------------------------------------------------------------

// The coefficient steps from 0.3 to `coef` at sample 100, after a refill of
// the counting exciter has filled a 120-sample line; delay 7, feedback 1.
std::vector<double> afterCoefficientStep(double coef) {
    GeneratorHarness h;
    // The trigger is high for sample 0 alone, so the exciter is written during samples 0 to 119
    // and the loop feeds itself from 120 on. The coefficient therefore changes while the refill is
    // still going on.
    auto string = std::make_shared<KarplusStrong::Audio>(KarplusStrong::Parameters{
        .exciter = countingExciter(), .trigger = sequence({1.0}), .freq = 48000.0 / 7.0, .feedback = 1.0,
        .coef = sequence(std::vector<double>(100, 0.3), coef), .sampleRate = 48000.0, .maxDelay = 0.0025});
    return render(h, string, 1024);
}

TEST(KarplusStrongTest, CoefficientZeroOneAndMinusOne) {
    const std::vector<double> unfiltered = afterCoefficientStep(0.0);
    // At coefficient 0 the previous filter output has no weight, so sample 100 already reads the
    // plain delayed exciter, with nothing left over from the 100 samples filtered at 0.3.
    for (int i = 100; i < 120; ++i) ASSERT_NEAR(unfiltered[i], i + 1 - 7.0, 1e-9) << "sample " << i;

    const std::vector<double> frozen = afterCoefficientStep(1.0);
    // At coefficient 1 the delayed sample has weight 1 - |1| = 0 and the filter repeats its own
    // last output. Feedback is 1, so the value is held exactly.
    for (int i = 100; i < 1024; ++i) ASSERT_EQ(frozen[i], frozen[99]) << "sample " << i;
    // A silent string would also be constant; this rules that out.
    EXPECT_NE(frozen[99], 0.0);

    const std::vector<double> alternating = afterCoefficientStep(-1.0);
    // At -1 the delayed sample again has no weight, and each output is the last one with its sign
    // turned.
    for (int i = 100; i < 1024; ++i) ASSERT_EQ(alternating[i], -alternating[i - 1]) << "sample " << i;
    EXPECT_NE(alternating[99], 0.0);
}

TEST(KarplusStrongTest, CoefficientOutsideTheRangeIsClampedAndNanActsAsZero) {
    struct Case {
        double coef;
        double actsAs;
    };
    // Infinity goes through the same clamp as 1.5, whereas NaN has no order and needs its own
    // rule, so it is compared with coefficient 0.
    for (const Case c : {Case{1.5, 1.0}, Case{-7.0, -1.0}, Case{nan, 0.0}, Case{std::numeric_limits<double>::infinity(), 1.0}}) {
        SCOPED_TRACE(testing::Message() << "coef " << c.coef);
        const std::vector<double> out = afterCoefficientStep(c.coef);
        EXPECT_EQ(out, afterCoefficientStep(c.actsAs));
        // Equal infinities would satisfy the comparison above, so finiteness is checked
        // separately.
        for (double v : out) ASSERT_TRUE(std::isfinite(v));
    }
}

// ---- Pitch ---------------------------------------------------------------------

/// A noise burst that the same run always repeats: a 64-bit mix of the index.
std::shared_ptr<TestSource> noiseExciter() {
    auto s = std::make_shared<TestSource>(1, [](int, std::int64_t i) {
        std::uint64_t x = static_cast<std::uint64_t>(i) * 0x9E3779B97F4A7C15ull + 0x5E1EC7ED5017C35Aull;
        x ^= x >> 31;
        x *= 0xBF58476D1CE4E5B9ull;
        x ^= x >> 29;
        // The shift leaves 53 bits, which a double holds exactly. Scaling by 2^-52 gives 0 up to
        // but not including 2, and subtracting 1 moves that to the range from -1 up to 1.
        return static_cast<double>(x >> 11) * 0x1p-52 - 1.0;
    });
    s->running = true;
    return s;
}

// The test loop's string: plucked with noise at feedback 0.99 and coefficient
// 0.5 it rings at its pitch. The period is the autocorrelation peak over 60 to
// 160 ms after the pluck; without tuning correction it stays within 1 %.
TEST(KarplusStrongTest, PluckedWithNoiseRingsAtItsPitch) {
    for (const double pitch : {82.41, 110.0, 146.83, 196.0}) {
        SCOPED_TRACE(testing::Message() << pitch << " Hz");
        GeneratorHarness h;
        // The refill takes the whole line, 2400 samples or 50 ms, so the window that starts at 60
        // ms hears only the loop.
        auto string = std::make_shared<KarplusStrong::Audio>(KarplusStrong::Parameters{
            .exciter = noiseExciter(), .trigger = sequence({1.0}), .freq = pitch, .feedback = 0.99, .coef = 0.5,
            .sampleRate = 48000.0, .maxDelay = 0.05});
        const std::vector<double> out = render(h, string, 7680);
        const double period = 48000.0 / pitch;
        const int from = 2880, to = 7680;  // 60 ms ... 160 ms
        int bestLag = 0;
        double best = -std::numeric_limits<double>::infinity();
        // Lags within 20 % of the period leave out the high correlation near lag 0 and the second
        // peak at two periods. At 110 Hz the period is 436.4 samples and the search runs from 349
        // to 523.
        for (int lag = static_cast<int>(0.8 * period); lag <= static_cast<int>(1.2 * period); ++lag) {
            double sum = 0.0;
            for (int i = from; i + lag < to; ++i) sum += out[i] * out[i + lag];
            // A longer lag leaves fewer products in the window, to - from - lag of them. Dividing
            // by that count makes the lags comparable; the bare sum would favour the short ones.
            sum /= to - from - lag;
            if (sum > best) best = sum, bestLag = lag;
        }
        // At low frequencies a coefficient of 0.5 delays the loop by about one sample more, so the
        // peak is expected slightly above the period. At 196 Hz that is 1 in 244.9, or 0.4 %,
        // inside the tolerance.
        EXPECT_NEAR(bestLag, period, 0.01 * period);
        // Silence would give a sum of 0 at every lag and leave the first one as the best, so the
        // peak must also have some height.
        EXPECT_GT(best, 1e-4);
    }
}

// ---- Decay ---------------------------------------------------------------------

TEST(KarplusStrongTest, DecayedValuesAreStoredAsExactZeros) {
    // Delay 1, feedback 0.5: each output is half the one before, until one
    // falls below 1e-30; it is output but stored as 0, so the next is 0.
    GeneratorHarness h;
    // A sample rate of 2 and a longest delay of 1 second make the shortest line allowed, two
    // slots. The refill writes 1.0 into both, so outputs 1 and 2 are both 0.5 and the halving
    // starts after them.
    auto string = std::make_shared<KarplusStrong::Audio>(KarplusStrong::Parameters{
        .exciter = 1.0, .trigger = sequence({1.0}, 0.0), .freq = -1.0, .feedback = 0.5, .coef = 0.0,
        .sampleRate = 2.0, .maxDelay = 1.0});
    const std::vector<double> out = render(h, string, 512);
    int firstTiny = -1;
    // From sample 2 on the output is 2 to the power -(n - 1). The power -99 is about 1.6e-30 and
    // -100 about 7.9e-31, so the first value under the limit comes at sample 101.
    for (int i = 0; i < 512 && firstTiny < 0; ++i)
        if (out[i] != 0.0 && std::fabs(out[i]) < 1e-30) firstTiny = i;
    ASSERT_GT(firstTiny, 0);
    // The tiny value itself still leaves the string unchanged; the limit applies to what is
    // written back.
    EXPECT_EQ(out[firstTiny], 0.5 * out[firstTiny - 1]);
    for (int i = firstTiny + 1; i < 512; ++i) ASSERT_EQ(out[i], 0.0) << "sample " << i;
    for (double v : string->line()) EXPECT_EQ(v, 0.0);
}

TEST(KarplusStrongTest, RingingStringDecaysToAnAllZeroLine) {
    GeneratorHarness h;
    auto exciter = TestSource::sine({.frequency = 997.0});
    // Each pass of about 109 samples loses at least the factor 0.7, and roughly 194 passes bring a
    // level of 1 under 1e-30. That is some 21000 samples after the refill, so the last 1000 of
    // 48000 leave ample room.
    auto string = std::make_shared<KarplusStrong::Audio>(KarplusStrong::Parameters{
        .exciter = exciter, .trigger = sequence({1.0}), .freq = 440.0, .feedback = 0.7, .coef = 0.5});
    const std::vector<double> out = render(h, string, 48000);
    // The filter's own memory must have died out too, since the output depends on it even when the
    // line is all zeros.
    for (int i = 47000; i < 48000; ++i) ASSERT_EQ(out[i], 0.0) << "sample " << i;
    for (double v : string->line()) ASSERT_EQ(v, 0.0);
}

// ---- Gated form ------------------------------------------------------------------

TEST(GatedKarplusStrongTest, WritesTheExciterWhileTheGateIsHighThenRings) {
    // Delay 1, feedback 0.5, gate high for samples 0 ... 9, NaN at 10 (closed).
    GeneratorHarness h;
    auto exciter = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return 100.0 + static_cast<double>(i); });
    exciter->running = true;
    std::vector<double> gate(10, 1.0);
    gate.push_back(nan);
    // After the NaN the gate rests at -1, so closed is tested with a value that is not a number
    // and with a negative one.
    auto string = std::make_shared<GatedKarplusStrong::Audio>(GatedKarplusStrong::Parameters{
        .exciter = exciter, .gate = sequence(gate, -1.0), .freq = -1.0, .feedback = 0.5, .coef = 0.0,
        .sampleRate = 8.0, .maxDelay = 1.0});
    const std::vector<double> out = render(h, string, 64);
    EXPECT_EQ(out[0], 0.0);
    // Output 10 is still half of an exciter sample, the one written at sample 9: 0.5 * 109 = 54.5.
    // From 11 on the string hears itself.
    for (int i = 1; i <= 10; ++i) ASSERT_EQ(out[i], 0.5 * (100.0 + i - 1)) << "sample " << i;
    for (int i = 11; i < 64; ++i) ASSERT_EQ(out[i], 0.5 * out[i - 1]) << "sample " << i;
}

TEST(GatedKarplusStrongTest, OpenGateOutputsTheFilteredDelayedExciterThenDecays) {
    GeneratorHarness h;
    auto gate = sequence(std::vector<double>(4800, 1.0), 0.0);
    // 480 Hz gives a delay of exactly 100 samples, so no interpolation enters and the comparisons
    // below can be exact.
    auto string = std::make_shared<GatedKarplusStrong::Audio>(GatedKarplusStrong::Parameters{
        .exciter = countingExciter(), .gate = gate, .freq = 480.0, .feedback = 0.5, .coef = 0.0});
    const std::vector<double> out = render(h, string, 48000);
    // Open: half the exciter of 100 samples before.
    for (int i = 100; i < 4800; ++i) ASSERT_EQ(out[i], 0.5 * (i + 1 - 100)) << "sample " << i;
    // Closed: each period is half the one before, down to silence.
    for (int i = 4900; i < 5200; ++i) ASSERT_EQ(out[i], 0.5 * out[i - 100]) << "sample " << i;
    // The loudest output is near 2400, and about 111 halvings of 100 samples each take it under
    // 1e-30, long before sample 47000.
    for (int i = 47000; i < 48000; ++i) ASSERT_EQ(out[i], 0.0) << "sample " << i;
}

// ---- Inputs ----------------------------------------------------------------------

TEST(KarplusStrongTest, ShortOrChannelLessExciterReadsZeros) {
    GeneratorHarness h;
    auto exciter = TestSource::constant(0.75);
    // The source delivers just the first 100 samples of a pull; the string has to take the
    // remaining 412 as zeros.
    exciter->returnsAtMost = 100;
    auto string = std::make_shared<GatedKarplusStrong::Audio>(GatedKarplusStrong::Parameters{
        .exciter = exciter, .gate = 1.0, .freq = -1.0, .feedback = 1.0, .coef = 0.0, .mul = 2.0});
    std::vector<double> out = render(h, string, 512);
    // The delay is 1, so output 100 reads exciter sample 99, the last one delivered: 0.75 * 2 =
    // 1.5. Output 101 reads the first missing one.
    EXPECT_EQ(out[100], 1.5);  // mul applies
    EXPECT_EQ(out[101], 0.0);
    exciter->returns = TestSource::Returns::noChannel;
    out = render(h, string, 512);
    // Sample 0 is skipped because it reads the slot written at the end of the previous pull, not
    // anything from this one.
    for (int i = 1; i < 512; ++i) ASSERT_EQ(out[i], 0.0) << "sample " << i;
}

// ---- Against the rule, sample by sample --------------------------------------------

/// An input as a formula of the sample's index in the run, or a constant;
/// `returnsAtMost` makes the constant a source that falls short of each pull.
struct RuleInput {
    double constant = 0.0;
    // When set, it takes precedence over both other fields, in make() as well as in at().
    std::function<double(std::int64_t)> formula;
    int returnsAtMost = 0;

    // Builds the input the generator gets. It has to agree with at(), which tells the model the
    // same value, or the comparison fails for reasons that have nothing to do with the string.
    ValidGeneratorInput make() const {
        if (formula) {
            auto s = std::make_shared<TestSource>(1, [f = formula](int, std::int64_t i) { return f(i); });
            s->running = true;
            return s;
        }
        if (returnsAtMost > 0) {
            auto s = TestSource::constant(constant);
            s->returnsAtMost = returnsAtMost;
            return s;
        }
        return constant;
    }
    /// Sample j of a pull, `i` in the run.
    double at(std::int64_t i, int j) const {
        if (formula) return formula(i);
        // The shortfall counts from the start of each pull, hence j and not i: with a limit of
        // 100, sample 99 of a pull is the constant and sample 100 is zero.
        return returnsAtMost > 0 && j >= returnsAtMost ? 0.0 : constant;
    }
};

RuleInput value(double constant, int returnsAtMost = 0) { return RuleInput{constant, {}, returnsAtMost}; }
RuleInput ofIndex(std::function<double(std::int64_t)> f) { return RuleInput{0.0, std::move(f), 0}; }

struct RuleCase {
    const char* name;
    bool gated;
    double maxDelay;  // seconds at 48 kHz
    RuleInput exciter;
    RuleInput trigger;  // the gate for a gated string
    RuleInput freq;
    RuleInput feedback;
    RuleInput coef;
};

// GoogleTest finds this overload by argument lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

/// The string as its header states it, one sample at a time.
class RuleString {
public:
    // The length is given in samples, taken from the string under test, so the model does not
    // repeat the conversion from seconds.
    RuleString(bool gated, std::int64_t length) : _gated(gated), _line(static_cast<std::size_t>(length), 0.0) {}

    // Takes exciter, trigger or gate, frequency, feedback and coefficient for one sample. It reads
    // the line, filters, applies the feedback, then writes. The arithmetic has to keep its form,
    // because the result is compared bit by bit and an equivalent formula may round differently.
    double step(double e, double t, double fr, double g, double coef) {
        const auto length = static_cast<std::int64_t>(_line.size());
        const double longest = static_cast<double>(length - 1);
        double d = fr == 0.0 ? longest : 48000.0 / fr;
        // The negated comparison also catches NaN, for which d < longest is false. In a line of
        // 50, -5 Hz gives -9600 and is raised to 1, while 10 Hz gives 4800 and is cut to 49.
        d = !(d < longest) ? longest : std::max(d, 1.0);
        const auto n = static_cast<std::int64_t>(d);
        const double f = d - static_cast<double>(n);
        // n is at most length - 1, so adding length once keeps the index from going negative: with
        // 50 slots, _w = 3 and n = 48 it is slot 5. At the longest delay ib is the slot about to
        // be overwritten, but f is 0 there and it has no weight.
        const std::int64_t ia = (_w - n + length) % length;
        const std::int64_t ib = (ia - 1 + length) % length;
        const double delayed = (1.0 - f) * _line[ia] + f * _line[ib];
        // NaN is handled first because std::clamp would hand it through and it would then stay in
        // the filter memory.
        const double c = std::isnan(coef) ? 0.0 : std::clamp(coef, -1.0, 1.0);
        const double y = c * _previous + (1.0 - std::fabs(c)) * delayed;
        const double o = g * y;
        bool excite = t > 0.0;
        if (!_gated) {
            // The previous value must be zero or below; a NaN before the rise fails that test. A
            // rise during a refill sets the full count again instead of adding to it.
            if (t > 0.0 && _previousTrigger <= 0.0) _remaining = length;
            _previousTrigger = t;
            excite = _remaining > 0;
            if (excite) --_remaining;
        }
        // Only fed-back values are flushed to zero; an exciter sample is written as it comes,
        // however small. The write follows the read, so a delay of 1 returns the sample written
        // one step earlier.
        _line[_w] = excite ? e : (std::fabs(o) < 1e-30 ? 0.0 : o);
        // The filter remembers its output before the feedback gain, so the gain acts once per pass
        // through the loop and not on the filter's memory.
        _previous = y;
        _w = (_w + 1) % length;
        return o;
    }
    const std::vector<double>& line() const { return _line; }

private:
    bool _gated;
    std::vector<double> _line;
    std::int64_t _w = 0;
    double _previous = 0.0;
    // Starting at 0 makes a trigger that is high from the first sample count as a rise.
    double _previousTrigger = 0.0;
    // Samples still to be written from the exciter, the current one included; unused by the gated
    // form.
    std::int64_t _remaining = 0;
};

// A cheaper mix than noiseExciter with the same range, from -1 up to but not including 1; index 0
// gives exactly -1.
double hashNoise(std::int64_t i) {
    const auto x = static_cast<std::uint64_t>(i) * 0x9E3779B97F4A7C15ULL;
    return static_cast<double>(x >> 11) * 0x1p-52 - 1.0;
}

class PluckedStringRuleTest : public testing::TestWithParam<RuleCase> {};

TEST_P(PluckedStringRuleTest, OutputAndLineAreTheRuleSampleBySample) {
    const RuleCase& c = GetParam();
    GeneratorHarness h;
    std::shared_ptr<Generator> string;
    // Points into the generator, which string keeps alive after g has gone out of scope in either
    // branch.
    const std::vector<double>* line = nullptr;
    if (c.gated) {
        auto g = std::make_shared<GatedKarplusStrong::Audio>(GatedKarplusStrong::Parameters{
            .exciter = c.exciter.make(), .gate = c.trigger.make(), .freq = c.freq.make(),
            .feedback = c.feedback.make(), .coef = c.coef.make(), .maxDelay = c.maxDelay});
        line = &g->line();
        string = g;
    } else {
        auto g = std::make_shared<KarplusStrong::Audio>(KarplusStrong::Parameters{
            .exciter = c.exciter.make(), .trigger = c.trigger.make(), .freq = c.freq.make(),
            .feedback = c.feedback.make(), .coef = c.coef.make(), .maxDelay = c.maxDelay});
        line = &g->line();
        string = g;
    }
    RuleString rule(c.gated, static_cast<std::int64_t>(line->size()));
    // The eight lengths add up to 1618 and are gone through three times, 4854 samples in all. Very
    // short and odd lengths move the block borders against the line's wrap and against the input
    // changes.
    const int lengths[] = {512, 1, 300, 17, 211, 64, 511, 2};
    std::int64_t i = 0;
    double energy = 0.0;
    for (int n = 0; n < 24; ++n) {
        const int length = lengths[n % std::size(lengths)];
        const std::vector<double> out = h.pull(string, GeneratorHarness::Segment{.length = length}).channel(0);
        // j starts again with each pull and i goes on, since inputs that fall short depend on the
        // first and formulas on the second.
        for (int j = 0; j < length; ++j, ++i) {
            const double o = rule.step(c.exciter.at(i, j), c.trigger.at(i, j), c.freq.at(i, j), c.feedback.at(i, j),
                                       c.coef.at(i, j));
            // Comparing bits also tells 0.0 from -0.0, which == would treat as equal.
            ASSERT_EQ(std::bit_cast<std::uint64_t>(out[j]), std::bit_cast<std::uint64_t>(o)) << "sample " << i;
            energy += o * o;
        }
        // The line is compared after each pull, so a wrong slot is found even before the delay
        // brings it to the output.
        ASSERT_EQ(*line, rule.line()) << "after sample " << i;
    }
    EXPECT_GT(energy, 0.01);  // the string sounds
}

const RuleInput noise = ofIndex(hashNoise);
// One sample high in every 1000, so each pluck falls back before the next and makes a rise of its
// own.
const RuleInput plucks = ofIndex([](std::int64_t i) { return i % 1000 == 0 ? 1.0 : 0.0; });
const RuleInput steppedPitch = ofIndex([](std::int64_t i) {
    const double pitches[] = {82.41, 110.0, 146.83, 196.0};
    return pitches[(i / 1000) % 4];
});
// A line of 50: delays of 1 (a slot read right after it is written), of the
// whole line, fractional ones, one a sample, NaN and negative frequencies.
const RuleInput wrappingPitch = ofIndex([](std::int64_t i) {
    const double pitches[] = {48000.0, 0.0, 1234.5, 2000.0, nan, -5.0, 48000.0 / 48.5};
    const std::int64_t stretch = (i / 37) % 9;
    // Stretches 7 and 8 have to return before the lookup by stretch, as the table has only seven
    // entries. 1000 to 1004 Hz are delays of 48 down to about 47.8 samples, near the end of a line
    // of 50.
    if (stretch == 7) return 1000.0 + static_cast<double>(i % 5);  // a new delay every sample
    if (stretch == 8) return pitches[i % 7];
    return pitches[stretch];
});
// The gain moves between 0.8 and 1.0 and so never makes the loop grow.
const RuleInput movingGain = ofIndex([](std::int64_t i) { return 0.9 + 0.1 * std::sin(0.01 * static_cast<double>(i)); });
// Each value lasts 50 samples. 1.5 and -2.0 test the clamp and NaN the fallback to 0, in the
// middle of a ringing string.
const RuleInput movingCoefficient = ofIndex([](std::int64_t i) {
    const double values[] = {0.5, -0.3, 1.5, -2.0, nan, 0.0};
    return values[(i / 50) % 6];
});

// In TriggerFallsShortOfEachPull the trigger is 1 for the first 100 samples of a pull and 0 after
// them, so a pull following a long one starts with a new rise. After a pull shorter than 100 it
// has not fallen, and the next pull continues the same high stretch.
INSTANTIATE_TEST_SUITE_P(
    Strings, PluckedStringRuleTest,
    testing::Values(
        RuleCase{"TestLoop", false, 0.05, noise, plucks, steppedPitch, value(0.99), value(0.5)},
        RuleCase{"ShortLineWrapsOften", false, 50.0 / 48000.0, noise,
                 ofIndex([](std::int64_t i) { return i % 150 == 3 || i % 700 == 60 ? 1.0 : -0.5; }), wrappingPitch,
                 value(1.0), value(0.0)},
        RuleCase{"MovingGainAndCoefficient", false, 0.01, noise, plucks, wrappingPitch, movingGain, movingCoefficient},
        // As a pedal's knobs reach a string: blocks holding one value, which
        // change now and then, within a pull or between two.
        RuleCase{"GainAndCoefficientAsBlocksOfOneValue", false, 0.05, noise, plucks, steppedPitch,
                 ofIndex([](std::int64_t i) { return i < 3000 ? 0.995 : 0.98; }),
                 ofIndex([](std::int64_t i) { return 0.25 * static_cast<double>((i / 700) % 3); })},
        RuleCase{"TriggerFallsShortOfEachPull", false, 0.01, noise, value(1.0, 100),
                 value(440.0), value(0.995), value(0.25)},
        RuleCase{"ExciterFallsShortOfEachPull", false, 0.01, value(0.5, 100), plucks,
                 steppedPitch, value(0.995), value(0.25)},
        RuleCase{"ScalarTriggerPlucksOnce", false, 0.01, noise, value(1.0), value(440.0),
                 value(0.999), value(-0.25)},
        RuleCase{"GateOpensAndCloses", true, 50.0 / 48000.0, noise,
                 ofIndex([](std::int64_t i) { return (i / 23) % 5 == 0 ? 1.0 : (i % 3 == 0 ? nan : 0.0); }),
                 wrappingPitch, value(0.99), value(0.5)},
        RuleCase{"GatedWithMovingGain", true, 0.01, noise, ofIndex([](std::int64_t i) { return i % 400 < 9 ? 1.0 : 0.0; }),
                 steppedPitch, movingGain, movingCoefficient}),
    [](const testing::TestParamInfo<RuleCase>& info) { return info.param.name; });

// ---- Render contract -------------------------------------------------------------

struct StringClass {
    const char* name;
    // Returns a new string at each call, so that runs which are compared start from the same
    // state.
    std::shared_ptr<Generator> (*make)();
};

std::shared_ptr<TestSource> clicks() {
    auto s = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return i % 700 < 3 ? 1.0 : 0.0; });
    s->running = true;
    return s;
}
// From 200 Hz up to about 302 Hz over the 2048 samples of the split test, so the delay changes at
// each sample.
std::shared_ptr<TestSource> glide() {
    auto s = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return 200.0 + 0.05 * static_cast<double>(i); });
    s->running = true;
    return s;
}

// The lambdas name std::shared_ptr<Generator> outright because a lambda converts only to a
// function pointer with exactly its own return type.
const StringClass stringClasses[] = {
    {"KarplusStrong", [] {
         return std::shared_ptr<Generator>(std::make_shared<KarplusStrong::Audio>(KarplusStrong::Parameters{
             .exciter = TestSource::sine({.frequency = 1234.5}), .trigger = clicks(), .freq = glide(),
             .feedback = 0.99, .coef = 0.5, .mul = 0.25}));
     }},
    {"GatedKarplusStrong", [] {
         return std::shared_ptr<Generator>(std::make_shared<GatedKarplusStrong::Audio>(GatedKarplusStrong::Parameters{
             .exciter = TestSource::sine({.frequency = 1234.5}), .gate = clicks(), .freq = glide(),
             .feedback = 0.99, .coef = 0.5, .mul = 0.25}));
     }},
};

class PluckedStringRenderTest : public testing::TestWithParam<StringClass> {};

TEST_P(PluckedStringRenderTest, PulledWholeOrSplitAt1And300GivesTheSameBits) {
    constexpr int blocks = 4;
    // Each run has its own harness and string; reusing either would carry line contents or the
    // run's position into the second one.
    auto run = [&](const std::vector<GeneratorHarness::Segment>& segments) {
        GeneratorHarness h;
        std::shared_ptr<Generator> g = GetParam().make();
        std::vector<double> out;
        for (int b = 0; b < blocks; ++b)
            for (const GeneratorHarness::Pulled& p : h.pull(g, segments))
                out.insert(out.end(), p.channel(0).begin(), p.channel(0).end());
        return out;
    };
    const std::vector<double> whole = run(GeneratorHarness::splitBlock(512));
    const std::vector<double> split = run(GeneratorHarness::splitBlock(512, {1, 300}));
    ASSERT_EQ(whole.size(), static_cast<std::size_t>(blocks * 512));
    ASSERT_EQ(split.size(), whole.size());
    double energy = 0.0;
    for (std::size_t n = 0; n < whole.size(); ++n) {
        // memcmp compares the bytes, so zeros of opposite sign count as a difference.
        ASSERT_EQ(std::memcmp(&whole[n], &split[n], sizeof(double)), 0) << "sample " << n;
        energy += whole[n] * whole[n];
    }
    EXPECT_GT(energy, 0.01);  // the string sounds
}

TEST_P(PluckedStringRenderTest, ComputeAllocatesNothing) {
    GeneratorHarness h;
    std::shared_ptr<Generator> g = GetParam().make();
    for (int block = 0; block < 3; ++block) {
        // The segment is started before the guard exists, so whatever the harness does to prepare
        // it is not counted. The first block is guarded too, which means the string must have its
        // memory from construction on.
        const SynthGraph& graph = h.beginSegment({.busOffset = 0, .length = 512});
        AllocationGuard guard;
        g->calculatedSamples(graph, 512);
    }
}

INSTANTIATE_TEST_SUITE_P(Strings, PluckedStringRenderTest, testing::ValuesIn(stringClasses),
                         [](const testing::TestParamInfo<StringClass>& info) { return std::string(info.param.name); });

// ---- Construction ----------------------------------------------------------------

TEST(KarplusStrongDeathTest, LineShorterThanTwoSamplesStopsTheProgram) {
    // EXPECT_DEATH runs the statement in a child process and looks for the text in its error
    // output, so the test itself goes on after each stop.
    auto make = [](double sampleRate, double maxDelay) {
        KarplusStrong::Audio string(KarplusStrong::Parameters{
            .exciter = 0.0, .trigger = 0.0, .freq = 440.0, .feedback = 1.0, .coef = 0.0,
            .sampleRate = sampleRate, .maxDelay = maxDelay});
    };
    // 1/48000 of a second is a line of one sample, which has no room for the shortest delay of 1
    // and a separate slot to write.
    EXPECT_DEATH(make(48000.0, 1.0 / 48000.0), "shorter than 2 samples");
    EXPECT_DEATH(make(48000.0, 0.0), "shorter than 2 samples");
    EXPECT_DEATH(make(48000.0, -0.05), "shorter than 2 samples");
    EXPECT_DEATH(make(48000.0, nan), "not a finite number");
    EXPECT_DEATH(make(48000.0, std::numeric_limits<double>::infinity()), "not a finite number");
    EXPECT_DEATH(make(48000.0, 1e12), "too long");
    EXPECT_DEATH(GatedKarplusStrong::Audio(GatedKarplusStrong::Parameters{
                     .exciter = 0.0, .gate = 0.0, .freq = 440.0, .feedback = 1.0, .coef = 0.0,
                     .sampleRate = 1.0, .maxDelay = 1.0}),
                 "shorter than 2 samples");
    // Two samples is enough.
    make(2.0, 1.0);
}

}  // namespace
}  // namespace fuzzmoor::test
