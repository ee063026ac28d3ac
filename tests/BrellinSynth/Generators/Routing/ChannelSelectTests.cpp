/*
 * Checks that picking one channel out of a source copies it sample for sample at audio rate and
 * ramps to its first sample at control rate. A test builds a harness and a generator, pulls a
 * segment with calculatedSamples and compares the samples. The harness must move on with
 * nextSegment before a second pull can see a changed source, because a source is computed once per
 * segment however often it is read. The computes counter on the source makes those pulls visible.
 */
#include "BrellinSynth/Generators/Routing/ChannelSelect.h"

#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// Channel c, sample i of the two-channel source: tells channels and positions apart.
double stereoSample(int c, int i) { return 100.0 * (c + 1) + i; }

TEST(ChannelSelectAudioTest, CopiesTheChosenChannelOrGivesZeros) {
    struct Case {
        std::string name;
        // Sixty-four bits wide, so the table can hold the largest std::int64_t: an index that far
        // out must give zeros and not wrap round to a real channel.
        std::int64_t channel;
        int expectedChannel;  // -1: zeros
    };
    const std::vector<Case> cases{
        {"first", 0, 0},
        {"second", 1, 1},
        {"pastTheLast", 2, -1},
        {"negative", -1, -1},
        {"huge", std::numeric_limits<std::int64_t>::max(), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeneratorHarness h;
        auto source = std::make_shared<TestSource>(2, stereoSample);
        auto select = ChannelSelect::audio(source, c.channel);
        // The segment starts 100 frames into the block, yet positions count from the segment's own
        // first frame: sample 0 is 100.0 for channel 0 and 200.0 for channel 1.
        const BlockResult out = select->calculatedSamples(h.graph({.busOffset = 100, .length = 200}), 200);

        ASSERT_EQ(out.channelCount, 1);
        EXPECT_EQ(source->computes, 1);  // pulled even when the channel is missing
        for (int i = 0; i < 200; ++i) {
            const double expected = c.expectedChannel < 0 ? 0.0 : stereoSample(c.expectedChannel, i);
            ASSERT_EQ(out.channel(0)[i], expected) << "sample " << i;
        }
    }
}

TEST(ChannelSelectAudioTest, ConstantSourceIsOneChannel) {
    GeneratorHarness h;
    // A plain number acts as a source with one channel, so channel 0 carries 0.3 and channel 1 is
    // already past the end and gives zeros.
    ChannelSelect::Audio first(0.3, 0);
    ChannelSelect::Audio second(0.3, 1);
    const SynthGraph graph = h.graph({.length = 64});
    const BlockResult a = first.calculatedSamples(graph, 64);
    const BlockResult b = second.calculatedSamples(graph, 64);
    for (int i = 0; i < 64; ++i) {
        ASSERT_EQ(a.channel(0)[i], 0.3);
        ASSERT_EQ(b.channel(0)[i], 0.0);
    }
}

TEST(ChannelSelectAudioTest, FollowsTheSourceFromSegmentToSegment) {
    GeneratorHarness h;
    double level = 0.25;
    // level is captured by reference so the test can change the source between pulls. Channel 0
    // holds -1.0, which would show up at once if the wrong channel were copied.
    auto source = std::make_shared<TestSource>(2, [&level](int c, int) { return c == 1 ? level : -1.0; });
    auto select = ChannelSelect::audio(source, 1);

    EXPECT_EQ(select->calculatedSamples(h.graph({.length = 128}), 128).channel(0)[127], 0.25);
    level = 0.75;
    h.nextSegment();
    EXPECT_EQ(select->calculatedSamples(h.graph({.length = 128}), 128).channel(0)[0], 0.75);
    EXPECT_EQ(source->computes, 2);
}

// ---- Control rate ----------------------------------------------------------

TEST(ChannelSelectControlTest, RampsFromTheLastValueToTheChannelsFirstSample) {
    GeneratorHarness h({.controlBlockSize = 64});
    double level = 0.5;
    // Channel 1 rises by one per sample, so a target of exactly level proves that sample 0 is the
    // one read. With level 0.5, sample 1 would already give 1.5.
    auto source = std::make_shared<TestSource>(2, [&level](int c, int i) { return c == 1 ? level + i : -9.0; });
    auto select = ChannelSelect::control(source, 1);

    // Block-rate: a whole 512-sample segment is one compute, whatever the control block.
    const BlockResult first = select->calculatedSamples(h.graph({.length = 512}), 512);
    ASSERT_EQ(first.channelCount, 1);
    ASSERT_GE(first.length, 512);
    // The ramp climbs from 0 to 0.5 in 512 equal steps and not in 64: sample 0 is 0.5 / 512,
    // sample 255 is 0.25 and sample 511 lands on the target.
    for (int i = 0; i < 512; ++i) ASSERT_DOUBLE_EQ(first.channel(0)[i], 0.5 * (i + 1) / 512.0) << "sample " << i;
    EXPECT_EQ(first.channel(0)[511], 0.5);
    EXPECT_EQ(select->previousOutputValue(), 0.5);
    EXPECT_EQ(source->computes, 1);

    level = 1.5;
    h.nextSegment();
    // The scalar read is the target a compute would ramp to now, not the last output.
    EXPECT_EQ(select->floatValue(h.graph({.length = 64})), 1.5);
    const BlockResult second = select->calculatedSamples(h.graph({.length = 64}), 64);
    // The ramp starts from 0.5, where the first pull ended, so the scalar read in between did not
    // move the last output. The distance of 1.0 is covered in 64 steps of 1/64.
    EXPECT_DOUBLE_EQ(second.channel(0)[0], 0.5 + 1.0 / 64.0);
    EXPECT_EQ(second.channel(0)[63], 1.5);
    EXPECT_EQ(source->computes, 2);  // the scalar read and the compute share one pull
}

TEST(ChannelSelectControlTest, MissingChannelTargetsZero) {
    GeneratorHarness h({.controlBlockSize = 64});
    auto source = std::make_shared<TestSource>(2, stereoSample);
    auto select = ChannelSelect::control(source, 2);
    // Starting from 1.0 makes the fall to zero visible; from 0 the output would be flat. Over 32
    // samples the value is 1 - (i + 1) / 32, hence 0.5 at sample 15.
    select->setPreviousOutputValue(1.0);

    EXPECT_EQ(select->floatValue(h.graph({.length = 32})), 0.0);
    const BlockResult out = select->calculatedSamples(h.graph({.length = 32}), 32);
    EXPECT_DOUBLE_EQ(out.channel(0)[15], 0.5);
    EXPECT_EQ(out.channel(0)[31], 0.0);
}

TEST(ChannelSelectControlTest, EmptyComputeStillMovesTheLastValue) {
    GeneratorHarness h({.controlBlockSize = 64});
    auto select = ChannelSelect::control(std::make_shared<TestSource>(2, stereoSample), 1);
    // The segment has 64 frames but the pull asks for none: nothing is written, and the last value
    // still jumps to the target, 200.0.
    const BlockResult out = select->calculatedSamples(h.graph({.length = 64}), 0);
    EXPECT_EQ(out.channelCount, 1);
    EXPECT_EQ(out.length, 0);
    EXPECT_EQ(select->previousOutputValue(), stereoSample(1, 0));
}

}  // namespace
}  // namespace fuzzmoor::test
