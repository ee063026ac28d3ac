// The beat tracker: what its core is built with, when it first analyses, its
// detection values, its beats before any analysis, and a lock to 120 BPM on a
// train of noise bursts through an analysis chain.
#include "BrellinSynth/Generators/Analysis/BeatTrack.h"

#include "BrellinSynth/Buffers/SpectralBuffer.h"
#include "BrellinSynth/Generators/Spectral/SpectralChain.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/SignalRender.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {

/// 5 ms bursts of white noise at -12 dBFS every 0.5 s from 0.25 s, at 48 kHz, in silence.
inline constexpr std::int64_t burstPeriod = 24'000;
inline constexpr std::int64_t burstFirst = 12'000;
inline constexpr std::int64_t burstLength = 240;

// The test for i < burstFirst must come first. Before the first burst the difference is negative
// and so is its remainder: i = 0 gives -12000, which is below burstLength and would count as
// noise.
inline double burstSample(std::int64_t i) {
    if (i < burstFirst || (i - burstFirst) % burstPeriod >= burstLength) return 0.0;
    // The factor is 10^(-12 / 20), which is -12 dB as an amplitude.
    return 0.25118864315095796 * hashNoise(i);
}

namespace {

std::shared_ptr<SpectralChain::Audio> analysisOf(const ValidGeneratorInput& input, int n, int hop) {
    return std::make_shared<SpectralChain::Audio>(
        SpectralChain::Parameters{.input = input, .fftSize = n, .hopSize = hop, .analyzeOnly = true});
}

FUZZMOOR_CONFORMANCE_ROW(BeatTrackControl) {
    ConformanceRow row;
    row.name = "BeatTrack.Control";
    row.make = [](GeneratorHarness&) {
        return std::make_shared<BeatTrack::Control>(BeatTrack::Parameters{.source = analysisOf(runningNoise(), 1024, 512)});
    };
    row.rateClass = RateClass::blockRateControl;
    // The channels are the beat, eighth and sixteenth gates, then the tempo in BPM, as the tests
    // below read them.
    row.outputChannels = 4;
    return row;
}

// Periods count feature frames, and 5160 / BPM gives them: 120 BPM is 43 frames, 60 BPM is 86, and
// 180 BPM is 28.67, cut to a smallest lag of 28. A preferred tempo of 300 is limited to 200 in
// tempoBPM only; the lag stays at 5160 / 300 = 17.2, below the shortest period of 25.8.
TEST(BeatTrackerCoreTest, ConstructionValues) {
    struct Case {
        double a, b, preferred, window;
        int lagMin, lagMax, ring, windowLen;
        double minPeriod, preferredLag, tempo;
    };
    const Case cases[] = {
        {60, 180, 120, 6, 28, 86, 1024, 516, 5160.0 / 180, 43, 120},
        {180, 60, 120, 6, 28, 86, 1024, 516, 5160.0 / 180, 43, 120},  // limits either way round
        {60, 180, 120, 0.05, 28, 86, 256, 170, 5160.0 / 180, 43, 120},  // window as 0.1 s
        {60, 180, 120, 0.1, 28, 86, 256, 170, 5160.0 / 180, 43, 120},
        {80.625, 180, 120, 1, 28, 64, 128, 64, 5160.0 / 180, 43, 120},
        {60, 200, 300, 6, 25, 86, 1024, 516, 25.8, 17.2, 200},  // preferred above the limits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << "/" << c.b << " " << c.preferred << " " << c.window);
        const BeatTrackerCore core(c.a, c.b, c.preferred, c.window);
        EXPECT_EQ(core.lagMin, c.lagMin);
        EXPECT_EQ(core.lagMax, c.lagMax);
        EXPECT_EQ(int(core.ring.size()), c.ring);
        // The ring sizes are powers of two, so an index wraps with a mask.
        EXPECT_EQ(core.ringMask, c.ring - 1);
        // Six seconds give 6 * 86 = 516 frames. In the short-window rows, window and largest lag
        // together fill the ring exactly: 170 + 86 = 256 and 64 + 64 = 128.
        EXPECT_EQ(core.windowLen, c.windowLen);
        EXPECT_NEAR(core.minPeriod, c.minPeriod, 1e-12);
        EXPECT_NEAR(core.maxPeriod, 5160.0 / std::min(c.a, c.b), 1e-12);
        EXPECT_NEAR(core.preferredLag, c.preferredLag, 1e-12);
        EXPECT_NEAR(core.period, c.preferredLag, 1e-12);
        EXPECT_EQ(core.tempoBPM, c.tempo);
        EXPECT_DOUBLE_EQ(core.meanAdaptCoeff, 0.01156056413789841);
        EXPECT_EQ(core.analysisCountdown, 8);
        // The core is built without a sample rate, so the hop is still 0. Once pulled, the tests
        // below see 558 samples at 48 kHz and 256 at 22 050 Hz.
        EXPECT_EQ(core.featureHop, 0);
    }
}

// The first analysis needs lagMin + lagMax = 28 + 86 = 114 frames. In the second core the window
// holds only 64 frames against 28 + 64 = 92, so even 2000 pulses and gaps leave the period at its
// starting value.
TEST(BeatTrackerCoreTest, NoAnalysisBeforeLagMinPlusLagMaxFramesOrWhenTheWindowIsTooShort) {
    BeatTrackerCore core(60, 180, 120, 6);
    // A pulse every 40 frames: an analysis moves the period toward 40.
    int frame = 0;
    for (; frame < 113; ++frame) core.push(frame % 40 == 0 ? 1.0 : 0.0);
    EXPECT_EQ(core.period, 43.0);
    core.push(frame % 40 == 0 ? 1.0 : 0.0);
    EXPECT_LT(core.period, 43.0) << "the 114th frame analyses";

    BeatTrackerCore tooShort(80.625, 180, 120, 1);
    for (int i = 0; i < 2000; ++i) tooShort.push(i % 40 == 0 ? 1.0 : 0.0);
    EXPECT_EQ(tooShort.period, 43.0);
    EXPECT_EQ(tooShort.tempoBPM, 120.0);
}

TEST(BeatTrackerCoreTest, AnAlignmentThatMovesThePhaseOnAcrossTheBeatRaisesIt) {
    struct Case {
        double phaseBefore;
        bool beat;
    };
    // The newest frame is the peak: the beat is now.
    for (const Case c : {Case{0.97, true}, Case{0.3, false}}) {
        SCOPED_TRACE(c.phaseBefore);
        BeatTrackerCore core(60, 180, 120, 6);
        // With 200 frames written, index 199 holds the newest one.
        core.writeIndex = core.featureCount = 200;
        core.ring[199] = 1.0;
        // Both phases must end at 0 by the shorter way. From 0.97 that is forward by 0.03, across
        // the beat, so the gates fire; from 0.3 it is backward, and no beat may sound.
        core.phase = c.phaseBefore;
        core.alignPhase(43.0);
        EXPECT_EQ(core.phase, 0.0);
        EXPECT_EQ(core.beatTriggered, c.beat);
        EXPECT_EQ(core.eighthTriggered, c.beat);
        EXPECT_EQ(core.sixteenthTriggered, c.beat);
    }
}

TEST(BeatTrackTest, AFeatureGivesItsValueWithNegativeAndNaNAsZero) {
    struct Case {
        ValidGeneratorInput input;
        double expected;
    };
    // The detection value is the largest seen since the last feature frame, starting from 0. The
    // 0.9 at sample 30 must therefore outlast the NaN before it and the -2.0 samples after it.
    auto signal = std::make_shared<TestSource>(1, [](int, std::int64_t i) {
        return i == 7 ? std::numeric_limits<double>::quiet_NaN() : i == 30 ? 0.9 : -2.0;
    });
    const Case cases[] = {
        {0.7, 0.7},
        {-1.0, 0.0},
        {std::numeric_limits<double>::quiet_NaN(), 0.0},
        {signal, 0.9},
        {TestSource::constant(-3.0), 0.0},
    };
    for (const Case& c : cases) {
        GeneratorHarness h;
        auto beats = std::make_shared<BeatTrack::Control>(BeatTrack::Parameters{.source = BeatTrackODF::feature(c.input)});
        (void)h.pull(beats, GeneratorHarness::Segment{.length = 100});  // no frame completes
        EXPECT_EQ(beats->core().odfAccum, c.expected);
        EXPECT_EQ(beats->core().featureHop, 558);
    }
}

TEST(BeatTrackTest, TheFirstSpectralFrameGivesNoOnsetAndFramesCountInFeatureHops) {
    // At 22 050 Hz a feature frame is 256 samples, so one compute can complete two.
    GeneratorHarness h({.sampleRate = 22050.0});
    auto frame = std::make_shared<SpectralBuffer>(64);
    for (int k = 1; k < 32; ++k) frame->magnitudes()[k] = 3.0f;
    auto beats = std::make_shared<BeatTrack::Control>(BeatTrack::Parameters{.source = frame});
    (void)h.pull(beats, GeneratorHarness::Segment{.length = 300});
    // The 300 samples fill one frame of 256 and leave 44. The next 500 make 544, which is two more
    // frames and 32 left over.
    EXPECT_EQ(beats->core().featureHop, 256);
    EXPECT_EQ(beats->core().featureCount, 1);
    EXPECT_EQ(beats->core().sampleAccum, 44);
    EXPECT_EQ(beats->core().ring[0], 0.0) << "the first frame is only stored";
    frame->magnitudes()[5] = 3.0f + 33.0f;  // flux sqrt(33^2 / 33)
    (void)h.pull(beats, GeneratorHarness::Segment{.length = 500});
    EXPECT_EQ(beats->core().featureCount, 3);
    EXPECT_EQ(beats->core().sampleAccum, 32);
    // The flux is sqrt(33), about 5.74. The first frame to complete takes the held value and
    // clears it, so the second one stores 0.
    EXPECT_GT(beats->core().ring[1], 5.0) << "the held maximum";
    EXPECT_EQ(beats->core().ring[2], 0.0) << "a second frame in the same compute";
}

// Limits of 60 and 200 give lags of 86 and 25, so analysis would need 111 frames. The 100 frames
// pulled here stay below that, and the beats run freely.
TEST(BeatTrackTest, BeforeAnyAnalysisTheBeatsRunAtThePreferredPeriod) {
    struct Case {
        double preferred;
        double framesPerBeat;
        double tempo;
    };
    for (const Case c : {Case{120, 43, 120}, Case{300, 17.2, 200}}) {
        SCOPED_TRACE(c.preferred);
        // One feature frame a compute: 256 samples at 22 050 Hz.
        GeneratorHarness h({.sampleRate = 22050.0});
        auto beats = std::make_shared<BeatTrack::Control>(BeatTrack::Parameters{
            .source = BeatTrackODF::feature(0.0), .tempoLimitA = 60, .tempoLimitB = 200, .preferredBPM = c.preferred});
        std::vector<int> beatFrames;
        for (int f = 1; f <= 100; ++f) {
            const auto pulled = h.pull(beats, GeneratorHarness::Segment{.length = 256});
            // For a preferred 300 BPM the tempo output shows the limited 200, although the beats
            // come every 17.2 frames.
            ASSERT_EQ(pulled.channel(3)[0], c.tempo);
            if (pulled.channel(0)[0] == 1.0) beatFrames.push_back(f);
        }
        // Without two beats the loop below would check nothing.
        ASSERT_GE(beatFrames.size(), 2u);
        // A beat falls on a whole frame, so a period of 17.2 gives gaps of 17 or 18.
        for (std::size_t i = 1; i < beatFrames.size(); ++i)
            EXPECT_NEAR(beatFrames[i] - beatFrames[i - 1], c.framesPerBeat, 1.0);
    }
}

// The preferred tempo is 100 BPM, so reaching 120 has to come from analysing the bursts. The tempo
// gets 8 s to settle and the beat phase 12 s.
TEST(BeatTrackTest, LocksToBurstsEveryHalfSecond) {
    GeneratorHarness h;
    auto bursts = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return burstSample(i); });
    bursts->running = true;
    auto beats = std::make_shared<BeatTrack::Control>(BeatTrack::Parameters{
        .source = analysisOf(bursts, 1024, 512), .tempoLimitA = 60, .tempoLimitB = 200, .preferredBPM = 100,
        .windowSeconds = 6});
    const Channels out = renderBlocks(h, beats, 24 * 48000 / 512);
    const auto& beat = out[0];
    for (std::size_t i = 8 * 48000; i < out[3].size(); i += 512) ASSERT_NEAR(out[3][i], 120.0, 1.0) << "sample " << i;

    // From 12 s: each block's gate starts on its first sample, and a burst's
    // beat is the gate of the block that holds its start or of one that
    // begins within 50 ms after it.
    std::vector<std::int64_t> beatStarts, eighthStarts, sixteenthStarts;
    for (std::size_t i = 12 * 48000; i < beat.size(); i += 512) {
        if (beat[i] == 1.0) beatStarts.push_back(std::int64_t(i));
        if (out[1][i] == 1.0) eighthStarts.push_back(std::int64_t(i));
        if (out[2][i] == 1.0) sixteenthStarts.push_back(std::int64_t(i));
    }
    const std::int64_t firstBurst = burstFirst + 24 * burstPeriod;  // the one at 12.25 s
    // Leaves the full 50 ms (2400 samples) after the last burst inside the render, so a late beat
    // is not cut off.
    const std::int64_t lastBurst = std::int64_t(beat.size()) - 2400 - 1;
    std::size_t b = 0;
    for (std::int64_t burst = firstBurst; burst <= lastBurst; burst += burstPeriod) {
        int near = 0;
        for (const std::int64_t s : beatStarts)
            if (s + 512 > burst && s - burst <= 2400) ++near;
        EXPECT_EQ(near, 1) << "burst at " << burst;
        ++b;
    }
    // Bursts lie much further apart than the 50 ms allowance, so no beat can serve two of them.
    // With one beat near each burst, equal totals leave no stray beat.
    EXPECT_EQ(beatStarts.size(), b) << "no beat away from a burst";
    // Eighths: every beat and one between; sixteenths four a beat.
    EXPECT_NEAR(double(eighthStarts.size()), 2.0 * b, 1.0);
    // The counted span can begin or end between two beats, so a few subdivisions may be missing or
    // extra at its edges.
    EXPECT_NEAR(double(sixteenthStarts.size()), 4.0 * b, 3.0);
    for (const std::int64_t s : beatStarts)
        EXPECT_NE(std::find(eighthStarts.begin(), eighthStarts.end(), s), eighthStarts.end()) << s;
}

TEST(BeatTrackTest, RendersWithoutAllocating) {
    GeneratorHarness h;
    auto beats = std::make_shared<BeatTrack::Control>(BeatTrack::Parameters{.source = analysisOf(runningNoise(), 1024, 512)});
    const auto segments = GeneratorHarness::variedSegments();
    const std::vector<std::shared_ptr<Generator>> roots = {beats};
    // Declared last, so that building the generator, segments and roots falls outside its scope,
    // and so does their destruction, because locals are destroyed in reverse order.
    AllocationGuard guard;
    for (int b = 0; b < 300; ++b) h.pullRoots(roots, segments);
}

}  // namespace
}  // namespace fuzzmoor::test
