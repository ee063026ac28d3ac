/*
 * Checks the stage that multiplies a result by one operand and then adds another, where each
 * operand is a constant or a generator. Constant operands select the cheapest pass that gives the
 * right samples, and an exact identity is left out altogether. Generator operands are pulled
 * through the graph, the mul before the add, and are used channel by channel or spread from one
 * channel over the whole result. The stage works in place on a buffer view, so most tests fill a
 * buffer, apply a stage and compare each sample with the formula.
 */
#include "BrellinSynth/Graph/ConstantGeneratorInput.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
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

// A result of `channels` channels whose channel c holds c + 1 + i / 8 at
// sample i, with a sentinel beyond `count` that no stage may touch.
ResultBuffer filledResult(int channels, int count) {
    // The sentinel goes to index count, so count must stay below the length of a channel. Eighths
    // are exact in binary, which allows the tests to compare with EXPECT_EQ.
    ResultBuffer buffer(channels);
    for (int c = 0; c < channels; ++c) {
        for (int i = 0; i < count; ++i) buffer.channel(c)[i] = c + 1 + i / 8.0;
        buffer.channel(c)[count] = -99.0;
    }
    return buffer;
}

TEST(MulAddSpecTest, IsTheIdentityOnlyForConstantOneAndZero) {
    struct Case {
        std::string name;
        MulAddSpec stage;
        bool expected;
    };
    // Constants are judged by value, so -0.0 passes as zero and NaN fails the comparison with 1. A
    // generator operand rules out the identity even if it happens to yield 1 or 0, because its
    // value is only known by pulling it.
    const std::vector<Case> cases{
        {"reals", MulAddSpec(1.0, 0.0), true},
        {"integers", MulAddSpec(1, 0), true},
        {"minusZeroAdd", MulAddSpec(1.0, -0.0), true},
        {"default", MulAddSpec(), true},
        {"shared", MulAddSpec::identity(), true},
        {"halfAdd", MulAddSpec(1.0, 0.5), false},
        {"doubleMul", MulAddSpec(2, 0), false},
        {"nanMul", MulAddSpec(nan, 0.0), false},
        {"constantGeneratorMul", MulAddSpec(std::make_shared<ConstantGeneratorInput>(1.0), 0.0), false},
        {"constantGeneratorAdd", MulAddSpec(1.0, std::make_shared<ConstantGeneratorInput>(0.0)), false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.stage.isIdentity(), c.expected) << c.name;

    const MulAddSpec generatorMul(std::make_shared<ConstantGeneratorInput>(1.0), 0.0);
    EXPECT_TRUE(generatorMul.mulIsGenerator());
    EXPECT_FALSE(generatorMul.addIsGenerator());
}

TEST(MulAddSpecTest, ConstantOperandsPickTheirPass) {
    using P = MulAddSpec::ScalarPass;
    struct Case {
        double mul;
        double add;
        P expected;
    };
    // A mul other than 1 needs a multiply and an add other than 0 needs an add. NaN differs from
    // both, so it is applied and not skipped. A mul of 0 is no shortcut either: (0, 0) still
    // multiplies.
    const std::vector<Case> cases{
        {1.0, 0.0, P::none},     {1.0, -0.0, P::none}, {2.0, 0.0, P::multiply},
        {1.0, 3.0, P::add},      {nan, 3.0, P::multiplyAdd}, {nan, 0.0, P::multiply},
        {1.0, nan, P::add},      {2.0, 3.0, P::multiplyAdd}, {0.0, 0.0, P::multiply},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MulAddSpec::scalarPass(c.mul, c.add), c.expected) << c.mul << " " << c.add;
}

TEST(MulAddSpecTest, ConstantStagesChangeOnlyTheFirstCountSamples) {
    GeneratorHarness h;
    const SynthGraph graph = h.graph({.length = 16});
    struct Case {
        std::string name;
        MulAddSpec stage;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        double (*expected)(double);
    };
    const std::vector<Case> cases{
        {"mul2", MulAddSpec(2.0, 0.0), [](double s) { return s * 2; }},
        {"add3", MulAddSpec(1.0, 3.0), [](double s) { return s + 3; }},
        {"mul2add3", MulAddSpec(2, 3), [](double s) { return s * 2 + 3; }},
        {"identity", MulAddSpec(1.0, 0.0), [](double s) { return s; }},
    };
    for (const Case& c : cases) {
        // Stages write in place, so each case needs a newly filled buffer.
        ResultBuffer buffer = filledResult(2, 16);
        c.stage.apply(buffer.view(), graph, 16);
        for (int ch = 0; ch < 2; ++ch) {
            // For mul2add3, channel 1 at sample 3 goes from 2.375 to 2.375 * 2 + 3 = 7.75.
            for (int i = 0; i < 16; ++i) ASSERT_EQ(buffer.channel(ch)[i], c.expected(ch + 1 + i / 8.0)) << c.name;
            EXPECT_EQ(buffer.channel(ch)[16], -99.0) << c.name;
        }
    }
}

TEST(MulAddSpecTest, AMultiplyOnlyPassKeepsTheSignOfZeroAndANanMulSpreads) {
    GeneratorHarness h;
    const SynthGraph graph = h.graph({.length = 2});
    ResultBuffer buffer(1);
    buffer.channel(0)[0] = -0.0;
    buffer.channel(0)[1] = 4.0;
    MulAddSpec(2.0, 0.0).apply(buffer.view(), graph, 2);
    // A combined pass would give -0.0 * 2 + 0 = +0.0.
    EXPECT_TRUE(std::signbit(buffer.channel(0)[0]));
    EXPECT_EQ(buffer.channel(0)[1], 8.0);

    // Runs on the output of the stage before, whose samples are finite, so the NaN can only come
    // from the mul.
    MulAddSpec(nan, 3.0).apply(buffer.view(), graph, 2);
    EXPECT_TRUE(std::isnan(buffer.channel(0)[0]));
    EXPECT_TRUE(std::isnan(buffer.channel(0)[1]));
}

TEST(MulAddSpecTest, OneChannelGeneratorOperandsServeEveryChannel) {
    GeneratorHarness h;
    const SynthGraph graph = h.graph({.length = 8});
    auto mul = TestSource::recorder(1, TestSource::Returns::exactCount);  // 1000 + i
    ResultBuffer buffer = filledResult(2, 8);
    // The mul's only channel is reused for channel 1: at sample 1 that is 2.125 * 1001 + 0.5 =
    // 2127.625.
    MulAddSpec(mul, 0.5).apply(buffer.view(), graph, 8);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 8; ++i) ASSERT_EQ(buffer.channel(ch)[i], (ch + 1 + i / 8.0) * (1000.0 + i) + 0.5);
    EXPECT_EQ(buffer.channel(1)[8], -99.0);
}

TEST(MulAddSpecTest, TwoChannelGeneratorOperandsApplyChannelByChannelMulFirst) {
    GeneratorHarness h;
    const SynthGraph graph = h.graph({.length = 8});
    std::vector<std::string> order;
    auto mul = TestSource::recorder(2);  // 1000 + 100c + i
    auto add = TestSource::recorder(2);
    mul->name = "mul";
    add->name = "add";
    // Both recorders write to one log, which is what makes the order between the two generators
    // visible.
    mul->log = add->log = &order;

    ResultBuffer buffer = filledResult(2, 8);
    MulAddSpec(mul, add).apply(buffer.view(), graph, 8);
    // One entry per generator although there are two channels: each operand is pulled once and its
    // channels are then handed out.
    EXPECT_EQ(order, (std::vector<std::string>{"mul", "add"}));
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 8; ++i) {
            // Both generators are on their first compute and so carry equal samples. Channel 1 at
            // sample 3 gives 2.375 * 1103 + 1103 = 3722.625.
            const double operand = 1000.0 + 100.0 * ch + i;
            ASSERT_EQ(buffer.channel(ch)[i], (ch + 1 + i / 8.0) * operand + operand);
        }

    // Only the add is a generator: it is pulled, and a mul of exactly 1 is skipped.
    h.nextSegment();
    ResultBuffer other = filledResult(2, 8);
    MulAddSpec(1.0, add).apply(other.view(), graph, 8);
    EXPECT_EQ(add->counts.size(), 2u);
    // The second compute starts at 2000, so channel 1 at sample 3 of the add is 2000 + 100 + 3.
    EXPECT_EQ(other.channel(1)[3], 2 + 3 / 8.0 + 2103.0);
}

TEST(MulAddSpecTest, ApplyScalarReadsGeneratorsByTheirValue) {
    GeneratorHarness h;
    const SynthGraph graph = h.graph({.length = 64});
    // The identity hands the value back untouched: -0.0 * 1 + 0 would lose the sign.
    EXPECT_TRUE(std::signbit(MulAddSpec::identity().applyScalar(-0.0, graph)));
    EXPECT_EQ(MulAddSpec(2.0, 3).applyScalar(5.0, graph), 13.0);
    auto mul = std::make_shared<ConstantGeneratorInput>(4.0);
    // The constant generator is read as the scalar 4, giving 0.5 * 4 + 1 = 3.
    EXPECT_EQ(MulAddSpec(mul, 1.0).applyScalar(0.5, graph), 3.0);
}

TEST(MulAddSpecTest, ApplyIfNeededLeavesTheIdentityAlone) {
    GeneratorHarness h;
    const SynthGraph graph = h.graph({.length = 8});
    auto mul = TestSource::recorder();
    ResultBuffer buffer = filledResult(1, 8);
    MulAddSpec::identity().applyIfNeeded(buffer.view(), graph, 8);
    EXPECT_EQ(buffer.channel(0)[7], 1 + 7 / 8.0);
    MulAddSpec(mul, 0.0).applyIfNeeded(buffer.view(), graph, 8);
    // The recorded pull shows that the stage really ran: a generator mul with an add of 0 is not
    // an identity.
    EXPECT_EQ(mul->counts, std::vector<int>{8});
}

using MulAddSpecDeathTest = ::testing::Test;

TEST_F(MulAddSpecDeathTest, AThreeChannelMulOnATwoChannelResultStopsTheProgram) {
    GeneratorHarness h;
    const SynthGraph graph = h.graph({.length = 8});
    auto mul = TestSource::recorder(3);
    ResultBuffer buffer(2);
    // Three channels can neither be spread from one nor matched one to one with the two of the
    // result, so the stage stops instead of choosing some of them.
    EXPECT_DEATH(MulAddSpec(mul, 0.0).apply(buffer.view(), graph, 8), "one channel or as many as the result");
}

}  // namespace
}  // namespace fuzzmoor::test
