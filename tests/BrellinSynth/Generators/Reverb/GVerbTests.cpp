/*
 * Checks a stereo reverb with input diffusers, early taps, a four-line feedback network and a dry
 * path. Network delays and gains are read back after a block has been rendered, because a live
 * room size moves them during play, while diffuser lengths are fixed at construction. Other tests
 * compare whole renders to show that out-of-range controls act as their limits and that split
 * blocks give equal bits. The tests start from room30() and change single controls.
 */
#include "BrellinSynth/Generators/Reverb/GVerb.h"

#include "BrellinSynth/Generators/Routing/ChannelSelect.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/ReverbRender.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

/// The room pedal's reverb: 30 m, 3 s.
GVerb::Parameters room30(ValidGeneratorInput source) {
    return GVerb::Parameters{.source = std::move(source),
                             .roomSize = 30.0,
                             .reverbTime = 3.0,
                             .damping = 0.5,
                             .inputBandwidth = 0.75,
                             .spread = 15.0,
                             .earlyLevel = 0.4,
                             .tailLevel = 0.6,
                             .dryLevel = 0.0,
                             .sampleRate = 48000.0};
}

std::shared_ptr<GVerb::Audio> gverb(const GVerb::Parameters& p) { return std::make_shared<GVerb::Audio>(p); }

FUZZMOOR_CONFORMANCE_ROW(GVerbAudio) {
    ConformanceRow row;
    row.name = "GVerb.Audio";
    row.make = [](GeneratorHarness&) {
        GVerb::Parameters p = room30(TestSource::sine({.frequency = 441.0}));
        p.dryLevel = 0.5;
        return gverb(p);
    };
    row.rateClass = RateClass::audio;
    row.outputChannels = 2;
    return row;
}
// A room size from a source behaves differently from a constant one: the network follows it while
// the diffusers keep their 30 m lengths. Hence a row of its own.
FUZZMOOR_CONFORMANCE_ROW(GVerbAudioLiveRoom) {
    ConformanceRow row;
    row.name = "GVerb.Audio (live room size)";
    row.make = [](GeneratorHarness&) {
        GVerb::Parameters p = room30(TestSource::sine({.frequency = 441.0}));
        p.roomSize = TestSource::line({5.0}, 0.01);
        return gverb(p);
    };
    row.rateClass = RateClass::audio;
    row.outputChannels = 2;
    return row;
}

TEST(GVerbTest, ARoomOf30MetresAnd3SecondsSetsItsLinesGainsTapsAndDiffusers) {
    GeneratorHarness h;
    auto verb = gverb(room30(0.0));
    EXPECT_EQ(verb->fdnMaxSize(), 43352);
    EXPECT_EQ(verb->inputDiffuserLength(), 419);
    EXPECT_EQ(verb->diffuserLengths(0), (std::array<int, 3>{320, 1196, 743}));
    EXPECT_EQ(verb->diffuserLengths(1), (std::array<int, 3>{302, 1128, 829}));
    // One block has to run before the delays and gains below are read; the diffuser lengths above
    // are ready once the generator is built.
    renderBlocks(h, verb, 1);
    // The first delay fits 30 * 48000 / 340 = 4235.3, rounded.
    EXPECT_EQ(verb->fdnDelays(), (std::array<int, 4>{4235, 3458, 2994, 2678}));
    EXPECT_EQ(verb->tapDelays(), (std::array<int, 4>{1741, 1275, 661, 5}));
    // Each magnitude is 0.001^(delay / (48000 * 3)), a fall of 60 dB over the 3 s reverb time: a
    // delay of 4235 gives 0.81615, and the tap at 1741 gives 0.91988. The network's gains are
    // negative, the taps' positive.
    const std::array<double, 4> gains = {-0.81615, -0.84715, -0.86621, -0.87944};
    const std::array<double, 4> tapGains = {0.91988, 0.94067, 0.96879, 0.99976};
    for (std::size_t j = 0; j < 4; ++j) {
        EXPECT_NEAR(verb->fdnGains()[j], gains[j], 1e-5) << j;
        EXPECT_NEAR(verb->tapGains()[j], tapGains[j], 1e-5) << j;
    }
}

TEST(GVerbTest, ALiveRoomSizeMovesTheNetworkButTheDiffusersStaySizedFor30Metres) {
    GeneratorHarness h;
    GVerb::Parameters p = room30(0.0);
    // Kept in a variable so that the room can change between renders of the same generator.
    auto size = TestSource::constant(1.0);
    p.roomSize = size;
    auto verb = gverb(p);
    EXPECT_EQ(verb->diffuserLengths(0), (std::array<int, 3>{320, 1196, 743}));
    renderBlocks(h, verb, 1);
    // The delay follows the room and is rounded to the nearest sample: 48000 / 340 = 141.2 here,
    // and 14117.6 becomes 14118 at 100 m.
    EXPECT_EQ(verb->fdnDelays()[0], 141);
    size->scalar = 100.0;
    renderBlocks(h, verb, 1);
    EXPECT_EQ(verb->fdnDelays()[0], 14118);
    EXPECT_EQ(verb->inputDiffuserLength(), 419);

    // A constant room sizes them for itself, held within 1...300 m.
    p.roomSize = 100.0;
    EXPECT_NE(gverb(p)->diffuserLengths(0), (std::array<int, 3>{320, 1196, 743}));
    p.roomSize = 500.0;
    const auto largest = gverb(p)->diffuserLengths(1);
    p.roomSize = 300.0;
    EXPECT_EQ(gverb(p)->diffuserLengths(1), largest);
}

TEST(GVerbTest, OutOfRangeControlsActAsTheirLimits) {
    // Each call builds its own harness, source and generator, so two results differ only through
    // the room and time passed in.
    const auto run = [](double room, double time) {
        GeneratorHarness h;
        GVerb::Parameters p = room30(runningNoise(2000));
        p.roomSize = TestSource::constant(room);  // live, so the diffusers are alike
        p.reverbTime = time;
        return renderBlocks(h, gverb(p), 30);
    };
    EXPECT_EQ(run(500.0, 3.0), run(300.0, 3.0));
    EXPECT_EQ(run(nan, 3.0), run(300.0, 3.0));
    EXPECT_EQ(run(0.0, 3.0), run(1.0, 3.0));
    EXPECT_EQ(run(10.0, 0.0), run(10.0, 0.001));
    // Without this, the equality above would also hold for a reverb time that had no effect at
    // all.
    EXPECT_NE(run(10.0, 0.0), run(10.0, 0.01));

    // Beyond 120 kHz the early taps of a 300 m room pass the tap line and stop
    // at its last slot; the network's delays stay inside their lines.
    GeneratorHarness h;
    GVerb::Parameters p = room30(0.0);
    p.roomSize = 300.0;
    p.sampleRate = 192000.0;
    auto verb = gverb(p);
    renderBlocks(h, verb, 1);
    EXPECT_EQ(verb->tapDelays(), (std::array<int, 4>{43999, 43999, 26263, 5}));
    for (const int delay : verb->fdnDelays()) EXPECT_LT(delay, verb->fdnMaxSize());
    // 300 * 192000 / 340 = 169411.8, rounded. The lines have to grow with the sample rate, as the
    // 43352 samples used at 48 kHz would be too short.
    EXPECT_EQ(verb->fdnDelays()[0], 169412);
}

TEST(GVerbTest, TheDryPathAloneAndAClosedBandLimiterPassOnlyTheScaledInput) {
    struct Case {
        double bandwidth, early, tail, dry;
    };
    // In the first case both wet levels are 0, leaving the input unchanged. In the second,
    // bandwidth 0 lets nothing into the reverb, so its levels do not matter and half the input
    // remains. The third also drops the dry share, so the output must be exactly 0.
    for (const Case c : {Case{0.75, 0.0, 0.0, 1.0}, Case{0.0, 0.4, 0.6, 0.5}, Case{0.0, 1.0, 1.0, 0.0}}) {
        SCOPED_TRACE(testing::Message() << "bandwidth " << c.bandwidth << ", levels " << c.early << ", " << c.tail
                                        << ", " << c.dry);
        GeneratorHarness h;
        GVerb::Parameters p = room30(runningNoise());
        p.inputBandwidth = c.bandwidth;
        p.earlyLevel = c.early;
        p.tailLevel = c.tail;
        p.dryLevel = c.dry;
        const Channels out = renderBlocks(h, gverb(p), 20);
        for (const auto& side : out)
            for (std::size_t n = 0; n < side.size(); ++n)
                ASSERT_EQ(side[n], c.dry * hashNoise(static_cast<std::int64_t>(n))) << n;
    }
}

TEST(GVerbTest, SplitBlocksAndTheChannelSelectorsGiveTheSameBits) {
    expectSplitBlocksAndSelectorsAgree([] {
        GVerb::Parameters p = room30(runningNoise());
        // The room changes while playing, so the delays move during the run and have to move at
        // the same samples however the blocks are split.
        p.roomSize = TestSource::line({10.0}, 0.003);
        p.dryLevel = 0.3;
        p.mul = 0.5;
        p.add = 0.1;
        return gverb(p);
    });
}

TEST(GVerbTest, PullsAllocateNothing) {
    expectPullsAllocateNothing([](ValidGeneratorInput in) {
        GVerb::Parameters p = room30(std::move(in));
        // Room size and reverb time both come from sources, so working out new delays and gains
        // during play must not allocate either.
        p.roomSize = runningNoise();
        p.reverbTime = TestSource::line({0.5}, 0.01);
        p.mul = 0.5;
        return gverb(p);
    });
}

}  // namespace
}  // namespace fuzzmoor::test
