/*
 * Pins down when a generator computes and when it answers from the result it already holds. In the
 * plain pull, a result is reused within a segment as long as it has a channel and enough samples.
 * Control generators split a longer segment into control blocks and gather the pieces in an
 * assembly buffer, while a block-rate one follows the plain pull. Test generators record the count
 * of each compute, so the expectations can tell a cache hit from a recompute. The scalar and block
 * reads go through the same cache, which is why they are tested for extra computes too.
 */
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/ControlGenerator.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// ---- The plain pull --------------------------------------------------------

struct PlainPullCase {
    std::string name;
    // Decides how much the compute hands back: the whole buffer, exactly the requested samples, or
    // no channel. This sets which later pulls the cache can serve.
    TestSource::Returns returns;
    int firstCount;
    int secondCount;
    bool newSegmentBetween;
    // The count passed to each compute, in order. Its size is also the number of computes, from
    // which the expected sample value is derived.
    std::vector<int> expectedComputes;
    bool secondIsFirst;  // the second pull answers with the very result of the first
};

// Lets GoogleTest print the case name in failure messages instead of the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const PlainPullCase& c) { return out << c.name; }

class PlainPullTest : public ::testing::TestWithParam<PlainPullCase> {};

TEST_P(PlainPullTest, ComputesAtMostOncePerSegmentWhileTheCacheHoldsEnough) {
    const PlainPullCase& c = GetParam();
    GeneratorHarness h;
    auto generator = TestSource::recorder(1, c.returns);
    const SynthGraph graph = h.graph({.length = 512});

    const BlockResult first = generator->calculatedSamples(graph, c.firstCount);
    // The graph made before is pulled again afterwards, so a recompute has to follow from the
    // engine's new segment and not from a new graph.
    if (c.newSegmentBetween) h.nextSegment();
    const BlockResult second = generator->calculatedSamples(graph, c.secondCount);

    EXPECT_EQ(generator->counts, c.expectedComputes);
    // Compares the channel pointer and the length, not whether a compute ran. A recompute into the
    // same storage with the same length therefore counts as the same result: newSegmentRecomputes
    // computes twice and still expects true, while 100 then 200 exact samples differ in length and
    // expect false.
    EXPECT_EQ(second.channels == first.channels && second.length == first.length, c.secondIsFirst);
    EXPECT_EQ(generator->segmentSerial(), h.engine().segmentSerial());
    // A result without channels has nothing to read, and a pull for zero samples promises no first
    // sample. Otherwise the nth compute starts at n * 1000, so two computes must show 2000.
    if (!second.empty() && c.secondCount > 0) {
        // Whatever served the pull, its samples are the latest compute's.
        EXPECT_EQ(second.channel(0)[0], 1000.0 * static_cast<double>(c.expectedComputes.size()));
    }
}

using R = TestSource::Returns;
// An exact result of 100 samples cannot serve 200, so that case computes again, while 200 samples
// can serve 100. An empty result still satisfies a pull for zero as long as it has a channel.
// Without a channel nothing counts as held, so even an equal pull computes again.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlainPullTest,
    ::testing::Values(
        PlainPullCase{"twoConsumersSameCount", R::wholeBuffer, 128, 128, false, {128}, true},
        PlainPullCase{"largerPullServedByWholeBuffer", R::wholeBuffer, 100, 512, false, {100}, true},
        PlainPullCase{"largerPullRecomputesExactCount", R::exactCount, 100, 200, false, {100, 200}, false},
        PlainPullCase{"smallerPullServedByExactCount", R::exactCount, 200, 100, false, {200}, true},
        PlainPullCase{"countZeroServedByCachedChannel", R::exactCount, 100, 0, false, {100}, true},
        PlainPullCase{"countZeroAfterCountZero", R::exactCount, 0, 0, false, {0}, true},
        PlainPullCase{"noChannelRecomputes", R::noChannel, 64, 64, false, {64, 64}, true},
        PlainPullCase{"newSegmentRecomputes", R::wholeBuffer, 64, 64, true, {64, 64}, true}),
    [](const ::testing::TestParamInfo<PlainPullCase>& info) { return info.param.name; });

TEST(PlainPullTest, BlockRateControlUsesThePlainPullOverItsExactCountRamp) {
    // A block-rate control generator with the default ramp: no control-block
    // assembly, and a larger second pull computes again (advancing twice).
    GeneratorHarness h({.controlBlockSize = 64});
    auto generator = std::make_shared<TestBlockRateControl>(1.0);
    const SynthGraph graph = h.graph({.length = 512});

    const BlockResult whole = generator->calculatedSamples(graph, 256);
    ASSERT_EQ(whole.channelCount, 1);
    EXPECT_EQ(whole.length, 256);
    // The ramp from 0 to 1 is spread over the 256 requested samples, with sample i at (i + 1) /
    // 256, so it reaches 1 exactly at index 255. The control block size of 64 plays no part.
    EXPECT_DOUBLE_EQ(whole.channel(0)[0], 1.0 / 256);
    EXPECT_EQ(whole.channel(0)[255], 1.0);

    EXPECT_EQ(generator->calculatedSamples(graph, 100).channels, whole.channels);  // served
    const BlockResult again = generator->calculatedSamples(graph, 300);  // computes: holds 1 now
    EXPECT_EQ(again.length, 300);
    EXPECT_EQ(again.channel(0)[0], 1.0);
}

// ---- The control-block pull ------------------------------------------------

TEST(ControlBlockPullTest, ASegmentWithinOneControlBlockIsOneCompute) {
    // A full control block, a partial one and an empty segment. Zero samples still cause one
    // compute.
    for (int count : {64, 40, 0}) {
        // Harness and generator are new for each count, so neither a cached result nor a ramp that
        // has already moved carries over.
        GeneratorHarness h({.controlBlockSize = 64});
        auto generator = std::make_shared<TestControl>(1.0);
        const BlockResult result = generator->calculatedSamples(h.graph({.length = count}), count);
        EXPECT_EQ(generator->counts, std::vector<int>{count});
        // The compute's own result is cached, not the assembly buffer.
        EXPECT_EQ(result.length, count);
        EXPECT_NE(result.channels, generator->subBlockBuffer().channels);
    }
}

TEST(ControlBlockPullTest, ALongerSegmentIsAssembledAtControlBlockOffsets) {
    GeneratorHarness h({.controlBlockSize = 64});
    auto generator = std::make_shared<TestControl>(1.0);

    const BlockResult result = generator->calculatedSamples(h.graph({.length = 100}), 100);
    // 100 samples are one full control block of 64 and a remainder of 36.
    EXPECT_EQ(generator->counts, (std::vector<int>{64, 36}));
    EXPECT_EQ(result.channels, generator->subBlockBuffer().channels);
    // The assembly reports a full block although only 100 samples were computed. This lets the
    // later pull for 512 be served, but samples from index 100 on are not part of this segment.
    EXPECT_EQ(result.length, 512);
    // Block 0 ramps 0 -> 1 over 64 samples, block 1 holds 1 from index 64 on.
    EXPECT_DOUBLE_EQ(result.channel(0)[0], 1.0 / 64);
    EXPECT_EQ(result.channel(0)[63], 1.0);
    EXPECT_EQ(result.channel(0)[64], 1.0);
    EXPECT_EQ(result.channel(0)[99], 1.0);
    EXPECT_EQ(result.channel(0)[100], 0.0);  // never written

    // Served from the assembly for any count this segment.
    EXPECT_EQ(generator->calculatedSamples(h.graph({.length = 100}), 512).channels, result.channels);
    EXPECT_EQ(generator->counts.size(), 2u);
}

TEST(ControlBlockPullTest, AFreshDefaultRampOfOneRisesOverTheFirstBlockThenHolds) {
    GeneratorHarness h({.controlBlockSize = 64});
    auto generator = std::make_shared<TestControl>(1.0);
    const BlockResult result = generator->calculatedSamples(h.graph({.length = 512}), 512);
    // 512 / 64 gives eight computes of one control block each.
    EXPECT_EQ(generator->counts, std::vector<int>(8, 64));
    for (int i = 0; i < 64; ++i) EXPECT_DOUBLE_EQ(result.channel(0)[i], (i + 1) / 64.0) << i;
    for (int i = 64; i < 512; ++i) ASSERT_EQ(result.channel(0)[i], 1.0) << i;
    EXPECT_EQ(generator->previousOutputValue(), 1.0);
}

TEST(ControlBlockPullTest, ChannelsAChunkLacksAreZeroOverItsRange) {
    // Two assembly channels; the compute returns two channels, then only one.
    class NarrowingControl final : public ControlGenerator {
    public:
        NarrowingControl() : ControlGenerator(2) {}
        int outputChannelCount() const override { return 2; }
        BlockResult computeSamples(const SynthGraph&, int count) override {
            // Called before any sample is written, because the loops below trust count to fit the
            // buffer.
            checkCount(count);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < count; ++i) _result.channel(c)[i] = c + 1.0;
            BlockResult result = _result.view();
            // Only the reported channel count shrinks; the storage of channel 1 still holds 2.0.
            // An assembly that copied it regardless would show 2.0 where the test expects zeros.
            result.channelCount = channelsToReturn;
            return result;
        }
        int channelsToReturn = 2;
    };
    GeneratorHarness h({.controlBlockSize = 64});
    auto generator = std::make_shared<NarrowingControl>();

    // Fills channel 1 of the assembly with 2.0 up to index 255. The next segment is shorter, so
    // these old values show both that its 128 samples are cleared and that nothing beyond them is.
    BlockResult result = generator->calculatedSamples(h.graph({.length = 256}), 256);
    ASSERT_EQ(result.channelCount, 2);
    EXPECT_EQ(result.channel(1)[255], 2.0);

    // Without a new segment the second pull would be served from the assembly, and the narrower
    // compute would never run.
    h.nextSegment();
    generator->channelsToReturn = 1;
    result = generator->calculatedSamples(h.graph({.length = 128}), 128);
    for (int i = 0; i < 128; ++i) {
        ASSERT_EQ(result.channel(0)[i], 1.0) << i;
        ASSERT_EQ(result.channel(1)[i], 0.0) << i;
    }
    EXPECT_EQ(result.channel(1)[128], 2.0);  // beyond the segment: the older segment's value
}

TEST(ControlGeneratorTest, DefaultComputeWithCountZeroGivesOneEmptyChannelAndMovesTheValue) {
    GeneratorHarness h;
    // Start and target differ so that the move can be seen: the held value goes from 0.25 to 0.75
    // although no sample is written.
    TestControl generator({.target = 0.75, .from = 0.25});
    const BlockResult result = generator.computeSamples(h.graph({.length = 0}), 0);
    EXPECT_EQ(result.channelCount, 1);
    EXPECT_EQ(result.length, 0);
    EXPECT_EQ(generator.previousOutputValue(), 0.75);
    EXPECT_EQ(generator.floatValue(h.graph({.length = 0})), 0.75);
}

TEST(ControlGeneratorTest, WithoutATargetOfItsOwnItHoldsItsInitialValue) {
    class Plain final : public ControlGenerator {
    public:
        Plain() : ControlGenerator(1, 0.25) {}
    };
    GeneratorHarness h({.controlBlockSize = 64});
    Plain generator;
    // 200 samples take three control blocks of 64 and one of 8. With no target of its own, each
    // starts and ends at 0.25.
    const BlockResult result = generator.calculatedSamples(h.graph({.length = 200}), 200);
    for (int i = 0; i < 200; ++i) ASSERT_EQ(result.channel(0)[i], 0.25) << i;
    EXPECT_EQ(generator.floatValue(h.graph({.length = 200})), 0.25);
    EXPECT_EQ(generator.rate(), ProcessingRate::control);
}

// ---- Scalar and single-channel reads ---------------------------------------

TEST(AudioGeneratorTest, FloatValueReusesThisSegmentsResultInsteadOfPullingAgain) {
    GeneratorHarness h;
    // Exact results make an extra pull visible: the cache holds just 100 samples, so a scalar read
    // that asked for a full block would compute again and return 2000.
    auto generator = TestSource::recorder(1, TestSource::Returns::exactCount);
    const SynthGraph graph = h.graph({.busOffset = 412, .length = 100});

    generator->calculatedSamples(graph, 100);
    EXPECT_EQ(generator->floatValue(graph), 1000.0);
    EXPECT_EQ(generator->counts, std::vector<int>{100});
}

TEST(AudioGeneratorTest, FloatValuePullsTheSegmentsOwnLength) {
    struct Case {
        int segmentLength;
        int expectedPull;
    };
    // A graph made by hand carries no length: a block's worth is read.
    for (const Case& c : {Case{100, 100}, Case{1, 1}, Case{0, 512}}) {
        GeneratorHarness h;
        auto generator = TestSource::recorder(1, TestSource::Returns::exactCount);
        // The offset places the segment at the end of a 512-sample block: length 100 starts at
        // 412. Length 0 stands for a graph without a length.
        const SynthGraph graph = h.graph({.busOffset = 512 - c.segmentLength, .length = c.segmentLength});
        EXPECT_EQ(generator->floatValue(graph), 1000.0);
        // The second read must find the first one's result, so the recorded counts still show a
        // single pull.
        EXPECT_EQ(generator->floatValue(graph), 1000.0);
        EXPECT_EQ(generator->counts, std::vector<int>{c.expectedPull}) << c.segmentLength;
    }
}

TEST(AudioGeneratorTest, ReadsOfAResultWithoutChannelsGiveZeros) {
    GeneratorHarness h;
    const auto generator = TestSource::recorder(1, TestSource::Returns::noChannel);
    const SynthGraph graph = h.graph({.length = 64});
    EXPECT_EQ(generator->floatValue(graph), 0.0);
    // The fallback for a missing channel is silence; the 5.0 passed in must not appear in the
    // block.
    const double* block = generator->sampleBlock(graph, 64, 5.0);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(block[i], 0.0);
}

TEST(AudioGeneratorTest, SampleBlockIsChannelZeroOfThePull) {
    GeneratorHarness h;
    const auto generator = TestSource::recorder(2);
    const SynthGraph graph = h.graph({.length = 64});
    const double* block = generator->sampleBlock(graph, 64, 5.0);
    // Equal pointers show that no copy was made, and the pull here is answered from the compute
    // that the block read caused.
    EXPECT_EQ(block, generator->calculatedSamples(graph, 64).channel(0));
    EXPECT_EQ(block[3], 1003.0);
    EXPECT_EQ(generator->counts.size(), 1u);
}

// ---- Contract violations ---------------------------------------------------

using GeneratorPullDeathTest = ::testing::Test;

TEST_F(GeneratorPullDeathTest, BrokenCallsStopTheProgram) {
    GeneratorHarness h({.controlBlockSize = 64});
    EXPECT_DEATH(TestSource::recorder(-1), "negative channel count");
    EXPECT_DEATH(TestSource::recorder()->calculatedSamples(h.graph({.length = 513}), 513), "count out of range");
    // A generator with zero channels can be built, unlike one with a negative count; it is the
    // compute that stops the program.
    EXPECT_DEATH(TestSource::recorder(0)->computeSamples(h.graph({.length = 8}), 8),
                 "no output channel");
}

}  // namespace
}  // namespace fuzzmoor::test
