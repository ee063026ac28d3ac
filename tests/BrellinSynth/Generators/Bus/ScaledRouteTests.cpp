// The fused route: bus `from + n` times scale times gain, added into bus `to + n`.
#include "BrellinSynth/Generators/Bus/ScaledRoute.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// The builder ignores the harness and makes a fresh stereo route on each call. Source buses 10 and
// 11 do not overlap target buses 20 and 21, and both factors are constant, so a sample arrives
// multiplied by 0.5 * 0.25 = 0.125.
FUZZMOOR_CONFORMANCE_ROW(ScaledRouteAudio) {
    ConformanceRow row;
    row.name = "ScaledRoute.Audio";
    row.make = [](GeneratorHarness&) {
        return ScaledRoute::Audio::make({.from = AudioBus{10, 2}, .to = 20, .scale = 0.5, .gain = 0.25});
    };
    row.rateClass = RateClass::audio;
    row.markers = rootRegistering;
    return row;
}

/// Bus 10 + c holds (c + 1) / 4 - k / 1024 at frame k: every frame and channel differs.
float routeSample(int c, int k) { return static_cast<float>((c + 1) / 4.0 - k / 1024.0); }

// Fills the whole block of each source bus, so it has to run before the pull that reads them. The
// values are multiples of 1/1024, which a float holds exactly, so the source adds no rounding of
// its own.
void presetRoute(GeneratorHarness& h, int channels) {
    for (int c = 0; c < channels; ++c)
        for (int k = 0; k < h.blockSize(); ++k) h.audioBus(10 + c)[static_cast<std::size_t>(k)] = routeSample(c, k);
}

TEST(ScaledRouteTest, AddsEachChannelTimesBothFactorsIntoItsTargetAndSkipsBusesOutsideTheEngine) {
    struct Case {
        std::string name;
        std::int64_t from;
        std::int64_t to;
        ValidGeneratorInput scale;
        ValidGeneratorInput gain;
        std::function<double(int)> factor;  // at frame k of the segment
        std::vector<bool> written;          // per channel
    };
    // The two moving factors count from the start of the segment, not of the block. At segment
    // frame 32 ramp is 0.5 and fall is 1.0, so the "both moving" case expects a factor of 0.5
    // there.
    const auto ramp = TestSource::line({0.0}, 1.0 / 64);
    const auto fall = TestSource::line({2.0}, -1.0 / 32);
    // The edge cases expect each channel to be judged by itself. A run starting at 255 writes
    // channel 0 to the last bus and drops channel 1, while one starting at -1 drops channel 0 and
    // writes channel 1 to bus 0.
    const std::vector<Case> cases = {
        {"two constants", 10, 4, 0.5, 0.25, [](int) { return 0.125; }, {true, true}},
        {"an envelope and a constant gain", 10, 4, ramp, 0.5, [](int k) { return k / 64.0 * 0.5; }, {true, true}},
        {"both moving", 10, 4, ramp, fall, [](int k) { return k / 64.0 * (2.0 - k / 32.0); }, {true, true}},
        {"target run crossing the last bus", 10, 255, 0.5, 1.0, [](int) { return 0.5; }, {true, false}},
        {"target before the first bus", 10, -1, 0.5, 1.0, [](int) { return 0.5; }, {false, true}},
        {"source past the last bus", 300, 4, 0.5, 1.0, [](int) { return 0.0; }, {false, false}},
    };
    // Frames 64 to 191 lie strictly inside the 512-frame block, which leaves a frame on either
    // side to show that the route keeps to its segment.
    constexpr int offset = 64;
    constexpr int length = 128;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeneratorHarness h;
        presetRoute(h, 2);
        for (int n = 0; n < 2; ++n) {
            const std::int64_t target = c.to + n;
            // A level of 0.5 beforehand tells adding from overwriting. Targets outside the engine
            // have no bus to fill.
            if (target >= 0 && target < h.engine().numAudioBuses()) h.fillAudioBus(target, 0.5f);
        }
        auto route = ScaledRoute::Audio::make({.from = AudioBus{c.from, 2}, .to = c.to, .scale = c.scale, .gain = c.gain});
        h.pullRoots({route}, {.busOffset = offset, .length = length});
        for (int n = 0; n < 2; ++n) {
            const std::int64_t target = c.to + n;
            if (!c.written[static_cast<std::size_t>(n)]) {
                if (target >= 0 && target < h.engine().numAudioBuses()) {
                    EXPECT_EQ(h.audioBusSamples(target), std::vector<float>(512, 0.5f)) << "channel " << n;
                }
                continue;
            }
            const auto bus = h.audioBusSamples(target);
            for (int k = 0; k < length; ++k) {
                // The source is read at the block frame, the factor at the segment frame. For two
                // constants, channel 0 at k = 0 gives 0.5 + (0.25 - 64/1024) * 0.125 = 0.5234375.
                const double expected = 0.5 + routeSample(n, offset + k) * c.factor(k);
                ASSERT_NEAR(bus[static_cast<std::size_t>(offset + k)], expected, 1e-7) << "channel " << n << " frame " << k;
            }
            EXPECT_EQ(bus[offset - 1], 0.5f) << "nothing before the segment";
            EXPECT_EQ(bus[offset + length], 0.5f) << "nothing after it";
        }
    }
}

TEST(ScaledRouteTest, GivesTheSameBitsWholeOrSplitAndItsResultIsTheFactor) {
    const auto render = [](const std::vector<GeneratorHarness::Segment>& segments) {
        GeneratorHarness h;
        presetRoute(h, 2);
        auto envelope = TestSource::line({0.25}, 1.0 / 512);
        // The envelope has to carry on from one segment to the next; restarting at 0.25 in each
        // piece would make the split render differ from the whole one.
        envelope->running = true;
        auto route = ScaledRoute::Audio::make({.from = AudioBus{10, 2}, .to = 4, .scale = envelope, .gain = 0.5});
        h.pullRoots({route}, segments);
        return std::vector<std::vector<float>>{h.audioBusSamples(4), h.audioBusSamples(5)};
    };
    EXPECT_EQ(render(GeneratorHarness::splitBlock(512)), render(GeneratorHarness::splitBlock(512, {1, 100, 301})));

    // No bus is preset here, so the pulled values come from the factor and not from routed
    // samples: (1 + k) * 0.5 for frames 0 to 3.
    GeneratorHarness h;
    auto route = ScaledRoute::Audio::make({.from = AudioBus{10, 2}, .to = 4, .scale = TestSource::line({1.0}, 1.0), .gain = 0.5});
    const auto pulled = h.pull(route, {.busOffset = 0, .length = 4});
    EXPECT_EQ(pulled.channel(0), (std::vector<double>{0.5, 1.0, 1.5, 2.0}));
}

TEST(ScaledRouteTest, PullsAllocateNothingInsideOrOutsideABranch) {
    GeneratorHarness h;
    presetRoute(h, 2);
    auto route = ScaledRoute::Audio::make({.from = AudioBus{10, 2}, .to = 4, .scale = TestSource::line({1.0}, 0.01), .gain = 0.5});
    // Roots and segments are vectors that allocate, so both are built before the guard starts
    // counting.
    const std::vector<std::shared_ptr<Generator>> roots{route};
    const auto segments = GeneratorHarness::variedSegments();
    AllocationGuard guard;
    h.pullRoots(roots, segments);
    {
        // Entering the branch is setup, not a pull, so its allocations are left out of the count;
        // the second pull is counted again.
        AllocationGuard::Pause pause;
        h.enterBranch();
    }
    h.pullRoots(roots, segments);
}

// The empty channel run is refused in make itself, before anything is pulled.
TEST(ScaledRouteDeathTest, RefusesARouteWithoutChannels) {
    EXPECT_DEATH(ScaledRoute::Audio::make({.from = AudioBus{10, 0}, .to = 4}), "needs at least one channel");
}

}  // namespace
}  // namespace fuzzmoor::test
