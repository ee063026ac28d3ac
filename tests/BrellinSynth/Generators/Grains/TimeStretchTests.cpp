// The granular time stretch: a recording stretched to twice its length on
// the stepping driver and measured in the file it was written to, its window
// and hop, the limits it raises, length jitter and spacing, the draws of a
// full pool, channels granulated on their own, and its pulls.
#include "BrellinSynth/Generators/Grains/TimeStretch.h"

#include "BrellinSynth/Engine/Nodes/Synthesizer.h"
#include "BrellinSynth/Random/BrellinRandom.h"
#include "tests/BrellinSynth/Drivers/NRTTestSupport.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/EngineTestRig.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/SignalRender.h"
#include "tests/support/SoxTools.h"
#include "tests/support/SpectrumPeaks.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

constexpr double sr = 48000.0;

/// A source of `channels` channels and `frames` frames, channel c of frame f
/// holding hashNoise(f + 7919 c) x 0.5.
std::shared_ptr<BrellinBuffer> noise(std::int64_t frames, int channels) {
    auto b = std::make_shared<BrellinBuffer>(frames, channels);
    for (std::int64_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c) b->setValue(0.5 * hashNoise(f + 7919 * c), f, c);
    return b;
}

FUZZMOOR_CONFORMANCE_ROW(TimeStretchAudio) {
    ConformanceRow row;
    row.name = "TimeStretch.Audio";
    row.make = [](GeneratorHarness&) {
        return std::make_shared<TimeStretch::Audio>(TimeStretch::Parameters{
            .source = noise(4000, 2), .position = 0.3, .pitchRatio = 1.2, .overlap = 3, .positionDispersion = 0.1,
            .pitchDispersion = 0.1, .timeDispersion = 0.001, .grainDurationJitter = 0.3, .seed = 7, .mul = 0.5, .add = 0.25,
            .windowSize = 0.004});
    };
    row.rateClass = RateClass::audio;
    row.outputChannels = 2;
    return row;
}

std::shared_ptr<TimeStretch::Audio> stretch(const TimeStretch::Parameters& p) { return std::make_shared<TimeStretch::Audio>(p); }

// ---- End to end ---------------------------------------------------------------------

/// Pulls the stretch into output 0 under the audio-thread guard's mark.
class StretchToOutput final : public Synthesizer {
public:
    explicit StretchToOutput(std::shared_ptr<TimeStretch::Audio> stretch) : _stretch(std::move(stretch)) {}
    void evaluate(const SynthGraph& graph, int count) override {
        AllocationGuard::ThreadScope guarded;
        const BlockResult r = _stretch->calculatedSamples(graph, count);
        float* out = writableBus(graph, 0) + graph.busOffset;
        for (int k = 0; k < count; ++k) out[k] += static_cast<float>(r.channel(0)[k]);
    }

private:
    std::shared_ptr<TimeStretch::Audio> _stretch;
};

/// The level of `hz` over samples [from, from + length), Goertzel.
double goertzel(const std::vector<float>& x, std::size_t from, std::size_t length, double hz) {
    const double w = 2.0 * std::numbers::pi * hz / sr;
    const double k = 2.0 * std::cos(w);
    double s1 = 0.0;
    double s2 = 0.0;
    for (std::size_t n = from; n < from + length; ++n) {
        const double s = x[n] + k * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return s1 * s1 + s2 * s2 - k * s1 * s2;
}

// One second of 3000 Hz then 6000 Hz, read over two seconds as the position
// moves once per 256-frame block: each half keeps its pitch (times the
// ratio), and the switch comes near the middle of the render. Both tones hold
// whole cycles in the 128 source frames a block moves the position and in
// the 1200-sample hop (2400 source frames at ratio 2), so successive grains
// meet in phase; a tone half a cycle out in the hop (1500 Hz: 37.5 cycles)
// would have its grains partly cancel.
TEST(TimeStretchRenderTest, StretchedByTwoARecordingKeepsItsPitchAndItsSwitchMovesToTheMiddle) {
    auto source = std::make_shared<BrellinBuffer>(48000, 1);
    source->fill([](std::int64_t n, std::int64_t) {
        const double hz = n < 24000 ? 3000.0 : 6000.0;
        return 0.5 * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(n) / sr);
    });
    for (const double ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        auto position = std::make_shared<ParameterNode>(0.0);
        auto g = stretch({.source = source, .position = position, .pitchRatio = ratio, .overlap = 4, .seed = 3, .windowSize = 0.1});
        EngineRig rig([](SynthesisEngineConfig& config) { config.blockSize = 256; });
        rig.engine->start();
        rig.engine->add(std::make_shared<StretchToOutput>(g));
        constexpr int blocks = 375;
        std::vector<float> rendered;
        rendered.reserve(256 * blocks);
        // The first block unguarded: the start's own work runs in it.
        rig.driver->step(1);
        rendered = rig.bus(0);
        rig.driver->setGuardRenderThread(true);
        {
            AllocationGuard guard;
            AllocationGuard::Pause self;
            for (int b = 1; b < blocks; ++b) {
                position->setValue(static_cast<double>(b) / blocks);
                rig.driver->step(1);
                const std::vector<float> out = rig.bus(0);
                rendered.insert(rendered.end(), out.begin(), out.end());
            }
        }
        rig.driver->setGuardRenderThread(false);
        rig.drainFreesAndStop();

        TempFolder folder;
        const auto path = folder / "stretched.wav";
        writeMonoFile(path, sr, static_cast<std::int64_t>(rendered.size()),
                      [&rendered](std::int64_t n) { return rendered[static_cast<std::size_t>(n)]; });
        EXPECT_EQ(soxi("s", path), "96000");
        const SoundFileContents file = readSoundFile(path);
        ASSERT_EQ(file.info.frames, 96000);
        const std::vector<float>& x = file.samples;

        // 2^15 points inside each second, clear of the switch.
        EXPECT_NEAR(dominantFrequency(x, {.start = 9600, .points = 1 << 15}), 3000.0 * ratio, 30.0 * ratio);
        EXPECT_NEAR(dominantFrequency(x, {.start = 57600, .points = 1 << 15}), 6000.0 * ratio, 60.0 * ratio);
        double switchAt = -1.0;
        for (std::size_t from = 0; from + 2400 <= x.size(); from += 2400)
            if (goertzel(x, from, 2400, 6000.0 * ratio) > goertzel(x, from, 2400, 3000.0 * ratio)) {
                switchAt = static_cast<double>(from) / sr;
                break;
            }
        // A grain reads ratio x W frames from its start, so its middle lies
        // ratio x 2400 frames ahead of the position: the switch comes about
        // 0.05 s early at ratio 1 and 0.1 s at ratio 2.
        EXPECT_GE(switchAt, 1.0 - 0.1 * ratio);
        EXPECT_LE(switchAt, 1.1);
    }
}

// ---- Window, hop and limits --------------------------------------------------------------

// Window 0.1 s, overlap 4: W 4800, a start every 1200 samples on each
// channel, each grain sweeping the window table over W.
TEST(TimeStretchTest, WindowAndOverlapSetTheGrainLengthAndTheSpacing) {
    GeneratorHarness h;
    auto g = stretch({.source = noise(48000, 2), .position = 0.5, .overlap = 4, .seed = 3, .windowSize = 0.1});
    renderGuardedBlocks(h, g, 7);  // 3584 samples: starts at 0, 1200, 2400
    EXPECT_EQ(g->windowSamples(), 4800);
    for (int c = 0; c < 2; ++c) {
        SCOPED_TRACE(c);
        ASSERT_EQ(g->pool(c).activeCount(), 3);
        EXPECT_EQ(g->pool(c).nextHopSize(), 1200.0);
        for (int j = 0; j < 3; ++j) {
            EXPECT_EQ(g->pool(c).activeGrain(j).remaining, 4800 - (3584 - 1200 * j)) << j;
            EXPECT_EQ(g->pool(c).activeGrain(j).windowInc, 32768.0 / 4800.0) << j;
        }
    }
}

// Overlap 0 acts as 1, a window of 0 s as 1 ms (48 samples); the window in
// samples stays that of the first block's rate.
TEST(TimeStretchTest, TheLimitsAreRaisedAtConstructionAndTheWindowKeepsTheFirstBlocksRate) {
    auto g = stretch({.source = noise(4800, 1), .overlap = 0, .seed = 3, .windowSize = 0.0});
    EXPECT_EQ(g->overlap(), 1);
    EXPECT_EQ(g->windowSize(), 0.001);
    GeneratorHarness h;
    renderGuardedBlocks(h, g, 1);
    EXPECT_EQ(g->windowSamples(), 48);
    EXPECT_EQ(g->pool(0).nextHopSize(), 48.0);

    auto tied = stretch({.source = noise(48000, 1), .overlap = 4, .seed = 3, .windowSize = 0.1});
    renderGuardedBlocks(h, tied, 1);
    GeneratorHarness faster({.sampleRate = 96000.0});
    renderGuardedBlocks(faster, tied, 4);
    EXPECT_EQ(tied->windowSamples(), 4800);
    EXPECT_EQ(tied->pool(0).nextHopSize(), 1200.0);
}

// Jitter 1: lengths from 4 samples up to about 2W, each read from a grain
// in its first sample as the window step it was given.
TEST(TimeStretchTest, FullLengthJitterGivesGrainsFromFourSamplesToAboutTwiceTheWindow) {
    GeneratorHarness h;
    auto g = stretch({.source = noise(48000, 1), .overlap = 4, .grainDurationJitter = 1.0, .seed = 3, .windowSize = 0.1});
    std::int64_t shortest = 1 << 30;
    std::int64_t longest = 0;
    for (int n = 0; n < 400 * 1200; ++n) {
        g->calculatedSamples(h.beginSegment({.length = 1}), 1);
        for (int j = 0; j < g->pool(0).activeCount(); ++j) {
            const GrainState& grain = g->pool(0).activeGrain(j);
            if (grain.windowPhase != grain.windowInc) continue;
            const auto length = static_cast<std::int64_t>(std::llround(32768.0 / grain.windowInc));
            shortest = std::min(shortest, length);
            longest = std::max(longest, length);
        }
    }
    // Of 400 lengths spread evenly over 4 ... 9600, the least and the most
    // lie within 2 % of the ends.
    EXPECT_GE(shortest, 4);
    EXPECT_LT(shortest, 200);
    EXPECT_LT(longest, 9600);
    EXPECT_GT(longest, 9400);
}

// Overlap 100 makes an attempt every 48 samples; 64 grains of 4800 fill the
// pool. Every attempt takes two draws, and a grain that starts two more: 84
// attempts in 4000 samples, 64 of them starting grains.
TEST(TimeStretchTest, AttemptsIntoAFullPoolStillTakeTwoDraws) {
    GeneratorHarness h;
    auto g = stretch({.source = noise(48000, 1), .overlap = 100, .seed = 0x1234, .windowSize = 0.1});
    for (int n = 0; n < 4000; n += 500) g->calculatedSamples(h.beginSegment({.length = 500}), 500);
    EXPECT_EQ(g->pool(0).activeCount(), 64);
    BrellinRandom draws(0x1234);
    for (int d = 0; d < 2 * 84 + 2 * 64; ++d) draws.unit();
    EXPECT_EQ(g->rngState(), draws.state());
}

// A stereo source: two channels whose grains start together but read from
// positions and at rates of their own; a mono source: one channel.
TEST(TimeStretchTest, EachChannelIsGranulatedOnItsOwn) {
    GeneratorHarness h;
    auto g = stretch({.source = noise(48000, 2), .position = 0.5, .overlap = 4, .positionDispersion = 0.2, .pitchDispersion = 0.1,
                      .seed = 3, .windowSize = 0.1});
    EXPECT_EQ(g->outputChannelCount(), 2);
    const Channels out = renderGuardedBlocks(h, g, 10);
    ASSERT_EQ(g->pool(0).activeCount(), g->pool(1).activeCount());
    for (int j = 0; j < g->pool(0).activeCount(); ++j) {
        EXPECT_EQ(g->pool(0).activeGrain(j).remaining, g->pool(1).activeGrain(j).remaining) << j;
        EXPECT_NE(g->pool(0).activeGrain(j).phase, g->pool(1).activeGrain(j).phase) << j;
        EXPECT_NE(g->pool(0).activeGrain(j).phaseInc, g->pool(1).activeGrain(j).phaseInc) << j;
    }
    EXPECT_NE(out[0], out[1]);
    EXPECT_EQ(stretch({.source = noise(100, 1), .seed = 3})->outputChannelCount(), 1);
}

TEST(TimeStretchDeathTest, ASwappedSourceOfAnotherChannelCountStopsTheProgram) {
    GeneratorHarness h;
    auto g = stretch({.source = noise(100, 2), .seed = 3});
    EXPECT_DEATH(g->swapSource(noise(100, 1), h.engine()), "channel count");
}

TEST(TimeStretchTest, PullsAllocateNothingSwapsIncluded) {
    GeneratorHarness h;
    auto a = stretch({.source = noise(9000, 2), .position = TestSource::sine({.frequency = 2.0}) , .pitchRatio = 0.8, .overlap = 6,
                      .positionDispersion = 0.1, .pitchDispersion = 0.2, .timeDispersion = 0.002, .grainDurationJitter = 0.5,
                      .loop = true, .interpolation = TableInterpolation::cubic, .seed = 4, .windowSize = 0.01});
    auto b = stretch({.source = noise(3000, 1), .position = 0.9, .pitchRatio = 1.7, .overlap = 3,
                      .interpolation = TableInterpolation::none, .seed = 5, .windowSize = 0.005});
    const std::vector<std::shared_ptr<Generator>> roots = {a, b};
    const std::vector<std::shared_ptr<BrellinBuffer>> sources = {noise(5000, 2), noise(12000, 2), nullptr};
    const auto segments = GeneratorHarness::variedSegments();
    for (int round = 0; round < 21; ++round) {
        ASSERT_TRUE(a->swapSource(sources[static_cast<std::size_t>(round % 3)], h.engine()));
        AllocationGuard guard;
        h.pullRoots(roots, segments);
    }
}

}  // namespace
}  // namespace fuzzmoor::test
