/*
 * Runs FreqTracker on tones, a sawtooth, silence and missing input, and checks the frequency and
 * confidence it puts out sample by sample. Ten of the tests build a tracker from a parameter
 * record and hand it to runTracker, which pulls both selectors block by block and returns two
 * series indexed by input sample. The expected values follow the analysis schedule: an analysis
 * runs after each hop of kept samples, and its result is held until the next one. The other tests
 * construct or pull the tracker themselves, to cover rejected settings, split blocks and
 * allocation.
 */
#include "BrellinSynth/Generators/Analysis/FreqTracker.h"

#include "BrellinSynth/Generators/Routing/ChannelSelect.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

FUZZMOOR_CONFORMANCE_ROW(FreqTracker) {
    ConformanceRow row;
    row.name = "FreqTracker";
    row.make = [](GeneratorHarness&) {
        return std::make_shared<FreqTracker>(FreqTracker::Parameters{
            .in = TestSource::sine({.frequency = 220.0}), .fftSize = 64, .hopSize = 16, .minFreq = 100.0, .maxFreq = 8000.0});
    };
    row.rateClass = RateClass::audio;
    // Channel 0 carries the frequency and channel 1 the confidence; the selectors used below each
    // read one of them.
    row.outputChannels = 2;
    return row;
}

/// The tuner's tracker: 512 kept samples, the default hop, 38-660 Hz, one
/// input sample kept in eight (an analysis rate of 6 kHz).
FreqTracker::Parameters tunerSettings(ValidGeneratorInput in) {
    // The hop left out here comes to 256 kept samples, so analyses end at input samples 2047,
    // 4095, 6143 and so on (256 x 8 apart). The loops that step by 2048 depend on it.
    return {.in = in, .fftSize = 512, .minFreq = 38.0, .maxFreq = 660.0, .decimation = 8};
}

// Both series have the same length, 512 entries a block, and entry i belongs to input sample i
// counted from the tracker's first pull.
struct TrackerRun {
    std::vector<double> frequency;
    std::vector<double> confidence;
};

/// Pulls the tracker's two selectors for `blocks` blocks of 512, in one
/// segment each, frequency first.
TrackerRun runTracker(const std::shared_ptr<FreqTracker>& tracker, int blocks) {
    GeneratorHarness h;
    auto frequency = tracker->frequency();
    auto confidence = tracker->confidence();
    TrackerRun run;
    for (int b = 0; b < blocks; ++b) {
        const GeneratorHarness::Pulled f = h.pull(frequency, GeneratorHarness::Segment{.length = 512});
        // pullAgain stays in the segment that pull opened. Opening another one here would advance
        // the tracker between the two reads, and the confidence would no longer belong to the
        // frequency beside it.
        const GeneratorHarness::Pulled c = h.pullAgain(confidence);
        run.frequency.insert(run.frequency.end(), f.channel(0).begin(), f.channel(0).end());
        run.confidence.insert(run.confidence.end(), c.channel(0).begin(), c.channel(0).end());
    }
    return run;
}

// Signed distance in hundredths of a semitone: at 110 Hz, 3 cents are about 0.19 Hz. A reading of
// 0 Hz gives minus infinity, so a tracker that finds no pitch fails the fabs comparisons instead
// of slipping through.
double cents(double measured, double expected) { return 1200.0 * std::log2(measured / expected); }

// ---- Tuner chain -------------------------------------------------------------

TEST(FreqTrackerTunerTest, OpenStringsReadWithinThreeCentsOnceTheRingHasFilled) {
    // The kept ring (512 x 8 input samples) is full from input sample 4095 on,
    // where the second analysis runs; every analysis from there must be in tune.
    for (const double pitch : {82.41, 110.0, 146.83, 196.0, 246.94, 329.63}) {
        SCOPED_TRACE(testing::Message() << pitch << " Hz");
        auto tracker = std::make_shared<FreqTracker>(
            tunerSettings(TestSource::sine({.frequency = pitch, .amplitude = 0.5, .phase = 0.3})));
        // 24 blocks are 12288 samples, which gives five checked analyses: at 4095, 6143, 8191,
        // 10239 and 12287.
        const TrackerRun run = runTracker(tracker, 24);
        for (std::size_t i = 4095; i < run.frequency.size(); i += 2048) {
            ASSERT_LT(std::fabs(cents(run.frequency[i], pitch)), 3.0) << "sample " << i << ": " << run.frequency[i];
            ASSERT_GT(run.confidence[i], 0.9) << "sample " << i;
        }
    }
}

// A sawtooth also correlates at multiples of its period, so a tracker may settle on 55 Hz, which
// lies inside the 38-660 Hz range. The harmonics stop below 3 kHz, half the kept rate of 6 kHz, so
// keeping one sample in eight folds none of them back.
TEST(FreqTrackerTunerTest, BandLimitedSawtoothReadsItsFundamentalNotAnOctaveOff) {
    // 110 Hz with every harmonic up to 2.5 kHz (22 of them), falling as 1/k.
    auto saw = std::make_shared<TestSource>(1, [](int, std::int64_t i) {
        const double t = static_cast<double>(i) / 48000.0;
        double s = 0.0;
        for (int k = 1; 110.0 * k <= 2500.0; ++k) s += std::sin(2.0 * std::numbers::pi * 110.0 * k * t) / k;
        // The sum of sin(kx) / k stays below about 1.86, so the factor 0.3 holds the peak under
        // 0.56.
        return 0.3 * s;
    });
    // The sample index has to run on from block to block. 512 samples hold about 1.17 periods of
    // 110 Hz, so a restart at each block would put a jump into the wave.
    saw->running = true;
    const TrackerRun run = runTracker(std::make_shared<FreqTracker>(tunerSettings(saw)), 24);
    for (std::size_t i = 4095; i < run.frequency.size(); i += 2048) {
        ASSERT_LT(std::fabs(cents(run.frequency[i], 110.0)), 3.0) << "sample " << i << ": " << run.frequency[i];
        ASSERT_GT(run.confidence[i], 0.9) << "sample " << i;
    }
}

TEST(FreqTrackerTunerTest, SilenceReadsNoPitch) {
    // R = 6000: minLag 9 gives 666.7 Hz, outside the range.
    const TrackerRun run = runTracker(std::make_shared<FreqTracker>(tunerSettings(0.0)), 12);
    // Each sample is checked, those before the first analysis at 2047 included. Silence picks the
    // shortest lag, 6000 / 660 rounded down to 9, and the out-of-range 666.7 Hz turns into 0
    // instead of 660.
    for (std::size_t i = 0; i < run.frequency.size(); ++i) {
        ASSERT_EQ(run.frequency[i], 0.0) << "sample " << i;
        ASSERT_EQ(run.confidence[i], 0.0) << "sample " << i;
    }
}

// ---- Analysis ----------------------------------------------------------------

TEST(FreqTrackerAnalysisTest, SilenceAtTheTopOfTheRangeReadsItWithNoConfidence) {
    // maxFreq 1000 at 48 kHz: minLag is exactly 48.
    auto tracker = std::make_shared<FreqTracker>(
        FreqTracker::Parameters{.in = 0.0, .fftSize = 512, .minFreq = 60.0, .maxFreq = 1000.0, .decimation = 1});
    const TrackerRun run = runTracker(tracker, 2);
    // Sample 255 is the first analysis (hop 256, nothing skipped) and 1023 the fourth. 48000 / 48
    // is exactly 1000, so the reading lies on the limit, counts as inside the range and can be
    // compared exactly.
    EXPECT_EQ(run.frequency[255], 1000.0);
    EXPECT_EQ(run.confidence[255], 0.0);
    EXPECT_EQ(run.frequency[1023], 1000.0);
}

// firstAnalysis is decimation x hop - 1, because the last sample of each group of `decimation` is
// the one kept. With decimation 3 and hop 7 the kept samples are 2, 5, ..., 20, and the seventh is
// sample 20.
struct TimingCase {
    int decimation;
    int hop;
    int firstAnalysis;  // input sample
};

TEST(FreqTrackerAnalysisTest, FirstAnalysisRunsWhenHopSamplesHaveBeenKept) {
    // Silence with maxFreq 1000 reads 1000 Hz at its first analysis, 0 before it.
    for (const TimingCase c : {TimingCase{1, 100, 99}, TimingCase{1, 256, 255}, TimingCase{8, 256, 2047},
                               TimingCase{3, 7, 20}}) {
        SCOPED_TRACE(testing::Message() << "decimation " << c.decimation << ", hop " << c.hop);
        // maxFreq 1000 gives a whole shortest lag at each kept rate used here: 48 at 48 kHz, 6 at
        // 6 kHz and 16 at 16 kHz. Silence therefore reads exactly 1000 Hz in all four cases, which
        // marks the analysis without needing a tone.
        auto tracker = std::make_shared<FreqTracker>(FreqTracker::Parameters{
            .in = 0.0, .fftSize = 256, .hopSize = c.hop, .minFreq = 10.0, .maxFreq = 1000.0, .decimation = c.decimation});
        const TrackerRun run = runTracker(tracker, 6);
        for (int i = 0; i < c.firstAnalysis; ++i) ASSERT_EQ(run.frequency[i], 0.0) << "sample " << i;
        EXPECT_EQ(run.frequency[c.firstAnalysis], 1000.0);
    }
}

TEST(FreqTrackerAnalysisTest, BothSelectorsShareOneComputationPerSegment) {
    auto source = TestSource::sine({.frequency = 440.0});
    auto tracker = std::make_shared<FreqTracker>(FreqTracker::Parameters{
        .in = source, .fftSize = 256, .hopSize = 64, .minFreq = 200.0, .maxFreq = 2000.0, .decimation = 1});
    const TrackerRun run = runTracker(tracker, 3);
    // Six selector pulls over three blocks must reach the source three times: the second selector
    // reads what the first one had computed.
    EXPECT_EQ(source->computes, 3);
    // A second compute in a segment would have moved the state on: the
    // confidence would belong to a later analysis than the frequency.
    auto alone = std::make_shared<FreqTracker>(FreqTracker::Parameters{
        .in = TestSource::sine({.frequency = 440.0}), .fftSize = 256, .hopSize = 64, .minFreq = 200.0, .maxFreq = 2000.0,
        .decimation = 1});
    GeneratorHarness h;
    for (int b = 0; b < 3; ++b) {
        // The reference is a second tracker with its own source, pulled directly so that both
        // channels come out of one pull and are certain to belong together.
        const GeneratorHarness::Pulled both = h.pull(alone, GeneratorHarness::Segment{.length = 512});
        for (int i = 0; i < 512; ++i) {
            ASSERT_EQ(run.frequency[static_cast<std::size_t>(b * 512 + i)], both.channel(0)[i]);
            ASSERT_EQ(run.confidence[static_cast<std::size_t>(b * 512 + i)], both.channel(1)[i]);
        }
    }
    EXPECT_NEAR(run.frequency.back(), 440.0, 1.0);
}

TEST(FreqTrackerAnalysisTest, EmptyLagRangeNeverAnalyses) {
    // 990-1000 Hz at 48 kHz: minLag and maxLag are both 48.
    auto tracker = std::make_shared<FreqTracker>(FreqTracker::Parameters{
        .in = TestSource::sine({.frequency = 995.0}), .fftSize = 512, .minFreq = 990.0, .maxFreq = 1000.0});
    // 48000 / 1000 is 48 and 48000 / 990 is 48.48, cut to 48. With no room between the two lags
    // nothing is scanned, so even a clear tone inside the range must read 0 throughout.
    const TrackerRun run = runTracker(tracker, 4);
    for (std::size_t i = 0; i < run.frequency.size(); ++i) {
        ASSERT_EQ(run.frequency[i], 0.0);
        ASSERT_EQ(run.confidence[i], 0.0);
    }
}

struct RangeCase {
    double tone;
    bool reads;
};

TEST(FreqTrackerAnalysisTest, RefinedFrequencyOutsideTheRangeReadsZeroRatherThanClamping) {
    // maxFreq 1000: the scan starts at lag 48. 990 Hz refines inside the range;
    // 1008 Hz finds lag 48 too, but refines to 47.6 samples, above maxFreq.
    for (const RangeCase c : {RangeCase{990.0, true}, RangeCase{1008.0, false}}) {
        SCOPED_TRACE(testing::Message() << c.tone << " Hz");
        auto tracker = std::make_shared<FreqTracker>(FreqTracker::Parameters{
            .in = TestSource::sine({.frequency = c.tone}), .fftSize = 512, .minFreq = 400.0, .maxFreq = 1000.0});
        const TrackerRun run = runTracker(tracker, 4);
        // Starts at the fourth analysis; the first, at sample 255, sees a ring that is only half
        // filled with the tone.
        for (std::size_t i = 1023; i < run.frequency.size(); i += 256) {
            if (c.reads) {
                ASSERT_NEAR(run.frequency[i], c.tone, 0.5) << "sample " << i;
                ASSERT_GT(run.confidence[i], 0.9) << "sample " << i;
            } else {
                ASSERT_EQ(run.frequency[i], 0.0) << "sample " << i;
                // An out-of-range result drops the confidence too, so a reader never sees high
                // confidence beside a frequency of 0.
                ASSERT_EQ(run.confidence[i], 0.0) << "sample " << i;
            }
        }
    }
}

TEST(FreqTrackerAnalysisTest, InputWithoutAChannelAndShortPullsReadAsSilence) {
    // The function would return 1.0 if it were evaluated, and the other source holds 0.5, so a
    // tracker that read stale or leftover samples would not be certain to look like silence.
    auto none = std::make_shared<TestSource>(0, [](int, std::int64_t) { return 1.0; });
    none->returns = TestSource::Returns::noChannel;
    auto shortPull = TestSource::constant(0.5);
    shortPull->returnsAtMost = 0;
    for (const std::shared_ptr<TestSource>& in : {none, shortPull}) {
        auto tracker = std::make_shared<FreqTracker>(
            FreqTracker::Parameters{.in = in, .fftSize = 512, .minFreq = 60.0, .maxFreq = 1000.0});
        const TrackerRun run = runTracker(tracker, 2);
        // The same reading as for true silence with maxFreq 1000: the shortest lag, 48, and no
        // confidence.
        EXPECT_EQ(run.frequency[255], 1000.0);
        EXPECT_EQ(run.confidence[1023], 0.0);
    }
}

TEST(FreqTrackerAnalysisTest, ExtremeFrequencyArgumentsNeverBecomeBadLags) {
    // R / minFreq beyond any integer caps maxLag; R / maxFreq beyond it leaves no lag.
    auto tiny = std::make_shared<FreqTracker>(FreqTracker::Parameters{
        .in = TestSource::sine({.frequency = 440.0}), .fftSize = 512, .minFreq = 1e-300, .maxFreq = 2000.0});
    EXPECT_NEAR(runTracker(tiny, 4).frequency.back(), 440.0, 1.0);
    // Both limits are positive and in order, so the constructor accepts them, but 48000 / 2e-310
    // overflows a double to infinity. Converting that to an integer lag unchecked would be
    // undefined behaviour.
    auto empty = std::make_shared<FreqTracker>(FreqTracker::Parameters{
        .in = TestSource::sine({.frequency = 440.0}), .fftSize = 512, .minFreq = 1e-310, .maxFreq = 2e-310});
    EXPECT_EQ(runTracker(empty, 4).frequency.back(), 0.0);
}

TEST(FreqTrackerDeathTest, BrokenSettingsStopTheProgram) {
    // The tracker is constructed inside the call, so the abort happens within the child process
    // that EXPECT_DEATH watches.
    auto make = [](FreqTracker::Parameters p) { FreqTracker tracker(p); };
    const FreqTracker::Parameters good{.in = 0.0, .fftSize = 512, .minFreq = 38.0, .maxFreq = 660.0, .decimation = 8};
    // Applies one change to a copy of the good settings, so each case has a single broken field
    // and the expected message can only come from that one.
    auto with = [&](auto change) {
        FreqTracker::Parameters p = good;
        change(p);
        return p;
    };
    EXPECT_DEATH(make(with([](auto& p) { p.fftSize = 1000; })), "fftSize");
    // 32 is a power of two but too small; the conformance row's 64 is accepted.
    EXPECT_DEATH(make(with([](auto& p) { p.fftSize = 32; })), "fftSize");
    EXPECT_DEATH(make(with([](auto& p) { p.minFreq = nan; })), "minFreq");
    EXPECT_DEATH(make(with([](auto& p) { p.minFreq = 0.0; })), "minFreq");
    // Equal limits are rejected: maxFreq has to lie above minFreq.
    EXPECT_DEATH(make(with([](auto& p) { p.maxFreq = 38.0; })), "maxFreq");
    EXPECT_DEATH(make(with([](auto& p) { p.decimation = 0; })), "decimation");
    EXPECT_DEATH(make(with([](auto& p) { p.hopSize = 0; })), "hop");
    // One more than fftSize. A hop equal to fftSize is allowed, as the timing test uses 256 with
    // 256.
    EXPECT_DEATH(make(with([](auto& p) { p.hopSize = 513; })), "hop");
}

// ---- Render contract -----------------------------------------------------------

TEST(FreqTrackerRenderTest, SplitBlocksGiveBitIdenticalOutput) {
    auto run = [](const std::vector<GeneratorHarness::Segment>& segments) {
        GeneratorHarness h;
        auto source = TestSource::sine({.frequency = 196.0, .amplitude = 0.7});
        // Decimation 3 and hop 100 put an analysis at every 300th sample, and 512 is not a
        // multiple of 3, so block and segment edges fall inside both a decimation group and a hop.
        // The counters for both must survive each edge.
        auto tracker = std::make_shared<FreqTracker>(FreqTracker::Parameters{
            .in = source, .fftSize = 256, .hopSize = 100, .minFreq = 50.0, .maxFreq = 1500.0, .decimation = 3});
        std::vector<double> frequency;
        std::vector<double> confidence;
        for (int b = 0; b < 6; ++b)
            for (const GeneratorHarness::Pulled& p : h.pull(tracker, segments)) {
                frequency.insert(frequency.end(), p.channel(0).begin(), p.channel(0).end());
                confidence.insert(confidence.end(), p.channel(1).begin(), p.channel(1).end());
            }
        // Confidence goes behind frequency in one vector, so a single size and one memcmp cover
        // both channels.
        frequency.insert(frequency.end(), confidence.begin(), confidence.end());
        return frequency;
    };
    const std::vector<double> whole = run(GeneratorHarness::splitBlock(512));
    const std::vector<double> split = run(GeneratorHarness::splitBlock(512, {1, 300}));
    ASSERT_EQ(whole.size(), 6u * 2u * 512u);
    ASSERT_EQ(split.size(), whole.size());
    EXPECT_EQ(std::memcmp(whole.data(), split.data(), whole.size() * sizeof(double)), 0);
}

TEST(FreqTrackerRenderTest, PullsWithAnalysesAllocateNothing) {
    GeneratorHarness h;
    auto tracker = std::make_shared<FreqTracker>(tunerSettings(TestSource::sine({.frequency = 110.0})));
    // Hop 1 makes this tracker analyse at every sample, while the tuner's analyses at 2047 and
    // 4095 fall within the eight blocks. Both are built before the guard, since construction
    // allocates.
    auto dense = std::make_shared<FreqTracker>(FreqTracker::Parameters{
        .in = TestSource::sine({.frequency = 440.0}), .fftSize = 512, .hopSize = 1, .minFreq = 60.0, .maxFreq = 1000.0});
    auto frequency = tracker->frequency();
    auto confidence = dense->confidence();
    double sum = 0.0;
    {
        AllocationGuard guard;
        for (int b = 0; b < 8; ++b) {
            const SynthGraph& graph = h.beginSegment({.length = 512});
            sum += frequency->calculatedSamples(graph, 512).channel(0)[511];
            sum += confidence->calculatedSamples(graph, 512).channel(0)[511];
        }
    }
    // Shows that the guarded pulls produced readings, so the test cannot pass on trackers that
    // never analysed anything.
    EXPECT_GT(sum, 0.0);
}

}  // namespace
}  // namespace fuzzmoor::test
