/*
 * Checks an oscillator that puts out single-sample impulses at audio rate and block-long ramps
 * towards 1 or 0 at control rate. Tests build a generator from a parameter struct, pull blocks
 * through a harness and compare the samples exactly, with lists of impulse positions or with a
 * phase summed in the test itself. Generators carry their phase from one pull to the next, so the
 * order and length of pulls are part of what a test states. Later tests count frequency reads,
 * compare whole with split blocks bit by bit, and pull under an allocation guard.
 */
#include "BrellinSynth/Generators/Oscillators/Impulse.h"
#include "BrellinSynth/Generators/Oscillators/OscSin.h"

#include "tests/support/AllocationGuard.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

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
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double rate = 48000.0;
constexpr double quarterRate = rate / 4.0;

FUZZMOOR_CONFORMANCE_ROW(ImpulseAudio) {
    ConformanceRow row;
    row.name = "Impulse.Audio";
    row.make = [](GeneratorHarness&) {
        return std::make_shared<Impulse::Audio>(Impulse::Parameters{.freq = 1000.0, .phase = 0.0, .mul = 0.5, .add = 0.25});
    };
    row.rateClass = RateClass::audio;
    return row;
}
FUZZMOOR_CONFORMANCE_ROW(ImpulseControl) {
    ConformanceRow row;
    row.name = "Impulse.Control";
    row.make = [](GeneratorHarness&) {
        return std::make_shared<Impulse::Control>(Impulse::Parameters{.freq = 30.0, .phase = 0.0, .mul = 0.5, .add = 0.25});
    };
    row.rateClass = RateClass::blockRateControl;
    return row;
}

// Renders one segment and returns channel 0. Calling it again with the same generator continues
// from the phase the last call left, which the multi-block tests rely on.
std::vector<double> pullOnce(GeneratorHarness& h, const std::shared_ptr<Generator>& g, int count = 512) {
    return h.pull(g, GeneratorHarness::Segment{.length = count}).channel(0);
}

/// The samples at which `out` holds an impulse; every other sample must be 0.
std::vector<int> impulsesOf(const std::vector<double>& out) {
    std::vector<int> at;
    for (int j = 0; j < static_cast<int>(out.size()); ++j) {
        // The match is exact, so this suits generators with the default stage; mul 0.5 would fail
        // on its impulses. EXPECT is used because a fatal ASSERT can't stand in a function that
        // returns a value.
        if (out[j] == 1.0) at.push_back(j);
        else EXPECT_EQ(out[j], 0.0) << "sample " << j;
    }
    return at;
}

// ---- Impulse.Audio -------------------------------------------------------------

struct AudioCase {
    const char* name;
    double freq;
    // In cycles. The running phase starts at 1 - phase, so 0 fires on sample 0, 0.5 waits half a
    // cycle and -1 starts at 2, a whole cycle in excess.
    double phase;
    std::vector<int> impulses;  // within the first 16 samples
};

void PrintTo(const AudioCase& c, std::ostream* os) { *os << c.name; }

class ImpulseAudioCaseTest : public testing::TestWithParam<AudioCase> {};

TEST_P(ImpulseAudioCaseTest, ImpulsesFallWhereThePhaseReachesOne) {
    const AudioCase& c = GetParam();
    GeneratorHarness h;
    auto impulse = std::make_shared<Impulse::Audio>(Impulse::Parameters{.freq = c.freq, .phase = c.phase});
    EXPECT_EQ(impulsesOf(pullOnce(h, impulse, 16)), c.impulses);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ImpulseAudioCaseTest,
    testing::Values(AudioCase{"QuarterRate", quarterRate, 0.0, {0, 4, 8, 12}},
                    AudioCase{"HalfCycleLate", quarterRate, 0.5, {2, 6, 10, 14}},
                    AudioCase{"ZeroFrequencyAfterTheFirst", 0.0, 0.0, {0}},
                    AudioCase{"NegativeFrequencyAfterTheFirst", -quarterRate, 0.0, {0}},
                    AudioCase{"NeverWithAPositiveStartAndNoFrequency", 0.0, 0.25, {}},
                    AudioCase{"AtTheSampleRateEverySample", rate, 0.5,
                              {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
                    AudioCase{"StartMinusOneUsesUpItsExcess", quarterRate, -1.0, {0, 1, 4, 8, 12}},
                    AudioCase{"StartMinusOneWithoutFrequency", 0.0, -1.0, {0, 1}},
                    AudioCase{"InfiniteFrequencyAddsNothing", inf, 0.0, {0}},
                    AudioCase{"NanFrequencyAddsNothing", nan, 0.0, {0}}),
    [](const testing::TestParamInfo<AudioCase>& info) { return info.param.name; });

TEST(ImpulseAudioTest, FrequencyThatDoesNotDivideTheRateAlternatesTheSpacing) {
    // 3/8 cycle per sample: impulse n falls on the first sample j with 3j/8 >= n.
    GeneratorHarness h;
    auto impulse = std::make_shared<Impulse::Audio>(Impulse::Parameters{.freq = rate * 0.375});
    const std::vector<int> at = impulsesOf(pullOnce(h, impulse));
    ASSERT_EQ(at.size(), 192u);
    // In integers (8n + 2) / 3 is 8n/3 rounded up: n = 1, 2, 3 give 3, 6, 8, hence the gaps of 3
    // and 2 checked below. A pull of 512 samples holds 512 * 3 / 8 = 192 impulses.
    for (std::size_t n = 0; n < at.size(); ++n) ASSERT_EQ(at[n], (8 * static_cast<int>(n) + 2) / 3) << "impulse " << n;
    EXPECT_EQ(at[1] - at[0], 3);
    EXPECT_EQ(at[3] - at[2], 2);
}

TEST(ImpulseAudioTest, ThreeHertzSummedInDoublesFiresOneSampleLateAfterTheFirst) {
    // 3/48000 summed 16000 times falls just short of 1: the test loop's clicks
    // land at 16001, 32001, ... and keep that offset.
    GeneratorHarness h;
    auto click = std::make_shared<Impulse::Audio>(Impulse::Parameters{.freq = 3.0});
    std::vector<double> out;
    // 96000 / 512 truncates to 187, so the extra block is needed; 188 blocks give 96256 samples
    // and the surplus is cut off below.
    for (int block = 0; block < 96000 / 512 + 1; ++block) {
        const std::vector<double> b = pullOnce(h, click);
        out.insert(out.end(), b.begin(), b.end());
    }
    out.resize(96000);
    // At 16001 the phase is about one increment past 1. That remainder carries over, so the later
    // gaps are 16000, not 16001.
    EXPECT_EQ(impulsesOf(out), (std::vector<int>{0, 16001, 32001, 48001, 64001, 80001}));
}

// The phase of a constant frequency must be the increment added sample by
// sample, rounded each time, whatever shortcut the compute takes between
// impulses: same impulses, same phase bits after every pull.
struct SumCase {
    const char* name;
    double increment;  // cycles per sample
    double phase;
    int samples;
};

void PrintTo(const SumCase& c, std::ostream* os) { *os << c.name; }

class ImpulseAudioSumTest : public testing::TestWithParam<SumCase> {};

// Runs the plain sum beside the generator in the order test, subtract, add. The phase compared
// after a pull therefore already includes the increment of its last sample.
TEST_P(ImpulseAudioSumTest, PhaseIsTheIncrementAddedSampleBySample) {
    const SumCase& c = GetParam();
    GeneratorHarness h;
    auto impulse = std::make_shared<Impulse::Audio>(Impulse::Parameters{.freq = c.increment * rate, .phase = c.phase});
    // The generator is given a frequency and the reference an increment. If the round trip through
    // the rate lost a bit, the two sums would differ from the start.
    ASSERT_EQ(c.increment * rate / rate, c.increment) << "the frequency must carry the increment exactly";
    double p = 1.0 - c.phase;
    // Uneven lengths put block borders at varying places between impulses. The last pull is
    // checked in full and may pass c.samples: the 1000-sample case ends at 512 + 1 + 300 + 17 +
    // 211 = 1041.
    const int lengths[] = {512, 1, 300, 17, 211, 64};
    int done = 0;
    for (int n = 0; done < c.samples; ++n) {
        const int length = lengths[n % std::size(lengths)];
        const std::vector<double> out = pullOnce(h, impulse, length);
        for (int j = 0; j < length; ++j) {
            const bool due = p >= 1.0;
            if (due) p -= 1.0;
            p += c.increment;
            ASSERT_EQ(out[j], due ? 1.0 : 0.0) << "sample " << done + j;
        }
        // Comparing bit patterns also tells 0.0 from -0.0, which == on doubles would let through.
        ASSERT_EQ(std::bit_cast<std::uint64_t>(impulse->phase()), std::bit_cast<std::uint64_t>(p))
            << "after sample " << done + length;
        done += length;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ImpulseAudioSumTest,
    testing::Values(SumCase{"TestLoopClick", 3.0 / rate, 0.0, 40000},
                    SumCase{"AudioRate", 441.0 / rate, 0.3, 6000},
                    SumCase{"JustBelowTheRate", 0.9999999, 0.0, 3000},
                    SumCase{"NegativeStartPhase", 5000.0 / rate, 2.5, 6000},
                    // Halfway between grid points of [0.5, 1): each rounding
                    // goes to the even neighbour, which depends on the phase.
                    SumCase{"HalfwayOnTheTopBinade", 0x1.8p-53, 0.25, 3000},
                    SumCase{"HalfwayBelowTheTopBinade", 0x1p-40 + 0x1p-54, 0.25, 3000},
                    SumCase{"HalfAGridStep", 0x1p-54, 0.25, 3000},
                    // Less than half a grid step: the phase never moves.
                    SumCase{"BelowHalfAGridStep", 0x1p-56, 0.25, 3000},
                    SumCase{"TinyAfterTheFirstImpulse", 0x1p-50, 0.0, 3000},
                    SumCase{"Zero", 0.0, 0.5, 1000},
                    SumCase{"Negative", -441.0 / rate, -0.5, 3000}),
    [](const testing::TestParamInfo<SumCase>& info) { return info.param.name; });

TEST(ImpulseAudioTest, AboveTheSampleRateThePhaseKeepsGrowing) {
    GeneratorHarness h;
    // The increment is 2 and an impulse takes off 1, so the phase gains one per sample: 1, 2, 3
    // and so on. It never drops below 1, so the output stays at 0.5 + 0.25.
    auto impulse = std::make_shared<Impulse::Audio>(Impulse::Parameters{.freq = 2.0 * rate, .mul = 0.5, .add = 0.25});
    for (double v : pullOnce(h, impulse)) ASSERT_EQ(v, 0.75);
    EXPECT_EQ(impulse->phase(), 1.0 + 512.0);  // debt of one cycle per sample
}

TEST(ImpulseAudioTest, GeneratorFrequencyIsReadPerSampleAndZeroWhereItIsMissing) {
    GeneratorHarness h;
    auto full = TestSource::constant(rate);
    // Samples 0 to 2 get the full rate, fire and add a cycle. Sample 3 still fires on the cycle
    // added by sample 2 but adds nothing, so the impulses end there.
    full->returnsAtMost = 3;
    auto impulse = std::make_shared<Impulse::Audio>(Impulse::Parameters{.freq = full});
    EXPECT_EQ(impulsesOf(pullOnce(h, impulse, 16)), (std::vector<int>{0, 1, 2, 3}));

    auto none = TestSource::constant(rate);
    none->returns = TestSource::Returns::noChannel;
    auto silent = std::make_shared<Impulse::Audio>(Impulse::Parameters{.freq = none});
    EXPECT_EQ(impulsesOf(pullOnce(h, silent, 16)), (std::vector<int>{0}));

    // A quarter of the rate on even samples only: the phase reaches 1 after
    // sample 6, and every 8 samples from there.
    auto stepped = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return i % 2 == 0 ? quarterRate : 0.0; });
    // Samples 0, 2, 4 and 6 add 0.25 each, so sample 7 is the first to see 1.0. It adds nothing
    // itself, and the next cycle comes from samples 8, 10, 12 and 14.
    auto slow = std::make_shared<Impulse::Audio>(Impulse::Parameters{.freq = stepped});
    EXPECT_EQ(impulsesOf(pullOnce(h, slow, 24)), (std::vector<int>{0, 7, 15, 23}));
}

// ---- Impulse.Control ------------------------------------------------------------

TEST(ImpulseControlTest, FirstBlockRampsToOneAndTheNextBackToZero) {
    GeneratorHarness h;
    auto impulse = std::make_shared<Impulse::Control>(Impulse::Parameters{.freq = 1.0});
    const std::vector<double> up = pullOnce(h, impulse, 64);
    // The ramp reaches its target on the last sample, hence j + 1: sample 0 is already 1/64 and
    // sample 63 is 1. At 1 Hz a block advances just 64 / 48000 of a cycle, so the second block has
    // no impulse and heads for 0.
    for (int j = 0; j < 64; ++j) ASSERT_EQ(up[j], (j + 1) / 64.0) << "sample " << j;
    const std::vector<double> down = pullOnce(h, impulse, 64);
    for (int j = 0; j < 64; ++j) ASSERT_EQ(down[j], 1.0 - (j + 1) / 64.0) << "sample " << j;
}

TEST(ImpulseControlTest, QuarterCyclePerBlockRampsUpOnBlocks1And4And8And12) {
    constexpr int count = 64;
    GeneratorHarness h;
    // 187.5 Hz is a quarter cycle per 64-sample block. Blocks 1, 4, 8 and 12 fit a phase that
    // starts at 1 and takes its increment before the test: 1.25 fires, leaves 0.25, and block 4
    // reaches 1. Testing first, as the audio generator does, would give 1, 5, 9 and 13.
    auto impulse = std::make_shared<Impulse::Control>(Impulse::Parameters{.freq = rate / (4.0 * count)});
    std::vector<int> up;
    double last = 0.0;
    for (int block = 1; block <= 13; ++block) {
        const std::vector<double> out = pullOnce(h, impulse, count);
        ASSERT_EQ(out[0], last + ((out[count - 1]) - last) / count) << "block " << block;
        if (out[count - 1] == 1.0) up.push_back(block);
        else ASSERT_EQ(out[count - 1], 0.0) << "block " << block;
        last = out[count - 1];
    }
    EXPECT_EQ(up, (std::vector<int>{1, 4, 8, 12}));
}

TEST(ImpulseControlTest, PreviousOutputIsAfterTheStageAndTheNextRampStartsFromTheTarget) {
    GeneratorHarness h;
    auto impulse = std::make_shared<Impulse::Control>(Impulse::Parameters{.freq = 1.0, .mul = 2.0, .add = 0.5});
    const std::vector<double> up = pullOnce(h, impulse, 4);
    EXPECT_EQ(up, (std::vector<double>{1.0, 1.5, 2.0, 2.5}));
    // Two values are kept: the output after mul and add, and the raw ramp target before them.
    // Starting the next ramp from 2.5 would apply the stage twice.
    EXPECT_EQ(impulse->previousOutputValue(), 2.5);
    EXPECT_EQ(impulse->rampTarget(), 1.0);
    // From 1 (not 2.5) down to 0, then through the stage.
    EXPECT_EQ(pullOnce(h, impulse, 4), (std::vector<double>{2.0, 1.5, 1.0, 0.5}));
    EXPECT_EQ(impulse->previousOutputValue(), 0.5);
}

TEST(OscillatorControlTest, InOneSegmentOscSinComputesPerControlBlockAndImpulseOnce) {
    // A closure has no cache: each compute reads its frequency once more.
    GeneratorHarness h({.controlBlockSize = 64});
    int sineReads = 0;
    int impulseReads = 0;
    // The comma operator counts the read and then yields 5.0. The closure holds a reference, so
    // the counters are declared before the generators and outlive them.
    auto counting = [](int& reads) { return Closure{[&reads](const SynthGraph&, std::int64_t) { return ++reads, 5.0; }}; };
    auto sine = std::make_shared<OscSin::Control>(OscSin::Parameters{.freq = counting(sineReads)});
    auto impulse = std::make_shared<Impulse::Control>(Impulse::Parameters{.freq = counting(impulseReads)});
    pullOnce(h, sine);
    pullOnce(h, impulse);
    // One pull of 512 samples spans 512 / 64 = 8 control blocks.
    EXPECT_EQ(sineReads, 8);
    EXPECT_EQ(impulseReads, 1);
}

// ---- Whole or split, allocation -------------------------------------------------

TEST(ImpulseAudioTest, PulledWholeOrSplitAt1And300GivesTheSameBits) {
    auto steppedFreq = [] {
        // 300 Hz, rising by 700 Hz every 97 samples to 3100 Hz and then starting over. No step
        // falls on the splits at 1 and 300, so a frequency read at the wrong offset within a piece
        // would show.
        auto f = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return 300.0 + 700.0 * ((i / 97) % 5); });
        f->running = true;
        return f;
    };
    // These are factories, not values: each run builds its own input, so the whole run can't leave
    // state in a source that the split run then reads.
    const std::vector<std::function<ValidGeneratorInput()>> frequencies = {[] { return ValidGeneratorInput(441.0); },
                                                                             [&] { return ValidGeneratorInput(steppedFreq()); }};
    for (const auto& freq : frequencies) {
        auto run = [&](const std::vector<GeneratorHarness::Segment>& segments) {
            GeneratorHarness h;
            auto impulse = std::make_shared<Impulse::Audio>(Impulse::Parameters{.freq = freq(), .phase = 0.3, .mul = 0.5});
            std::vector<double> out;
            for (int b = 0; b < 4; ++b)
                for (const GeneratorHarness::Pulled& p : h.pull(impulse, segments))
                    out.insert(out.end(), p.channel(0).begin(), p.channel(0).end());
            return out;
        };
        const std::vector<double> whole = run(GeneratorHarness::splitBlock(512));
        const std::vector<double> split = run(GeneratorHarness::splitBlock(512, {1, 300}));
        ASSERT_EQ(whole.size(), 2048u);
        ASSERT_EQ(split.size(), whole.size());
        EXPECT_EQ(std::memcmp(whole.data(), split.data(), whole.size() * sizeof(double)), 0);
    }
}

TEST(ImpulseAllocationTest, PullsAllocateNothing) {
    GeneratorHarness h;
    auto freq = TestSource::sine({.frequency = 3.0, .amplitude = 400.0});
    std::vector<std::shared_ptr<Generator>> generators = {
        std::make_shared<Impulse::Audio>(Impulse::Parameters{.freq = freq}),
        std::make_shared<Impulse::Audio>(Impulse::Parameters{.freq = 441.0, .mul = freq, .add = 0.5}),
        std::make_shared<Impulse::Control>(Impulse::Parameters{.freq = freq}),
        std::make_shared<Impulse::Control>(Impulse::Parameters{.freq = 30.0, .mul = 0.5}),
    };
    // Generators and segments are built before the guard exists, since building them allocates;
    // the inner scope holds the pull alone.
    const auto segments = GeneratorHarness::variedSegments();
    {
        AllocationGuard guard;
        h.pullRoots(generators, segments);
    }
}

}  // namespace
}  // namespace fuzzmoor::test
