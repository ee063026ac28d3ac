/*
 * Checks that SumChannels::Audio adds the channels of its source into one output channel, sample
 * by sample, and then applies mul and add to the sum. Each test pulls calculatedSamples through a
 * GeneratorHarness and compares the block with values worked out by hand. Where a generator is
 * pulled twice, nextSegment stands between the pulls.
 */
#include "BrellinSynth/Generators/Routing/SumChannels.h"

#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

TEST(SumChannelsTest, SumsEveryChannelThenAppliesTheStage) {
    struct Case {
        std::string name;
        ValidGeneratorInput source;
        ValidGeneratorInput mul;
        ValidGeneratorInput add;
        double (*expected)(int sample);
    };
    auto halfAndQuarter = [] { return TestSource::line({0.25, 0.5}, 0.0); };
    // The sums are exact in double, so the check below can ask for equality: 0.25 + 0.5 is 0.75,
    // and 6i - 1 stays a small whole number.
    const std::vector<Case> cases{
        {"twoChannels", halfAndQuarter(), 1.0, 0.0, [](int) { return 0.75; }},
        {"twoChannelsMul2", halfAndQuarter(), 2.0, 0.0, [](int) { return 1.5; }},
        {"constant", 0.3, 1.0, 0.0, [](int) { return 0.3; }},
        {"oneChannel", TestSource::line({0.0}, 0.5), 1.0, 0.0, [](int i) { return 0.5 * i; }},
        // Channel c holds (c + 1) * i: three channels sum to 6i.
        {"threeChannelsAdd", std::make_shared<TestSource>(3, [](int c, int i) { return (c + 1.0) * i; }), 1.0,
         -1.0, [](int i) { return 6.0 * i - 1.0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeneratorHarness h;
        SumChannels::Audio sum(c.source, c.mul, c.add);
        // The segment starts at bus offset 256, yet the result is indexed from 0.
        const BlockResult out = sum.calculatedSamples(h.graph({.busOffset = 256, .length = 256}), 256);
        ASSERT_EQ(out.channelCount, 1);
        for (int i = 0; i < 256; ++i) ASSERT_EQ(out.channel(0)[i], c.expected(i)) << "sample " << i;
    }
}

TEST(SumChannelsTest, SourceWithoutChannelGivesZeros) {
    GeneratorHarness h;
    auto source = TestSource::constant(0.5, 2);
    SumChannels::Audio sum(source);

    // The first pull leaves 1.0 in the output, so zeros after the second cannot be leftovers.
    EXPECT_EQ(sum.calculatedSamples(h.graph({.length = 64}), 64).channel(0)[63], 1.0);
    source->returns = TestSource::Returns::noChannel;
    h.nextSegment();
    const BlockResult out = sum.calculatedSamples(h.graph({.length = 64}), 64);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(out.channel(0)[i], 0.0) << "sample " << i;
}

TEST(SumChannelsTest, EmptyPullLeavesTheOutputAsItWas) {
    GeneratorHarness h;
    auto source = TestSource::constant(0.5, 2);
    SumChannels::Audio sum(source, 1.0, 1.0);

    sum.calculatedSamples(h.graph({.length = 64}), 64);
    h.nextSegment();
    // The first pull left (0.5 + 0.5) * 1 + 1 = 2.0, which a pull of no samples must not
    // overwrite.
    const BlockResult out = sum.calculatedSamples(h.graph({.length = 64}), 0);
    ASSERT_EQ(out.channelCount, 1);
    EXPECT_EQ(out.channel(0)[0], 2.0);
    EXPECT_EQ(source->computes, 1);  // nothing to sum, so nothing pulled
}

}  // namespace
}  // namespace fuzzmoor::test
