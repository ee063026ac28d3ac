// The harness every generator family's tests run on, and the signals they feed
// it: the harness's segments must be the render's (a fresh serial each, the
// chosen offset and length), and a signal's samples and answers what it
// promises, or every result downstream would be judged against the wrong values.
#include "BrellinSynth/Generators/Bus/Out.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <memory>
#include <numbers>
#include <optional>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

using Segment = GeneratorHarness::Segment;

// Cuts are frame positions, not lengths. Cuts at 1 and 300 give lengths 1, 300 - 1 = 299 and 512 -
// 300 = 212, which add up to the block again; no cuts give one segment.
TEST(GeneratorHarnessTest, SplitBlockCoversTheBlockAtTheCuts) {
    EXPECT_EQ(GeneratorHarness::splitBlock(512), (std::vector<Segment>{{0, 512}}));
    EXPECT_EQ(GeneratorHarness::splitBlock(512, {1, 300}), (std::vector<Segment>{{0, 1}, {1, 299}, {300, 212}}));
}

// The serial is what the generators' cache goes by. Pulling a list of segments raises it once per
// segment, and the harness's graph is left describing the last one, here {100, 412}.
TEST(GeneratorHarnessTest, EverySegmentIsANewSerialAndPullAgainStaysInIt) {
    GeneratorHarness h;
    auto source = TestSource::line({1.0, 2.0}, 1.0);
    const auto pulls = h.pull(source, GeneratorHarness::splitBlock(512, {100}));
    ASSERT_EQ(pulls.size(), 2u);
    EXPECT_EQ(pulls[1].serial, pulls[0].serial + 1);
    EXPECT_EQ(pulls[1].segment, (Segment{100, 412}));
    EXPECT_EQ(pulls[1].channelCount(), 2);
    EXPECT_EQ(pulls[1].channel(1).size(), 412u);
    EXPECT_EQ(h.graph().busOffset, 100);
    EXPECT_EQ(h.graph().segmentLength, 412);

    // Asks for 8 samples while the segment has 412. The longer result already computed covers
    // them, so the source does not run a third time.
    const auto again = h.pullAgain(source, 8);
    EXPECT_EQ(again.serial, pulls[1].serial);
    EXPECT_EQ(again.channel(0).size(), 8u);
    EXPECT_EQ(source->computes, 2) << "a second pull in the same segment is served from the cache";
}

// Caching follows the engine's serial and not the graph object, so two different graphs made by
// hand get the same cached result until nextSegment raises the serial.
TEST(GeneratorHarnessTest, HandMadeGraphsShareTheSegmentUntilNextSegment) {
    GeneratorHarness h;
    h.enterBranch();
    auto source = TestSource::line({1.0}, 0.0);
    const SynthGraph graph = h.graph({.busOffset = 100, .length = 28});
    EXPECT_EQ(graph.busOffset, 100);
    EXPECT_EQ(graph.segmentLength, 28);
    EXPECT_EQ(graph.scratchBuses, &h.scratchBuses()) << "inside a branch every graph carries its buses";

    const std::uint64_t serial = h.engine().segmentSerial();
    source->calculatedSamples(graph, 28);
    source->calculatedSamples(h.graph({.length = 28}), 28);
    EXPECT_EQ(source->computes, 1) << "a graph made by hand opens no segment";
    EXPECT_EQ(h.engine().segmentSerial(), serial);

    // The call below uses the same length as before; only the new serial makes the source compute
    // again.
    h.nextSegment();
    source->calculatedSamples(h.graph({.length = 28}), 28);
    EXPECT_EQ(source->computes, 2);
    EXPECT_EQ(h.engine().segmentSerial(), serial + 1);
}

// The writer fills frames 10 to 14 of the branch's bus 7. The join adds those frames to the
// engine's bus and leaves frames 15 to 19 at zero.
TEST(GeneratorHarnessTest, JoinBranchSumsDirtyBusesOverTheSegmentAndLeavesThemClean) {
    GeneratorHarness h;
    h.enterBranch();
    h.pullRoots({Out::Audio::make(7, 2.0)}, Segment{10, 5});
    h.joinBranch();
    EXPECT_EQ(h.audioBusSamples(7, 10, 5), std::vector<float>(5, 2.0f));
    EXPECT_EQ(h.audioBusSamples(7, 15, 5), std::vector<float>(5, 0.0f));
    // The join clears both the dirty flag and the samples. If either stayed, a later join could
    // add the same audio twice.
    EXPECT_FALSE(h.scratchBuses().isDirty(7));
    EXPECT_EQ(h.scratchBuses().bus(7)[10], 0.0f);

    // Once the branch is left, new segments carry no scratch buses.
    h.leaveBranch();
    EXPECT_FALSE(h.insideBranch());
    EXPECT_EQ(h.beginSegment({0, 4}).scratchBuses, nullptr);
}

// ---- Test signals --------------------------------------------------------------

TEST(TestSignalsTest, RunningSourcesCarryOnAcrossComputesAndTheOthersStartAgain) {
    // The first compute has 5 samples, so a running source starts its second at position 5. An
    // impulse at position 6 therefore appears at index 1 of the second compute, while a line
    // begins again at its base.
    struct Case {
        std::string name;
        std::function<std::shared_ptr<TestSource>()> make;
        std::vector<double> first;   // samples 0 to 3 of the first compute (of 5)
        std::vector<double> second;  // samples 0 to 3 of the second
    };
    // A quarter of the rate: the sine's samples step through a quarter turn each.
    const std::vector<Case> cases{
        {"line", [] { return TestSource::line({1.0}, 0.5); }, {1.0, 1.5, 2.0, 2.5}, {1.0, 1.5, 2.0, 2.5}},
        {"impulse", [] { return TestSource::impulse({.position = 6, .height = 0.75}); }, {0, 0, 0, 0}, {0, 0.75, 0, 0}},
        {"sine",
         [] { return TestSource::sine({.frequency = 12000.0, .amplitude = 0.5, .phase = std::numbers::pi / 2}); },
         {0.5, 0, -0.5, 0}, {0, -0.5, 0, 0.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeneratorHarness h;
        auto source = c.make();
        // Five is not a multiple of the sine's period of four samples. A sine that wrongly
        // restarted would begin the second compute with 0.5 instead of 0.
        const auto pulls = h.pull(source, {Segment{0, 5}, Segment{5, 4}});
        for (int i = 0; i < 4; ++i) {
            // The tolerance is for the sine: a multiple of pi / 2 is not exact in floating point,
            // so its zeros come out as tiny values.
            EXPECT_NEAR(pulls[0].channel(0)[i], c.first[i], 1e-15) << "sample " << i;
            EXPECT_NEAR(pulls[1].channel(0)[i], c.second[i], 1e-15) << "sample " << i;
            // The position passed to at counts from the first compute for a running source and
            // from the current one for the others. The comparison is exact, so at must agree with
            // the compute to the last bit.
            EXPECT_EQ(pulls[1].channel(0)[i], source->at(0, source->running ? 5 + i : i)) << "sample " << i;
        }
        EXPECT_EQ(source->computes, 2);
    }
}

TEST(TestSignalsTest, AComputeHandsBackWhatTheSourceIsToldToAndCountsEitherWay) {
    struct Case {
        std::string name;
        TestSource::Returns returns;
        std::optional<int> atMost;
        int channels;  // handed back
        int length;
    };
    // A compute of 100 samples may hand back more than was asked for (512), exactly that, or less.
    // The atMost value is a cap: it shortens 512 to 30, but a cap of 300 leaves 100 as it is.
    const std::vector<Case> cases{
        {"wholeBuffer", TestSource::Returns::wholeBuffer, std::nullopt, 2, 512},
        {"exactCount", TestSource::Returns::exactCount, std::nullopt, 2, 100},
        {"atMost", TestSource::Returns::wholeBuffer, 30, 2, 30},
        {"atMostPastTheCount", TestSource::Returns::exactCount, 300, 2, 100},
        {"noChannel", TestSource::Returns::noChannel, std::nullopt, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeneratorHarness h;
        auto recorder = TestSource::recorder(2, c.returns);
        recorder->returnsAtMost = c.atMost;
        for (int compute = 1; compute <= 2; ++compute) {
            // Without a new segment the second call would be answered from the cache and the count
            // would stay at 1.
            h.nextSegment();
            const BlockResult result = recorder->calculatedSamples(h.graph({.length = 100}), 100);
            ASSERT_EQ(result.channelCount, c.channels);
            EXPECT_EQ(result.length, c.length);
            if (c.channels > 0) {  // braces: the gtest macro hides an if
                // A recorder's sample encodes compute, channel and position: channel 1, sample 7
                // of the second compute is 2000 + 100 + 7 = 2107. Index 7 lies inside even the
                // shortest result of 30 samples.
                EXPECT_EQ(result.channel(1)[7], 1000.0 * compute + 100.0 + 7.0);
            }
        }
        EXPECT_EQ(recorder->computes, 2);
        // The recorder notes the count it was asked for, so both entries are 100 even when it
        // handed back 30 samples, 512 or none.
        EXPECT_EQ(recorder->counts, (std::vector<int>{100, 100}));
    }
}

}  // namespace
}  // namespace fuzzmoor::test
