/*
 * Checks that pulling a connected set of routing generators allocates no memory. The generators
 * share sources and feed one another, so a pull of mono and selectControl runs through channel
 * selection, input selection and summing at both rates. Construction happens before the guard
 * opens, since building vectors and shared pointers does allocate.
 */
#include "BrellinSynth/Generators/Routing/ChannelSelect.h"
#include "BrellinSynth/Generators/Routing/Select.h"
#include "BrellinSynth/Generators/Routing/SumChannels.h"

#include "tests/support/AllocationGuard.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

TEST(RoutingAllocationTest, PullsAllocateNothing) {
    GeneratorHarness h({.controlBlockSize = 64});
    auto stereo = std::make_shared<TestSource>(2, [](int c, int i) { return c + 0.001 * i; });
    // The index cycles through -0.5, 0.5, 1.5 and 2.5, which pick inputs 0, 0, 1 and 2, so the
    // audio select changes input within a segment and also lands on the silent one.
    auto index = std::make_shared<TestSource>(1, [](int, int i) { return i % 4 - 0.5; });
    auto silent = TestSource::constant(1.0);
    silent->returns = TestSource::Returns::noChannel;

    auto right = ChannelSelect::audio(stereo, 1);
    auto rightControl = ChannelSelect::control(stereo, 1);
    // index serves both as the index and as the multiplier, so one source is reached along two
    // paths in the same pull.
    auto select = std::make_shared<Select::Audio>(
        index, std::vector<ValidGeneratorInput>{right, 0.5, silent, rightControl}, index, 0.25);
    auto selectControl =
        std::make_shared<Select::Control>(index, std::vector<ValidGeneratorInput>{right, 0.5, rightControl}, 2.0, 0.0);
    SumChannels::Audio mono(stereo, select, 0.0);

    double sum = 0.0;
    {
        AllocationGuard guard;
        // Segments of varied length and offset, as events split a block.
        const int segments[][2] = {{0, 512}, {0, 100}, {100, 300}, {400, 112}, {0, 1}, {0, 0}};
        for (const auto& segment : segments) {
            const SynthGraph graph = h.graph({.busOffset = segment[0], .length = segment[1]});
            sum += mono.calculatedSamples(graph, segment[1]).channel(0)[0];
            sum += selectControl->calculatedSamples(graph, segment[1]).channel(0)[0];
            sum += selectControl->floatValue(graph) + rightControl->floatValue(graph);
            h.nextSegment();
        }
    }
    EXPECT_TRUE(sum == sum);  // keeps the pulls from being optimised away
    // One compute for each of the six segments, the empty one included, although mono, right and
    // rightControl all read stereo.
    EXPECT_EQ(stereo->computes, 6);
}

}  // namespace
}  // namespace fuzzmoor::test
