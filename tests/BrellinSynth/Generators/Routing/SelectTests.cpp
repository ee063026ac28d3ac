/*
 * Checks how an index chooses among a list of inputs, at audio rate sample by sample and at
 * control rate as a ramp to the chosen input. The index rule lives in one table, indexCases, which
 * is run through a constant index, a generator index and the control-rate form, so the three must
 * agree. Sources give values that encode both input and position, so a wrong choice and a shifted
 * sample both fail. Where a test changes a source between pulls, it calls nextSegment so that the
 * source is computed again.
 */
#include "BrellinSynth/Generators/Routing/Select.h"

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

// Input k, sample i: tells the inputs and the positions apart.
double inputSample(int k, int i) { return 1000.0 * (k + 1) + i; }

// The same three sources held twice: inputs is what a Select takes, while sources keeps the
// concrete type so a test can still read computes afterwards. Both lists share one order, and
// input 1 at sample 5 gives 2005.
struct ThreeInputs {
    ThreeInputs() {
        for (int k = 0; k < 3; ++k) {
            // k is captured by value because the function is called long after the loop has ended.
            sources.push_back(std::make_shared<TestSource>(1, [k](int, int i) { return inputSample(k, i); }));
            inputs.emplace_back(sources.back());
        }
    }
    std::vector<std::shared_ptr<TestSource>> sources;
    std::vector<ValidGeneratorInput> inputs;
};

// Index values and the input they pick among three, NaN and the infinities included.
struct IndexCase {
    double index;
    int picked;
};
const std::vector<IndexCase> indexCases{
    {0.0, 0},     {0.99, 0},   {1.0, 1},   {1.7, 1},     {2.0, 2},      {2.9, 2},    {3.0, 2},
    {100.0, 2},   {-0.5, 0},   {-1.0, 0},  {-7.0, 0},    {nan, 0},      {-inf, 0},   {inf, 2},
    {1e300, 2},   {-1e300, 0}, {9223372036854775808.0, 2}, {-9223372036854775808.0, 0},
};

TEST(SelectAudioTest, ConstantIndexPicksOneInputAndStillPullsEveryGenerator) {
    for (const IndexCase& c : indexCases) {
        SCOPED_TRACE("index " + std::to_string(c.index));
        GeneratorHarness h;
        ThreeInputs three;
        Select::Audio select(c.index, three.inputs);
        const BlockResult out = select.calculatedSamples(h.graph({.busOffset = 200, .length = 300}), 300);

        ASSERT_EQ(out.channelCount, 1);
        for (int i = 0; i < 300; ++i) ASSERT_EQ(out.channel(0)[i], inputSample(c.picked, i)) << "sample " << i;
        // The two inputs that are not heard are computed as well, so a generator with state keeps
        // running while another is selected.
        for (const auto& source : three.sources) EXPECT_EQ(source->computes, 1);
    }
}

TEST(SelectAudioTest, IntegerIndexPicksThatInput) {
    GeneratorHarness h;
    ThreeInputs three;
    Select::Audio select(1, three.inputs);
    EXPECT_EQ(select.calculatedSamples(h.graph({.length = 16}), 16).channel(0)[5], inputSample(1, 5));
}

TEST(SelectAudioTest, GeneratorIndexSwitchesAtTheVerySample) {
    GeneratorHarness h;
    ThreeInputs three;
    // The step sits in the middle of the segment: sample 99 is still 1099 from input 0 and sample
    // 100 is already 2100 from input 1.
    auto index = std::make_shared<TestSource>(1, [](int, int i) { return i < 100 ? 0.0 : 1.0; });
    Select::Audio select(index, three.inputs);
    const BlockResult out = select.calculatedSamples(h.graph({.length = 512}), 512);

    EXPECT_EQ(out.channel(0)[99], inputSample(0, 99));
    EXPECT_EQ(out.channel(0)[100], inputSample(1, 100));
    EXPECT_EQ(out.channel(0)[511], inputSample(1, 511));
}

TEST(SelectAudioTest, GeneratorIndexAppliesTheIndexRuleSampleBySample) {
    GeneratorHarness h;
    ThreeInputs three;
    const int n = static_cast<int>(indexCases.size());
    // The table has 18 rows, so sample 18 starts it again, and the choice changes many times
    // within one segment. A bad value such as NaN must affect its own sample and leave its
    // neighbours alone.
    auto index = std::make_shared<TestSource>(1, [n](int, int i) { return indexCases[i % n].index; });
    Select::Audio select(index, three.inputs);
    const BlockResult out = select.calculatedSamples(h.graph({.length = 512}), 512);

    for (int i = 0; i < 512; ++i) {
        const IndexCase& c = indexCases[i % n];
        ASSERT_EQ(out.channel(0)[i], inputSample(c.picked, i)) << "index " << c.index << " at sample " << i;
    }
}

TEST(SelectAudioTest, IndexWithoutChannelPicksTheFirstInput) {
    GeneratorHarness h;
    ThreeInputs three;
    auto index = TestSource::constant(2.0);
    // The source would say 2.0 and pick the third input; without a channel the index counts as 0,
    // so sample 63 is 1063.
    index->returns = TestSource::Returns::noChannel;
    Select::Audio select(index, three.inputs);
    EXPECT_EQ(select.calculatedSamples(h.graph({.length = 64}), 64).channel(0)[63], inputSample(0, 63));
}

TEST(SelectAudioTest, InputThatReturnsNoChannelGivesZeros) {
    GeneratorHarness h;
    auto silent = TestSource::constant(0.6);
    Select::Audio select(0, {silent, 0.4});

    // Sound first, so the zeros cannot be left over from construction.
    EXPECT_EQ(select.calculatedSamples(h.graph({.length = 128}), 128).channel(0)[127], 0.6);
    silent->returns = TestSource::Returns::noChannel;
    h.nextSegment();
    const BlockResult out = select.calculatedSamples(h.graph({.length = 128}), 128);
    // Zeros mean that neither the earlier 0.6 nor the other input's 0.4 fills in for the missing
    // channel.
    for (int i = 0; i < 128; ++i) ASSERT_EQ(out.channel(0)[i], 0.0) << "sample " << i;
    EXPECT_EQ(silent->computes, 2);
}

TEST(SelectAudioTest, AppliesMulAndAddToTheChosenInput) {
    GeneratorHarness h;
    auto mul = std::make_shared<TestSource>(1, [](int, int i) { return i % 2 == 0 ? 2.0 : -1.0; });
    // Index 1 picks 0.5, and multiplying comes before adding: 0.5 * 2 + 1 = 2. Adding first would
    // give 3.
    Select::Audio constantStage(1, {0.25, 0.5}, 2.0, 1.0);
    // A generator as multiplier is applied per sample, so 0.5 alternates between 1.0 on even
    // samples and -0.5 on odd ones.
    Select::Audio generatorStage(1, {0.25, 0.5}, mul, 0.0);
    const SynthGraph graph = h.graph({.length = 8});
    const BlockResult a = constantStage.calculatedSamples(graph, 8);
    const BlockResult b = generatorStage.calculatedSamples(graph, 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(a.channel(0)[i], 2.0);
        EXPECT_EQ(b.channel(0)[i], i % 2 == 0 ? 1.0 : -0.5);
    }
}

TEST(SelectDeathTest, EmptyInputListIsRefused) {
    // EXPECT_DEATH runs the statement in a child process and matches its error output, which is
    // why a second fatal construction can follow in the same test.
    EXPECT_DEATH(Select::Audio(0, {}), "Select: the input list is empty");
    EXPECT_DEATH(Select::Control(0, {}), "Select: the input list is empty");
}

// ---- Control rate ----------------------------------------------------------

TEST(SelectControlTest, RampsToTheChosenInputOverItsControlBlock) {
    GeneratorHarness h({.controlBlockSize = 64});
    auto select = std::make_shared<Select::Control>(1, std::vector<ValidGeneratorInput>{10.0, 20.0});
    const BlockResult out = select->calculatedSamples(h.graph({.length = 64}), 64);

    ASSERT_EQ(out.channelCount, 1);
    // From 0 to 20 in 64 steps of 0.3125: sample 31 is halfway at 10, and sample 63 is on the
    // target.
    for (int i = 0; i < 64; ++i) ASSERT_DOUBLE_EQ(out.channel(0)[i], 20.0 * (i + 1) / 64.0) << "sample " << i;
    EXPECT_EQ(out.channel(0)[63], 20.0);
    EXPECT_EQ(select->floatValue(h.graph({.length = 64})), 20.0);
}

TEST(SelectControlTest, LongPullRampsOverTheFirstControlBlockThenHolds) {
    GeneratorHarness h({.controlBlockSize = 64});
    double which = 0.0;
    auto index = std::make_shared<TestSource>(1, [&which](int, int) { return which; });
    // Mul 2 and add 1 map the inputs 10 and 20 to 21 and 41.
    auto select = std::make_shared<Select::Control>(index, std::vector<ValidGeneratorInput>{10.0, 20.0}, 2.0, 1.0);

    // 21 is the settled output for input 0, so the ramp runs from 21 to 41 within the first 64
    // samples. Sample 31 is halfway: 21 + 20 * 32 / 64 = 31.
    select->setPreviousOutputValue(21.0);
    which = 1.0;
    const BlockResult out = select->calculatedSamples(h.graph({.length = 512}), 512);
    EXPECT_DOUBLE_EQ(out.channel(0)[31], 31.0);
    EXPECT_EQ(out.channel(0)[63], 41.0);
    for (int i = 64; i < 512; ++i) ASSERT_EQ(out.channel(0)[i], 41.0) << "sample " << i;

    // NaN selects input 0, so the output returns from 41 to 10 * 2 + 1 = 21 and reaches it by the
    // end of one control block.
    which = nan;
    h.nextSegment();
    EXPECT_EQ(select->calculatedSamples(h.graph({.length = 64}), 64).channel(0)[63], 21.0);
}

TEST(SelectControlTest, IndexRuleHoldsForEveryIndexValue) {
    for (const IndexCase& c : indexCases) {
        SCOPED_TRACE("index " + std::to_string(c.index));
        GeneratorHarness h({.controlBlockSize = 64});
        Select::Control select(c.index, {10.0, 20.0, 30.0});
        // A segment of 16 frames is shorter than the control block of 64, and the ramp is fitted
        // to it: the last sample is already on the target, 30 for picked 2.
        EXPECT_EQ(select.calculatedSamples(h.graph({.length = 16}), 16).channel(0)[15], 10.0 * (c.picked + 1));
    }
}

}  // namespace
}  // namespace fuzzmoor::test
