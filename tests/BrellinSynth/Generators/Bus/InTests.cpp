/*
 * Tests the generators that read buses: audio buses read sample by sample, control buses smoothed
 * into ramps, and several audio buses mixed into one run of channels. Each test puts known values
 * on the engine's buses, pulls a generator for a chosen segment and compares the samples. An audio
 * read depends only on the bus and the segment's offset, while a control read also depends on the
 * value the same generator reached before, so the order of pulls matters in those tests.
 */
#include "BrellinSynth/Generators/Bus/In.h"
#include "BrellinSynth/Generators/Bus/MixIn.h"
#include "tests/support/GeneratorHarness.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

/// Bus b holds b + j / 1024 at frame j: every sample names its bus and frame,
/// and is exact in single precision for the values used here.
void markBuses(GeneratorHarness& h, std::initializer_list<int> buses) {
    for (int b : buses) {
        auto bus = h.audioBus(b);
        for (std::size_t j = 0; j < bus.size(); ++j) bus[j] = static_cast<float>(b) + static_cast<float>(j) / 1024.0f;
    }
}

// Repeats the single-precision sum of markBuses before widening, which allows exact comparison.
double marked(int bus, int frame) { return static_cast<double>(static_cast<float>(bus) + static_cast<float>(frame) / 1024.0f); }

// The cuts give the segments {0, 100}, {100, 64} and {164, 348}. Bus 12 is marked but lies outside
// the run, so reading one bus too far would show.
TEST(InAudioTest, AudioBusReadsEachBusFromTheSegmentOffset) {
    GeneratorHarness h;
    markBuses(h, {10, 11, 12});
    auto in = std::make_shared<In::Audio>(AudioBus{10, 2});
    EXPECT_EQ(in->outputChannelCount(), 2);

    for (const auto& segment : GeneratorHarness::splitBlock(512, {100, 164})) {
        const auto pulled = h.pull(in, segment);
        ASSERT_EQ(pulled.channelCount(), 2);
        for (int c = 0; c < 2; ++c)
            for (int j = 0; j < segment.length; ++j)
                ASSERT_EQ(pulled.channel(c)[j], marked(10 + c, segment.busOffset + j)) << "channel " << c << " frame " << j;
    }
}

TEST(InAudioTest, PlainIndexIsOneChannelAndExplicitCountsAreHonoured) {
    GeneratorHarness h;
    markBuses(h, {10, 11, 12});
    EXPECT_EQ(In::Audio(10).outputChannelCount(), 1);
    const auto pulled = h.pull(std::make_shared<In::Audio>(10), {.busOffset = 8, .length = 4});
    ASSERT_EQ(pulled.channelCount(), 1);
    EXPECT_EQ(pulled.channel(0)[0], marked(10, 8));

    const auto three = h.pull(std::make_shared<In::Audio>(10, 3), {.busOffset = 0, .length = 4});
    ASSERT_EQ(three.channelCount(), 3);
    EXPECT_EQ(three.channel(2)[3], marked(12, 3));
}

// The run covers buses 254 to 257 and the engine ends at 255. The generator keeps its four
// channels and fills the missing two with zeros instead of becoming narrower.
TEST(InAudioTest, ChannelsPastTheLastBusAreZeros) {
    GeneratorHarness h;
    markBuses(h, {254, 255});
    auto in = std::make_shared<In::Audio>(AudioBus{254, 4});
    const auto pulled = h.pull(in, {.busOffset = 0, .length = 16});
    ASSERT_EQ(pulled.channelCount(), 4);
    EXPECT_EQ(pulled.channel(1)[15], marked(255, 15));
    EXPECT_EQ(pulled.channel(2), std::vector<double>(16, 0.0));
    EXPECT_EQ(pulled.channel(3), std::vector<double>(16, 0.0));
}

// The scalar is frame 300 of the bus, 7 + 300 / 1024 = 7.29296875, taken straight from the engine.
// The serial of 0 shows that the generator has not computed.
TEST(InAudioTest, FloatValueReadsTheBusAtTheSegmentStartWithoutComputing) {
    GeneratorHarness h;
    markBuses(h, {7});
    In::Audio in(7);
    h.beginSegment({.busOffset = 300, .length = 10});
    EXPECT_EQ(in.floatValue(h.graph()), marked(7, 300));
    EXPECT_EQ(in.segmentSerial(), 0u) << "a scalar read of a bus needs no compute";
    EXPECT_EQ(In::Audio(-1).floatValue(h.graph()), 0.0);
    EXPECT_EQ(In::Audio(256).floatValue(h.graph()), 0.0);
}

// Sample i of n is previous + (new - previous) * (i + 1) / n, so a step from 0 to 1 over four
// samples starts at 0.25 and ends exactly on 1. The next segment starts from that end value and
// therefore stays flat.
TEST(InControlTest, AStepOnTheBusBecomesARampEndingOnTheNewValueThenHolds) {
    GeneratorHarness h;
    auto in = std::make_shared<In::Control>(ControlBus{20, 1});
    EXPECT_TRUE(in->needsInterpolation());
    h.controlBus(20) = 0.0f;
    EXPECT_EQ(h.pull(in, {.busOffset = 0, .length = 4}).channel(0), std::vector<double>(4, 0.0));

    h.controlBus(20) = 1.0f;
    EXPECT_EQ(h.pull(in, {.busOffset = 4, .length = 4}).channel(0), (std::vector<double>{0.25, 0.5, 0.75, 1.0}));
    EXPECT_EQ(in->previousOutputValue(), 1.0);
    EXPECT_EQ(h.pull(in, {.busOffset = 8, .length = 4}).channel(0), std::vector<double>(4, 1.0));
}

// A new generator ramps from 0. Sample 255 is 2 * 256 / 512 = 1; a ramp over one control block
// would already have reached 2 at sample 63.
TEST(InControlTest, TheRampSpansTheWholeSegmentNotAControlBlock) {
    GeneratorHarness h;  // control block 64
    h.controlBus(3) = 2.0f;
    const auto pulled = h.pull(std::make_shared<In::Control>(3), {.busOffset = 0, .length = 512});
    const auto& ramp = pulled.channel(0);
    EXPECT_DOUBLE_EQ(ramp[0], 2.0 / 512);
    EXPECT_DOUBLE_EQ(ramp[255], 1.0);
    EXPECT_EQ(ramp[511], 2.0);
}

// The first pull leaves the previous values at 4, -8 and 0. Then only channel 0 has a new target,
// and over two samples it goes from 4 through 2 to 0 while channel 1 holds -8. Bus 4096 does not
// exist, so channel 2 stays at 0.
TEST(InControlTest, EachChannelRampsFromItsOwnPreviousValue) {
    GeneratorHarness h;
    auto in = std::make_shared<In::Control>(ControlBus{4094, 3});  // channel 2 lies past the last bus
    h.controlBus(4094) = 4.0f;
    h.controlBus(4095) = -8.0f;
    h.pull(in, {.busOffset = 0, .length = 4});
    h.controlBus(4094) = 0.0f;
    const auto pulled = h.pull(in, {.busOffset = 0, .length = 2});
    EXPECT_EQ(pulled.channel(0), (std::vector<double>{2.0, 0.0}));
    EXPECT_EQ(pulled.channel(1), (std::vector<double>{-8.0, -8.0}));
    EXPECT_EQ(pulled.channel(2), (std::vector<double>{0.0, 0.0}));
    EXPECT_EQ(in->previousOutputValue(1), -8.0);
    // The scalar belongs to the first channel, whose bus is now 0; the second channel's would be
    // -8.
    EXPECT_EQ(in->floatValue(h.graph()), 0.0);
}

// An empty segment has no samples to ramp over, so the value is taken at once. Had it been
// ignored, the next pull would give 1.5 and 3 instead of 3 and 3.
TEST(InControlTest, AComputeOfNoSamplesStillTakesTheNewValue) {
    GeneratorHarness h;
    auto in = std::make_shared<In::Control>(5);
    h.controlBus(5) = 3.0f;
    h.pull(in, {.busOffset = 0, .length = 0});
    EXPECT_EQ(in->previousOutputValue(), 3.0);
    EXPECT_EQ(h.pull(in, {.busOffset = 0, .length = 2}).channel(0), (std::vector<double>{3.0, 3.0}));
}

// Channel c of the result is the sum of channel c of each run: buses 2 and 6 make channel 0, buses
// 3 and 7 make channel 1.
TEST(MixInAudioTest, SumsChannelByChannelAcrossBuses) {
    GeneratorHarness h;
    markBuses(h, {2, 3, 6, 7});
    auto mix = std::make_shared<MixIn::Audio>(std::vector<AudioBus>{{2, 2}, {6, 2}});
    EXPECT_EQ(mix->outputChannelCount(), 2);
    const auto pulled = h.pull(mix, {.busOffset = 40, .length = 8});
    ASSERT_EQ(pulled.channelCount(), 2);
    for (int j = 0; j < 8; ++j) {
        EXPECT_EQ(pulled.channel(0)[j], marked(2, 40 + j) + marked(6, 40 + j));
        EXPECT_EQ(pulled.channel(1)[j], marked(3, 40 + j) + marked(7, 40 + j));
    }
}

// Multiply and add act once on the finished sum: (0.5 + 0.25) * 2 + 1 = 2.5. Applied to each bus,
// the 1 would count twice and give 3.5. The add also reaches channel 1, whose inputs are silent or
// missing.
TEST(MixInAudioTest, AppliesMulAddAndSkipsBusesOutsideTheEngine) {
    GeneratorHarness h;
    h.fillAudioBus(2, 0.5f);
    h.fillAudioBus(255, 0.25f);
    auto mix = std::make_shared<MixIn::Audio>(std::vector<AudioBus>{{2, 2}, {255, 2}}, 2.0, 1.0);
    const auto pulled = h.pull(mix, {.busOffset = 0, .length = 4});
    EXPECT_EQ(pulled.channel(0), std::vector<double>(4, (0.5 + 0.25) * 2 + 1));  // buses 2 and 255
    EXPECT_EQ(pulled.channel(1), std::vector<double>(4, 0.0 * 2 + 1));           // bus 3; bus 256 is missing
}

// In single precision 1 + 1e-8 rounds back to 1, so the quiet bus would vanish if the sum were
// kept as a float.
TEST(MixInAudioTest, RunningSumStaysInDoublePrecision) {
    GeneratorHarness h;
    h.fillAudioBus(10, 1.0f);
    h.fillAudioBus(11, 1e-8f);
    auto mix = std::make_shared<MixIn::Audio>(std::vector<AudioBus>{{10, 1}, {11, 1}});
    EXPECT_EQ(h.pull(mix, {.busOffset = 0, .length = 1}).channel(0)[0], 1.0 + static_cast<double>(1e-8f));
}

}  // namespace
}  // namespace fuzzmoor::test
