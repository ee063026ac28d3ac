/*
 * Tests the helpers that generators share for reading an input and for filling result buffers. The
 * readers take either a pulled block or a scalar, depending on a flag that says whether the input
 * is a generator. The fillers write a ramp or a held value, some of them through a mul-add stage,
 * and either update a previous value by reference or return the last output, so that the next
 * block can start from it. Zero counts and missing channels are checked for each group.
 */
#include "BrellinSynth/Graph/ConstantGeneratorInput.h"
#include "BrellinSynth/Graph/GeneratorHelpers.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// An audio source whose scalar value differs from its samples (1000 + i),
// so a test sees which of the two a helper read.
std::shared_ptr<TestSource> valuedAudio() {
    auto source = TestSource::line({1000.0}, 1.0);
    source->scalar = 42.0;
    return source;
}

TEST(GeneratorHelpersTest, ExtractScalarKnowsTheThreeConstantKinds) {
    EXPECT_EQ(extractScalar(2.5), std::optional<double>(2.5));
    EXPECT_EQ(extractScalar(-4), std::optional<double>(-4.0));
    // A constant wrapped in a generator object still counts as a constant, whereas an audio source
    // gives no value at all.
    EXPECT_EQ(extractScalar(std::make_shared<ConstantGeneratorInput>(0.75)), std::optional<double>(0.75));
    EXPECT_EQ(extractScalar(TestSource::recorder()), std::nullopt);
}

TEST(GeneratorHelpersTest, SampleOrZeroReadsOnlyInsideTheCount) {
    const double samples[3] = {1.0, 2.0, 3.0};
    EXPECT_EQ(sampleOrZero(samples, 0, 3), 1.0);
    EXPECT_EQ(sampleOrZero(samples, 2, 3), 3.0);
    EXPECT_EQ(sampleOrZero(samples, 3, 3), 0.0);
    EXPECT_EQ(sampleOrZero(samples, -1, 3), 0.0);
    // Index 0 is already outside a count of 0, so the null pointer is never read.
    EXPECT_EQ(sampleOrZero(nullptr, 0, 0), 0.0);
}

TEST(GeneratorHelpersTest, InputReadersPullGeneratorsAndReadConstants) {
    GeneratorHarness h;
    const SynthGraph graph = h.graph({.length = 16});
    const ValidGeneratorInput generator = valuedAudio();
    const ValidGeneratorInput silent = TestSource::recorder(1, TestSource::Returns::noChannel);
    const ValidGeneratorInput constant = 0.5;

    // The flag must match the input: true pulls a block, false reads the scalar. The scalar stays
    // 0 when samples are present, and samples stay null when there is no channel or the input is a
    // constant, so callers can branch on the pointer.
    const GeneratorOrScalar pulled = resolveGeneratorOrScalar(generator, true, graph, 16);
    ASSERT_NE(pulled.samples, nullptr);
    EXPECT_EQ(pulled.samples[15], 1015.0);
    EXPECT_EQ(pulled.scalar, 0.0);
    EXPECT_EQ(resolveGeneratorOrScalar(silent, true, graph, 16).samples, nullptr);
    const GeneratorOrScalar read = resolveGeneratorOrScalar(constant, false, graph, 16);
    EXPECT_EQ(read.samples, nullptr);
    EXPECT_EQ(read.scalar, 0.5);

    // The first sample, 1000, is expected here and not the source's scalar 42, which shows that
    // the block was pulled.
    EXPECT_EQ(firstGeneratorSampleOrFloat(generator, true, graph, 16), 1000.0);
    EXPECT_EQ(firstGeneratorSampleOrFloat(silent, true, graph, 16), 0.0);
    EXPECT_EQ(firstGeneratorSampleOrFloat(constant, false, graph, 16), 0.5);

    // The last sample sits at count - 1, so 16 samples give 1000 + 15 = 1015. With a count of 0 no
    // such sample exists, and the scalar value stands in for it.
    EXPECT_EQ(lastGeneratorSampleOrFloat(generator, true, graph, 16), 1015.0);
    EXPECT_EQ(lastGeneratorSampleOrFloat(generator, true, graph, 0), 42.0);  // count 0: the value
    EXPECT_EQ(lastGeneratorSampleOrFloat(silent, true, graph, 16), 0.0);     // no channel: its value
    EXPECT_EQ(lastGeneratorSampleOrFloat(constant, false, graph, 16), 0.5);
}

TEST(GeneratorHelpersTest, ScalarRampEndsOnTheTargetAndMovesThePreviousValue) {
    ResultBuffer buffer(1);
    double previous = 0.0;
    fillScalarRampedResult(buffer.view(), previous, 1.0, 4);
    // Step i is previous + (i + 1) * (target - previous) / count, so the ramp leaves the old value
    // at once and reaches 1.0 on its fourth sample. The fifth is still the buffer's initial zero,
    // proving that nothing is written past the count.
    EXPECT_EQ(std::vector<double>(buffer.channel(0), buffer.channel(0) + 5),
              (std::vector<double>{0.25, 0.5, 0.75, 1.0, 0.0}));
    EXPECT_EQ(previous, 1.0);

    fillScalarRampedResult(buffer.view(), previous, 5.0, 0);  // nothing changes
    EXPECT_EQ(previous, 1.0);
    EXPECT_EQ(buffer.channel(0)[0], 0.25);

    // The last sample is the target itself, whatever the steps round to.
    for (double target : {0.7, 1e-9, -3.3, 1e300}) {
        // Each call moves previous to its target, so it is set back to give every ramp the same
        // start.
        previous = 0.1;
        fillScalarRampedResult(buffer.view(), previous, target, 3);
        EXPECT_EQ(buffer.channel(0)[2], target);
    }
}

TEST(GeneratorHelpersTest, RampBetweenEqualOrUnequalEndsGivesEachDocumentedStepBitForBit) {
    // Ends at rest take a shortcut; its samples must be the steps' own, signed
    // zeros and non-finite ends included.
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    // Equal ends don't always mean a constant fill. From -0.0 to -0.0 the difference is +0.0, and
    // -0.0 + 0.0 is +0.0, so the first six samples are positive zero and only the last is -0.0.
    // Between equal infinities the difference is NaN, so all but the last sample are NaN.
    const std::vector<std::pair<double, double>> ends{
        {0.8, 0.8}, {-0.0, 0.0}, {0.0, -0.0}, {-0.0, -0.0}, {1e300, 1e300},
        {inf, inf}, {-inf, -inf}, {nan, nan}, {0.8, nan},   {0.1, 0.7},
    };
    constexpr int count = 7;
    for (const auto& [from, to] : ends) {
        SCOPED_TRACE(std::to_string(from) + " to " + std::to_string(to));
        // The extra element holds 42.0 as a marker that must survive the fill.
        std::vector<double> out(count + 1, 42.0);
        fillRamp(out.data(), from, to, count);
        for (int i = 0; i < count; ++i) {
            // Multiplying before dividing matters here: another order could round differently and
            // fail the comparison of bits.
            const double step = i == count - 1 ? to : from + (i + 1) * (to - from) / count;
            // NaNs may differ in their bits, so they are only checked for being NaN. Other values
            // are compared as bits because == treats -0.0 and 0.0 as equal.
            if (std::isnan(step))
                ASSERT_TRUE(std::isnan(out[i])) << "sample " << i;
            else
                ASSERT_EQ(std::bit_cast<std::uint64_t>(out[i]), std::bit_cast<std::uint64_t>(step)) << "sample " << i;
        }
        EXPECT_EQ(out[count], 42.0);
    }
}

TEST(GeneratorHelpersTest, HeldResultAppliesTheStageAndRemembersTheOutput) {
    GeneratorHarness h;
    const SynthGraph graph = h.graph({.length = 8});
    ResultBuffer buffer(1);
    double previous = 0.0;
    // The stage turns the held 2 into 2 * 3 + 1 = 7, and previous receives that output, not the
    // raw value. Sample 8 lies beyond the count and stays zero.
    fillHeldResult(buffer.view(), 2.0, previous, MulAddSpec(3.0, 1.0), graph, 8);
    for (int i = 0; i < 8; ++i) ASSERT_EQ(buffer.channel(0)[i], 7.0);
    EXPECT_EQ(buffer.channel(0)[8], 0.0);
    EXPECT_EQ(previous, 7.0);

    // A count of 0 produces no output, so previous must keep 7 and not take the 9 passed in.
    fillHeldResult(buffer.view(), 9.0, previous, MulAddSpec::identity(), graph, 0);
    EXPECT_EQ(previous, 7.0);
}

TEST(GeneratorHelpersTest, RampedResultReturnsTheLastOutputAfterTheStage) {
    GeneratorHarness h;
    const SynthGraph graph = h.graph({.length = 4});
    ResultBuffer buffer(1);
    EXPECT_EQ(fillRampedResult(buffer.view(), 0.0, 1.0, MulAddSpec::identity(), graph, 4), 1.0);
    EXPECT_EQ(buffer.channel(0)[1], 0.5);
    // The ramp 0.25, 0.5, 0.75, 1.0 goes through 2x + 1, so the first sample is 1.5 and the
    // returned last one is 3.0, not the ramp's target.
    EXPECT_EQ(fillRampedResult(buffer.view(), 0.0, 1.0, MulAddSpec(2.0, 1.0), graph, 4), 3.0);
    EXPECT_EQ(buffer.channel(0)[0], 1.5);
    // With no samples and an identity stage, the target itself is returned.
    EXPECT_EQ(fillRampedResult(buffer.view(), 0.0, 1.0, MulAddSpec::identity(), graph, 0), 1.0);
}

TEST(GeneratorHelpersTest, BufferMakersGiveZeroedStorage) {
    const ResultBuffer buffer = makeResultBuffer(3);
    EXPECT_EQ(buffer.channelCount(), 3);
    const BlockResult view = buffer.view();
    // A view covers 512 samples unless a shorter length is asked for, and a buffer without
    // channels gives an empty view.
    EXPECT_EQ(view.length, 512);
    EXPECT_EQ(view.channel(2)[511], 0.0);
    EXPECT_EQ(buffer.view(10).length, 10);
    EXPECT_TRUE(makeResultBuffer(0).view().empty());
    EXPECT_EQ(makeSampleBuffer(5), std::vector<double>(5, 0.0));
}

using GeneratorHelpersDeathTest = ::testing::Test;

TEST_F(GeneratorHelpersDeathTest, RampsNeedRoomAndAStageNeedsASample) {
    GeneratorHarness h;
    ResultBuffer buffer(1);
    ResultBuffer noChannel(0);
    double previous = 0.0;
    // A stage that changes the signal has no last output to return when the count is 0, so this
    // call must die, unlike the identity stage with the same count.
    EXPECT_DEATH(fillRampedResult(buffer.view(), 0.0, 1.0, MulAddSpec(2.0, 0.0), h.graph({.length = 0}), 0),
                 "at least one sample");
    // A buffer without channels has no room for four samples, and the ramp must refuse it before
    // writing.
    EXPECT_DEATH(fillScalarRampedResult(noChannel.view(), previous, 1.0, 4), "cannot take the count");
}

}  // namespace
}  // namespace fuzzmoor::test
