/*
 * Checks how a generator input answers scalar and block reads when it holds a real, an integer or
 * another generator. Reads go through a graph from the harness, whose engine numbers the segments;
 * a generator keeps its result for the current segment and serves repeated reads from it.
 * Constants are expected to hand out storage that is already filled, which is what lets the
 * allocation test pull them repeatedly under a guard. Several expectations compare channel
 * pointers, so they pin down which storage served a pull as well as its values.
 */
#include "BrellinSynth/Graph/ConstantGeneratorInput.h"
#include "BrellinSynth/Graph/ControlGenerator.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t int64Min = std::numeric_limits<std::int64_t>::min();

TEST(ValidGeneratorInputTest, NeedsInterpolationOnlyForControlRateGenerators) {
    struct Case {
        std::string name;
        ValidGeneratorInput input;
        bool expected;
    };
    // The answer follows from the rate of what the input holds. A constant wrapped in a generator
    // is still an audio generator, so it needs no interpolation, while both kinds of control
    // generator do.
    const std::vector<Case> cases{
        {"real", 0.5, false},
        {"integer", 3, false},
        {"constantGenerator", std::make_shared<ConstantGeneratorInput>(1.0), false},
        {"audioGenerator", TestSource::recorder(), false},
        {"controlGenerator", std::make_shared<TestControl>(1.0), true},
        {"blockRateControlGenerator", std::make_shared<TestBlockRateControl>(), true},
    };
    for (const Case& c : cases) EXPECT_EQ(c.input.needsInterpolation(), c.expected) << c.name;
}

TEST(ValidGeneratorInputTest, IntValueTruncatesAndSaturates) {
    struct Case {
        double value;
        std::int64_t expected;
    };
    // Converting a NaN or an out-of-range double to an integer with a plain cast is undefined in
    // C++, so these values need explicit handling: NaN becomes 0 and the rest clamp to the nearer
    // limit. Values in range drop their fraction towards zero, so -2.7 gives -2 and not -3.
    const std::vector<Case> cases{
        {2.7, 2},
        {-2.7, -2},
        {-0.0, 0},
        {nan, 0},
        {-nan, 0},
        {inf, int64Max},
        {-inf, int64Min},
        {1e300, int64Max},
        {-1e300, int64Min},
        {9223372036854775808.0, int64Max},   // 2^63: just out of range
        {-9223372036854775808.0, int64Min},  // -2^63: exactly representable
        {9223372036854774784.0, 9223372036854774784},  // the largest double below 2^63
    };
    GeneratorHarness h;
    const SynthGraph graph = h.graph({.length = 64});
    for (const Case& c : cases) {
        EXPECT_EQ(ValidGeneratorInput(c.value).intValue(graph), c.expected) << c.value;
        EXPECT_EQ(ValidGeneratorInput(std::make_shared<ConstantGeneratorInput>(c.value)).intValue(graph), c.expected)
            << c.value;
    }
    // Integers come back unchanged, whatever a double would make of them.
    EXPECT_EQ(ValidGeneratorInput(int64Max).intValue(graph), int64Max);
    // The nearest double to 2^63 - 2 is 2^63, which would saturate to int64Max. Getting int64Max -
    // 1 back shows that the integer never passed through a double.
    EXPECT_EQ(ValidGeneratorInput(int64Max - 1).intValue(graph), int64Max - 1);
    // An unsigned value above the signed range clamps to int64Max; plain wrapping would have
    // turned this one into -1.
    EXPECT_EQ(ValidGeneratorInput(std::numeric_limits<std::uint64_t>::max()).intValue(graph), int64Max);
}

TEST(ValidGeneratorInputTest, ConstantsAnswerEveryPullWithExactlyCountCopies) {
    GeneratorHarness h;
    const SynthGraph graph = h.graph({.length = 512});
    for (const ValidGeneratorInput& input : {ValidGeneratorInput(0.5), ValidGeneratorInput(-3)}) {
        const double value = input.floatValue(graph);
        // Zero is a valid count: the result still has one channel, with length 0. 512 is the
        // largest count a pull accepts.
        for (int count : {0, 1, 100, 512}) {
            const BlockResult result = input.calculatedSamples(graph, count);
            ASSERT_EQ(result.channelCount, 1);
            EXPECT_EQ(result.length, count);
            for (int i = 0; i < count; ++i) ASSERT_EQ(result.channel(0)[i], value);
            // The block read must return the same storage as the pull, not an equal copy. The
            // third argument, 9.0, differs from both constants and must not show up in the answer.
            EXPECT_EQ(input.sampleBlock(graph, count, 9.0), result.channel(0));
        }
        EXPECT_FALSE(input.isGenerator());
        EXPECT_EQ(input.generator(), nullptr);
    }
    EXPECT_EQ(ValidGeneratorInput(-3).floatValue(graph), -3.0);
    EXPECT_EQ(ValidGeneratorInput(-3).kind(), ValidGeneratorInput::Kind::integer);
}

TEST(ValidGeneratorInputTest, ZeroAndOneShareOneStorageButMinusZeroKeepsItsSign) {
    GeneratorHarness h;
    const SynthGraph graph = h.graph({.length = 8});
    // Returns the channel pointer, so the comparisons below are about shared storage and not equal
    // samples. The parameter type lets plain literals convert, which is how 0.0 and 0 become a
    // real and an integer input.
    auto samples = [&](const ValidGeneratorInput& input) { return input.calculatedSamples(graph, 8).channel(0); };
    EXPECT_EQ(samples(0.0), samples(0.0));
    EXPECT_EQ(samples(0.0), samples(0));
    EXPECT_EQ(samples(1.0), samples(1));
    EXPECT_NE(samples(0.0), samples(1.0));

    const ValidGeneratorInput minusZero(-0.0);
    // Minus zero compares equal to zero, so only the sign bit can show that the input was not
    // given the shared storage of plain zero.
    EXPECT_TRUE(std::signbit(minusZero.calculatedSamples(graph, 8).channel(0)[7]));
    const ValidGeneratorInput copy = minusZero;  // copies share what they were stored with
    EXPECT_EQ(samples(copy), samples(minusZero));
}

TEST(ValidGeneratorInputTest, AGeneratorInputForwardsToItsGenerator) {
    GeneratorHarness h;
    auto generator = TestSource::recorder(2);
    const ValidGeneratorInput input = generator;
    const SynthGraph graph = h.graph({.length = 64});

    EXPECT_TRUE(input.isGenerator());
    EXPECT_EQ(input.generator(), generator);
    EXPECT_EQ(input.resolved().generator(), generator);
    const BlockResult result = input.calculatedSamples(graph, 64);
    EXPECT_EQ(result.channelCount, 2);
    // The recorder's first compute starts at 1000 on channel 0, and the scalar read is that first
    // sample.
    EXPECT_EQ(input.floatValue(graph), 1000.0);
    EXPECT_EQ(input.intValue(graph), 1000);
    EXPECT_EQ(input.sampleBlock(graph, 64, 0.0), result.channel(0));
    // The pull, both scalar reads and the block read together cost one compute, because the
    // generator's result for this segment serves the later ones.
    EXPECT_EQ(generator->counts.size(), 1u);
}

TEST(ConstantGeneratorInputTest, IsACachedAudioGeneratorOfItsValue) {
    GeneratorHarness h;
    auto constant = std::make_shared<ConstantGeneratorInput>(0.3);
    const SynthGraph graph = h.graph({.length = 100});
    EXPECT_EQ(constant->rate(), ProcessingRate::audio);
    EXPECT_EQ(constant->outputChannelCount(), 1);
    EXPECT_EQ(constant->value(), 0.3);

    const BlockResult result = constant->calculatedSamples(graph, 100);
    // Only 100 samples were asked for, but the whole block is filled and reported. That is why the
    // pull for 512 below can be answered from the same storage.
    EXPECT_EQ(result.length, 512);
    for (int i = 0; i < 512; ++i) ASSERT_EQ(result.channel(0)[i], 0.3);
    EXPECT_EQ(constant->segmentSerial(), h.engine().segmentSerial());
    EXPECT_EQ(constant->floatValue(graph), 0.3);
    EXPECT_EQ(constant->sampleBlock(graph, 512, 0.0), result.channel(0));
}

TEST(ConstantGeneratorInputTest, ConstantInputsServePullsWithoutAllocating) {
    GeneratorHarness h;
    const ValidGeneratorInput real(0.25);
    const ValidGeneratorInput integer(7);
    const ValidGeneratorInput generator(std::make_shared<ConstantGeneratorInput>(2.0));
    const MulAddSpec scalarStage(2.0, 1.0);
    const MulAddSpec generatorStage(generator, integer);
    // Starts at zero and is not reset between segments, so the stages keep working on their own
    // earlier output. The inputs, stages and this buffer are built before the guard, since
    // make_shared allocates.
    ResultBuffer buffer(2);
    double sum = 0.0;
    {
        AllocationGuard guard;
        for (int segment = 0; segment < 4; ++segment) {
            const SynthGraph graph = h.graph({.length = 128});
            for (const ValidGeneratorInput* input : {&real, &integer, &generator}) {
                sum += input->calculatedSamples(graph, 128).channel(0)[127];
                sum += input->sampleBlock(graph, 128, 0.0)[0];
                sum += input->floatValue(graph) + static_cast<double>(input->intValue(graph));
            }
            scalarStage.apply(buffer.view(), graph, 128);
            generatorStage.apply(buffer.view(), graph, 128);
            sum += scalarStage.applyScalar(1.0, graph);
            // Moving on makes the cached generator result stale, so the next round also covers a
            // fresh compute under the guard and not just cache hits.
            h.nextSegment();
        }
    }
    // Per segment: 0.25 three times and its truncation 0, 7 four times, 2 four times, 1 * 2 + 1.
    EXPECT_EQ(sum, 4 * (0.75 + 28.0 + 8.0 + 3.0));
    // Each segment: s * 2 + 1, then s * 2 + 7: 0 -> 9 -> 45 -> 189 -> 765.
    EXPECT_EQ(buffer.channel(1)[0], 765.0);
}

using GeneratorInputDeathTest = ::testing::Test;

TEST_F(GeneratorInputDeathTest, ANullGeneratorOrAnOversizedPullStopsTheProgram) {
    GeneratorHarness h;
    EXPECT_DEATH(ValidGeneratorInput(std::shared_ptr<Generator>()), "null generator");
    // 513 is one more than the largest accepted count. EXPECT_DEATH runs the statement in a child
    // process and matches the text against its error output, so the test itself carries on.
    EXPECT_DEATH(ValidGeneratorInput(1.5).calculatedSamples(h.graph({.length = 513}), 513), "count out of range");
}

}  // namespace
}  // namespace fuzzmoor::test
