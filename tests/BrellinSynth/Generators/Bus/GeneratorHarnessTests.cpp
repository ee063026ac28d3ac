// The harness every generator family's tests run on: its segments must be the
// render's (a fresh serial each, the chosen offset and length), or every
// cache-dependent result downstream would be wrong.
#include "BrellinSynth/Generators/Bus/Out.h"
#include "tests/BrellinSynth/Generators/Bus/BusTestSource.h"
#include "tests/support/GeneratorHarness.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

using Segment = GeneratorHarness::Segment;

TEST(GeneratorHarnessTest, SplitBlockCoversTheBlockAtTheCuts) {
    EXPECT_EQ(GeneratorHarness::splitBlock(512), (std::vector<Segment>{{0, 512}}));
    EXPECT_EQ(GeneratorHarness::splitBlock(512, {1, 300}), (std::vector<Segment>{{0, 1}, {1, 299}, {300, 212}}));
}

TEST(GeneratorHarnessTest, EverySegmentIsANewSerialAndPullAgainStaysInIt) {
    GeneratorHarness h;
    auto source = std::make_shared<LineSource>(std::vector<double>{1.0, 2.0}, 1.0);
    const auto pulls = h.pull(source, GeneratorHarness::splitBlock(512, {100}));
    ASSERT_EQ(pulls.size(), 2u);
    EXPECT_EQ(pulls[1].serial, pulls[0].serial + 1);
    EXPECT_EQ(pulls[1].segment, (Segment{100, 412}));
    EXPECT_EQ(pulls[1].channelCount(), 2);
    EXPECT_EQ(pulls[1].channel(1).size(), 412u);
    EXPECT_EQ(h.graph().busOffset, 100);
    EXPECT_EQ(h.graph().segmentLength, 412);

    const auto again = h.pullAgain(source, 8);
    EXPECT_EQ(again.serial, pulls[1].serial);
    EXPECT_EQ(again.channel(0).size(), 8u);
    EXPECT_EQ(source->computes, 2) << "a second pull in the same segment is served from the cache";
}

TEST(GeneratorHarnessTest, HandMadeGraphsShareTheSegmentUntilNextSegment) {
    GeneratorHarness h;
    h.enterBranch();
    auto source = std::make_shared<LineSource>(std::vector<double>{1.0});
    const SynthGraph graph = h.graph({.busOffset = 100, .length = 28});
    EXPECT_EQ(graph.busOffset, 100);
    EXPECT_EQ(graph.segmentLength, 28);
    EXPECT_EQ(graph.scratchBuses, &h.scratchBuses()) << "inside a branch every graph carries its buses";

    const std::uint64_t serial = h.engine().segmentSerial();
    source->calculatedSamples(graph, 28);
    source->calculatedSamples(h.graph({.length = 28}), 28);
    EXPECT_EQ(source->computes, 1) << "a graph made by hand opens no segment";
    EXPECT_EQ(h.engine().segmentSerial(), serial);

    h.nextSegment();
    source->calculatedSamples(h.graph({.length = 28}), 28);
    EXPECT_EQ(source->computes, 2);
    EXPECT_EQ(h.engine().segmentSerial(), serial + 1);
}

TEST(GeneratorHarnessTest, JoinBranchSumsDirtyBusesOverTheSegmentAndLeavesThemClean) {
    GeneratorHarness h;
    h.enterBranch();
    h.pullRoots({Out::Audio::make(7, 2.0)}, Segment{10, 5});
    h.joinBranch();
    EXPECT_EQ(h.audioBusSamples(7, 10, 5), std::vector<float>(5, 2.0f));
    EXPECT_EQ(h.audioBusSamples(7, 15, 5), std::vector<float>(5, 0.0f));
    EXPECT_FALSE(h.scratchBuses().isDirty(7));
    EXPECT_EQ(h.scratchBuses().bus(7)[10], 0.0f);

    h.leaveBranch();
    EXPECT_FALSE(h.insideBranch());
    EXPECT_EQ(h.beginSegment({0, 4}).scratchBuses, nullptr);
}

}  // namespace
}  // namespace fuzzmoor::test
