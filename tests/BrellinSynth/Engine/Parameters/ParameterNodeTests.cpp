/*
 * Checks what a parameter node outputs, segment by segment, after control-side changes to its
 * target or source, and how superseded sources leave the render through the kill queue. A table of
 * cases drives one parameterized test: each step applies its changes, pulls one segment, and
 * compares the samples, the number of boxes released and the last output, which is also the start
 * of the next ramp. The remaining tests cover the control-side mirror, a full change ring, a full
 * kill queue and the ban on allocating while rendering. Changes made between two pulls take effect
 * together in the later one.
 */
#include "BrellinSynth/Engine/Parameters/ParameterNode.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/DrainedMainExecutor.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/KillQueueWarning.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// A source whose samples tell which source and which index they are:
// sample i is base + i / 1024 in every segment.
std::shared_ptr<TestSource> indexSource(double base) { return TestSource::line({base}, 1.0 / 1024); }
// For segments of up to 512 samples, base 1.0 spans 1.0 to 1.4990234375, so the ranges of the
// three sources never overlap and a wrong source shows at once.
double indexSample(double base, int i) { return base + i / 1024.0; }

double a(int i) { return indexSample(1.0, i); }
double b(int i) { return indexSample(2.0, i); }
double c(int i) { return indexSample(3.0, i); }

// One parameter, plain or UI, with three sources at hand.
struct Rig {
    std::shared_ptr<ParameterNode> node;  // the plain node, or the UI node's backing node
    std::shared_ptr<UIParamNode> ui;      // set for UI rows
    std::shared_ptr<Generator> sourceA = indexSource(1.0);
    std::shared_ptr<Generator> sourceB = indexSource(2.0);
    std::shared_ptr<Generator> sourceC = indexSource(3.0);

    // For UI rows the outer node is pulled, so its forwarding to the backing node is tested along
    // with the ramp itself.
    std::shared_ptr<Generator> pulled() const {
        if (ui) return ui;
        return node;
    }
    // UI rows write through update, which sets the UI value and the backing target together; plain
    // rows write the target directly.
    void setTarget(double x) const {
        if (ui)
            ui->update(x);
        else
            node->setValue(x);
    }
    // A refused change would leave the expected samples meaningless, so each case relies on the
    // ring having room and fails here if it has none. A null source returns the node to its own
    // target value.
    void setSource(const std::shared_ptr<Generator>& source, std::uint16_t crossfadeBlocks = 0) const {
        const bool taken = ui ? ui->setSource(source, crossfadeBlocks) : node->setSource(source, crossfadeBlocks);
        EXPECT_TRUE(taken);
    }
};

using Expected = std::function<double(int i, int n, double previousLast)>;

// One pulled segment. Steps share the same Rig, so sources, crossfades and the ramp origin carry
// over from one to the next.
struct Step {
    /// Control-side changes before the segment.
    std::function<void(Rig&)> before;
    int length = 512;
    /// Sample i of n, given the last sample of the segment before.
    Expected expected;
    /// Boxes the segment hands to the kill queue.
    int released = 0;
    /// The last sample must be exactly this (ramps land on their target).
    std::optional<double> exactLast = {};
};

struct SegmentCase {
    std::string name;
    double initial;
    bool ui;
    std::vector<Step> steps;
};

// Lets the test framework print the case name in place of the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const SegmentCase& c) { return out << c.name; }

Expected flat(double v) {
    return [v](int, int, double) { return v; };
}
// The first sample is already one step along and the last one is the target. From 0.1 to 0.3 over
// 3 samples this gives about 0.1667, 0.2333 and 0.3.
Expected rampFromPreviousTo(double target) {
    return [target](int i, int n, double previous) { return previous + (i + 1) * (target - previous) / n; };
}
// The weight holds for the whole segment and changes between segments. With w at 0.25, source b
// over source a starts at 2.0 * 0.25 + 1.0 * 0.75 = 1.25.
Expected blend(std::function<double(int)> incoming, std::function<double(int)> old, double w) {
    return [=](int i, int, double) { return incoming(i) * w + old(i) * (1.0 - w); };
}
Expected blendWithTarget(std::function<double(int)> incoming, double target, double w) {
    return [=](int i, int, double) { return incoming(i) * w + target * (1.0 - w); };
}
Expected follow(std::function<double(int)> source) {
    return [=](int i, int, double) { return source(i); };
}

class ParameterSegmentTest : public ::testing::TestWithParam<SegmentCase> {};

TEST_P(ParameterSegmentTest, OutputsWhatTheControlSideAskedFor) {
    const SegmentCase& sc = GetParam();
    DrainedMainExecutor main;
    GeneratorHarness harness;
    Rig rig;
    if (sc.ui) {
        rig.ui = std::make_shared<UIParamNode>(sc.initial);
        // The node keeps the ramp state in the backing node, so the check of previousOutputValue
        // below works for both kinds of row.
        rig.node = rig.ui->backingNode();
    } else {
        rig.node = std::make_shared<ParameterNode>(sc.initial);
    }
    RetainQueue& killQueue = harness.engine().parameterSourceKillQueue();

    // Before anything is rendered, the ramp origin is the initial value, so a change in the first
    // step glides from there.
    double previousLast = sc.initial;
    for (std::size_t s = 0; s < sc.steps.size(); ++s) {
        SCOPED_TRACE("segment " + std::to_string(s));
        const Step& step = sc.steps[s];
        if (step.before) step.before(rig);
        // The write index counts what has been queued, so the difference across the pull is the
        // number of boxes this segment let go of. It is read after the control-side changes, so
        // the count covers the render alone.
        const std::int64_t killedBefore = killQueue.writeIndex();
        const auto pulled = harness.pull(rig.pulled(), {0, step.length});
        EXPECT_EQ(killQueue.writeIndex() - killedBefore, step.released);
        ASSERT_EQ(pulled.channelCount(), 1);
        const std::vector<double>& out = pulled.channel(0);
        for (int i = 0; i < step.length; ++i)
            ASSERT_NEAR(out[i], step.expected(i, step.length, previousLast), 1e-12) << "sample " << i;
        // The tolerance above would accept a ramp ending a rounding error away from its target.
        // This check asks for exact equality, so that a finished ramp leaves no tiny remainder to
        // glide over later.
        if (step.exactLast) {
            EXPECT_EQ(out.back(), *step.exactLast);
        }
        // The actual last sample is carried on, not the expected one, so that rounding in one
        // segment does not count against the next.
        previousLast = out.back();
        // The ramp of the next segment starts where this one ended.
        EXPECT_EQ(rig.node->previousOutputValue(), previousLast);
    }
}

// Weights of an N-segment crossfade: 0.5/N, 1.5/N, ...
constexpr double w4(int k) { return (k + 0.5) / 4.0; }
// Gives 0.25 and 0.75, while w4 gives 0.125, 0.375, 0.625 and 0.875. The weights sit at segment
// midpoints and never reach 0 or 1; the pure source follows in the segment after the fade.
constexpr double w2(int k) { return (k + 0.5) / 2.0; }

// Each step lists the changes, the length, the expected samples, the boxes released (0 if left
// out) and the exact last value if one is required. A crossfade holds on to the old source until
// its last segment, so the release is counted there. A change at once in the middle of a fade
// releases both sources, which makes 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParameterSegmentTest,
    ::testing::Values(
        SegmentCase{"neverChangedStaysFlat", 0.5, false, {{{}, 512, flat(0.5)}, {{}, 512, flat(0.5)}, {{}, 64, flat(0.5)}}},
        SegmentCase{"primedChangeIsFlat", 0.0, false, {{[](Rig& r) { r.node->prime(1.0); }, 512, flat(1.0)}}},
        SegmentCase{"primeRampOriginSkipsTheGlide",
                    0.0,
                    false,
                    {{[](Rig& r) {
                          // On its own this write would glide from 0.0 to 0.75 over the segment.
                          // Moving the ramp origin afterwards makes start and target equal, so the
                          // order of the two calls matters.
                          r.node->setValue(0.75);
                          r.node->primeRampOrigin();
                      },
                      512, flat(0.75)}}},
        SegmentCase{"targetChangeRampsOverTheNextSegment",
                    0.0,
                    false,
                    {{[](Rig& r) { r.setTarget(1.0); }, 512,
                      [](int i, int, double) { return (i + 1) / 512.0; }, 0, 1.0},
                     {{}, 512, flat(1.0)}}},
        SegmentCase{"rampLandsExactlyOnAnAwkwardTarget",
                    0.1,
                    false,
                    {{[](Rig& r) { r.setTarget(0.3); }, 3, rampFromPreviousTo(0.3), 0, 0.3}}},
        SegmentCase{"eventSplitBlockRampsOverEachSegment",
                    0.0,
                    false,
                    {{[](Rig& r) { r.setTarget(1.0); }, 100, rampFromPreviousTo(1.0), 0, 1.0},
                     {[](Rig& r) { r.setTarget(0.5); }, 412, rampFromPreviousTo(0.5), 0, 0.5},
                     {{}, 512, flat(0.5)}}},
        SegmentCase{"crossfadeFromOwnValueToSource",
                    0.2,
                    false,
                    {{[](Rig& r) { r.setSource(r.sourceA, 4); }, 512, blendWithTarget(a, 0.2, w4(0))},
                     {{}, 512, blendWithTarget(a, 0.2, w4(1))},
                     {{}, 512, blendWithTarget(a, 0.2, w4(2))},
                     {{}, 512, blendWithTarget(a, 0.2, w4(3))},
                     {{}, 512, follow(a)},
                     {{}, 512, follow(a)}}},
        SegmentCase{"sourceAtOnceReplacesTheValue",
                    0.2,
                    false,
                    {{[](Rig& r) { r.setSource(r.sourceA); }, 512, follow(a)},
                     {[](Rig& r) { r.setSource(r.sourceB); }, 512, follow(b), 1}}},
        SegmentCase{"threeChangesInOneBlockFollowOnlyTheLast",
                    0.2,
                    false,
                    {{[](Rig& r) {
                          // Only the last of the three is heard, but the first two were queued as
                          // well, so the segment has to release both of their boxes.
                          r.setSource(r.sourceA);
                          r.setSource(r.sourceB);
                          r.setSource(r.sourceC);
                      },
                      512, follow(c), 2},
                     {{}, 512, follow(c)}}},
        SegmentCase{"crossfadeBetweenTwoSources",
                    0.2,
                    false,
                    {{[](Rig& r) { r.setSource(r.sourceA); }, 512, follow(a)},
                     {[](Rig& r) { r.setSource(r.sourceB, 2); }, 512, blend(b, a, w2(0))},
                     {{}, 512, blend(b, a, w2(1)), 1},
                     {{}, 512, follow(b)}}},
        SegmentCase{"changeAtOnceDuringACrossfadeDropsBoth",
                    0.2,
                    false,
                    {{[](Rig& r) { r.setSource(r.sourceA); }, 512, follow(a)},
                     {[](Rig& r) { r.setSource(r.sourceB, 4); }, 512, blend(b, a, w4(0))},
                     {[](Rig& r) { r.setSource(r.sourceC, 0); }, 512, follow(c), 2}}},
        SegmentCase{"newCrossfadeRestartsFromTheSourceFadingIn",
                    0.2,
                    false,
                    {{[](Rig& r) { r.setSource(r.sourceA, 2); }, 512, blendWithTarget(a, 0.2, w2(0))},
                     {[](Rig& r) { r.setSource(r.sourceB, 2); }, 512, blend(b, a, w2(0))},
                     {{}, 512, blend(b, a, w2(1)), 1},
                     {{}, 512, follow(b)}}},
        SegmentCase{"sourceFadesOutAgainstARampToTheTarget",
                    0.2,
                    false,
                    {{[](Rig& r) { r.setSource(r.sourceA); }, 512, follow(a)},
                     {[](Rig& r) { r.setSource(nullptr, 2); }, 512,
                      [](int i, int n, double previous) {
                          // The incoming side is itself a ramp, from the last mixed output towards
                          // 0.2. It starts at a(511) = 1.4990234375, and the segment ends at 0.2 *
                          // 0.25 + 1.4990234375 * 0.75, about 1.1743.
                          return (previous + (i + 1) * (0.2 - previous) / n) * w2(0) + a(i) * (1.0 - w2(0));
                      }},
                     {{}, 512,
                      [](int i, int n, double previous) {
                          // The ramp starts afresh from the mixed output of about 1.1743, and this
                          // segment ends at 0.2 * 0.75 + 1.4990234375 * 0.25, about 0.5248. That
                          // is still off the target, so one more plain ramp follows before the
                          // output rests at 0.2.
                          return (previous + (i + 1) * (0.2 - previous) / n) * w2(1) + a(i) * (1.0 - w2(1));
                      },
                      1},
                     {{}, 512, rampFromPreviousTo(0.2), 0, 0.2},
                     {{}, 512, flat(0.2)}}},
        // A source ending on the node's own value leaves its samples in the
        // result: the value at rest must be written afresh, not found there.
        SegmentCase{"returnToTheValueAtRestAfterASourceEndingOnIt",
                    a(511),
                    false,
                    {{{}, 512, flat(a(511))},
                     {[](Rig& r) { r.setSource(r.sourceA); }, 512, follow(a)},
                     {[](Rig& r) { r.setSource(nullptr); }, 512, flat(a(511)), 1}}},
        SegmentCase{"uiDeclaredValueIsFlat", 0.25, true, {{{}, 512, flat(0.25)}}},
        SegmentCase{"uiTwoWritesInOneSegmentRampOnlyToTheLater",
                    0.0,
                    true,
                    {{[](Rig& r) {
                          // The value 0.3 must leave no trace: a single ramp runs from 0.0
                          // straight to the later write.
                          r.setTarget(0.3);
                          r.setTarget(1.0);
                      },
                      512, [](int i, int, double) { return (i + 1) / 512.0; }, 0, 1.0}}},
        SegmentCase{"uiUnchangedWriteStillRewritesTheTarget",
                    0.7,
                    true,
                    {{[](Rig& r) {
                          // Moves the backing target without the UI node knowing. The write of 0.7
                          // that follows equals the UI value, so skipping it as unchanged would
                          // leave the output gliding to 0.3.
                          r.node->setValue(0.3);
                          r.setTarget(0.7);
                      },
                      512, flat(0.7)}}},
        SegmentCase{"uiSourcesGoToTheBackingNode",
                    0.2,
                    true,
                    {{[](Rig& r) { r.setSource(r.sourceA, 2); }, 512, blendWithTarget(a, 0.2, w2(0))},
                     {{}, 512, blendWithTarget(a, 0.2, w2(1))},
                     {[](Rig& r) { r.setSource(r.sourceB); }, 512, follow(b), 1}}}),
    [](const ::testing::TestParamInfo<SegmentCase>& info) { return info.param.name; });

// ---- Target, mirror and refusals ----------------------------------------------

TEST(ParameterNodeTest, FloatValueIsTheTargetEvenMidRamp) {
    GeneratorHarness harness;
    auto node = std::make_shared<ParameterNode>(0.0);
    node->setValue(1.0);
    EXPECT_EQ(node->value(), 1.0);
    // Reading the value as a number gives the target at once, while the samples of a pull would
    // still be on their way to it.
    EXPECT_EQ(node->floatValue(harness.beginSegment({0, 512})), 1.0);
    EXPECT_EQ(node->intValue(harness.graph()), 1);
    EXPECT_EQ(node->rate(), ProcessingRate::control);
    EXPECT_TRUE(node->needsInterpolation());
    // The pull has not run yet: the ramp still starts at the old output.
    EXPECT_EQ(node->previousOutputValue(), 0.0);
}

TEST(ParameterNodeTest, RepeatPullsInOneSegmentComputeOnce) {
    GeneratorHarness harness;
    auto node = std::make_shared<ParameterNode>(0.0);
    node->setValue(1.0);
    const auto first = harness.pull(node, {0, 256});
    node->setValue(5.0);  // too late for this segment
    // A second pull in the same segment has to return the result already computed. Computing again
    // would pick up 5.0, and two readers of one node would hear different samples.
    const auto again = harness.pullAgain(node);
    EXPECT_EQ(again.channel(0), first.channel(0));
    EXPECT_EQ(first.channel(0).back(), 1.0);
}

TEST(ParameterNodeTest, FullRingRefusesTheChangeAndKeepsTheMirror) {
    GeneratorHarness harness;
    auto node = std::make_shared<ParameterNode>(0.0);
    std::vector<std::shared_ptr<Generator>> sources;
    // Nothing is pulled during the loop, so each change stays in the ring and the next one after
    // it must be refused.
    for (int k = 0; k < ParameterSourceQueue::capacity; ++k) {
        sources.push_back(indexSource(k + 1.0));
        ASSERT_TRUE(node->setSource(sources.back()));
    }
    auto refused = indexSource(9.0);
    std::weak_ptr<TestSource> refusedWatch = refused;
    EXPECT_FALSE(node->setSource(refused, 3));
    // The mirror names the last change taken, not the last one asked for, so the control side does
    // not believe in a source that the render will never see.
    EXPECT_EQ(node->source(), sources.back());
    refused.reset();
    EXPECT_TRUE(refusedWatch.expired()) << "the refused change kept a reference to its source";

    // The render follows the last change that was taken.
    const auto out = harness.pull(node, {0, 8});
    // Bases run from 1.0 up to the ring's capacity. Finding 4.0 here, and 3 superseded boxes
    // below, holds for a capacity of 4, so both numbers must change along with it.
    EXPECT_EQ(out.channel(0)[0], indexSample(4.0, 0));
    EXPECT_EQ(harness.engine().parameterSourceKillQueue().writeIndex(), 3);

    // The ring has room again.
    EXPECT_TRUE(node->setSource(nullptr));
    EXPECT_EQ(node->source(), nullptr);
}

TEST(ParameterNodeDeathTest, CrossfadeLongerThan1024IsAProgrammingError) {
    auto node = std::make_shared<ParameterNode>(0.0);
    // The limit itself is still accepted; one more block ends the program rather than returning
    // false as a full ring does.
    EXPECT_TRUE(node->setSource(nullptr, 1024));
    EXPECT_DEATH(node->setSource(nullptr, 1025), "crossfadeBlocks above 1024");
}

// ---- The kill queue -----------------------------------------------------------

// Fills the kill queue with references of the test's own, as a stalled worker would leave it.
void fillKillQueue(SynthesisEngine& engine) {
    // Enqueuing until the first refusal fills the queue whatever its capacity. The loop allocates,
    // so it has to run before an AllocationGuard is set up.
    RetainQueue& queue = engine.parameterSourceKillQueue();
    while (queue.enqueue(std::make_shared<int>(0))) {
    }
}

TEST(ParameterNodeTest, FullKillQueueHoldsTheBoxAndTheDrainWarnsOnce) {
    LogCapture log;
    GeneratorHarness harness;
    SynthesisEngine& engine = harness.engine();
    auto node = std::make_shared<ParameterNode>(0.0);
    auto first = indexSource(1.0);
    std::weak_ptr<TestSource> firstWatch = first;
    ASSERT_TRUE(node->setSource(first));
    // Dropping the test's own reference leaves the weak pointer to tell when the node and the
    // queues have let go.
    first.reset();
    // The render has to take the first source before the queue is filled; otherwise there would be
    // no current box to hold back on the next change.
    harness.pull(node, {0, 512});

    fillKillQueue(engine);
    ASSERT_TRUE(node->setSource(indexSource(2.0)));
    const auto out = harness.pull(node, {0, 512});
    EXPECT_EQ(out.channel(0)[0], indexSample(2.0, 0));
    // The new source is heard although the old box could not be queued: the node keeps that box
    // itself until there is room.
    EXPECT_EQ(node->heldReleaseCount(), 1);
    ASSERT_TRUE(node->setSource(nullptr));  // reports the mirror only, not held boxes
    EXPECT_FALSE(firstWatch.expired()) << "a box the kill queue refused was released by the render";

    // Draining twice shows that the warning is not repeated. The first source outlives both drains
    // because the node holds it, not the queue.
    engine.drainReleaseQueues();
    engine.drainReleaseQueues();
    EXPECT_EQ(log.lines(), std::vector<std::string>{killQueueWarning});
    EXPECT_FALSE(firstWatch.expired());

    // With room again the held box goes first, then the one this change lets go of.
    harness.pull(node, {0, 512});
    EXPECT_EQ(node->heldReleaseCount(), 0);
    // The pull only moved the box into the queue; the drain, on the worker's side, is what frees
    // it.
    engine.drainReleaseQueues();
    EXPECT_TRUE(firstWatch.expired());
    EXPECT_EQ(log.lines().size(), 1u);
}

TEST(ParameterNodeTest, StalledKillQueueBacksUpIntoTheRingWithoutFreeingOnTheRender) {
    GeneratorHarness harness;
    SynthesisEngine& engine = harness.engine();
    auto node = std::make_shared<ParameterNode>(0.0);
    fillKillQueue(engine);

    int refusals = 0;
    std::vector<std::weak_ptr<Generator>> watches;
    {
        AllocationGuard guard;
        for (int segment = 0; segment < 20; ++segment) {
            {
                AllocationGuard::Pause control;  // the control side allocates its boxes
                for (int k = 0; k < ParameterSourceQueue::capacity; ++k) {
                    auto source = indexSource(segment + 1.0);
                    // The weak pointer is taken before the source is moved away, and it keeps
                    // nothing alive.
                    watches.push_back(source);
                    // Alternates changes at once with one-segment crossfades, so both ways of
                    // letting go of a source meet the stalled queue.
                    if (!node->setSource(std::move(source), static_cast<std::uint16_t>(k % 2))) ++refusals;
                }
            }
            // The node is called directly, since harness.pull hands back vectors of samples and
            // the guard is active here.
            node->calculatedSamples(harness.beginSegment({0, 512}), 512);
        }
    }
    EXPECT_GT(refusals, 0) << "the ring never filled while the kill queue was stalled";

    // Nothing the render let go of is lost: once the worker drains, the
    // waiting changes are taken and every superseded source is freed.
    for (int round = 0; round < 20; ++round) {
        // Each round makes room in the kill queue and then lets the render hand over held boxes
        // and take waiting changes, so the backlog clears over several rounds.
        engine.drainReleaseQueues();
        harness.pull(node, {0, 512});
    }
    engine.drainReleaseQueues();
    EXPECT_EQ(node->heldReleaseCount(), 0);
    int alive = 0;
    for (const auto& watch : watches) alive += watch.expired() ? 0 : 1;
    EXPECT_LE(alive, 2) << "only the current source (and one fading out) may remain";
}

// ---- The render path ----------------------------------------------------------

TEST(ParameterNodeTest, PullsAllocateAndFreeNothingThroughChangesAndCrossfades) {
    GeneratorHarness harness;
    auto node = std::make_shared<ParameterNode>(0.0);
    auto sourceA = indexSource(1.0);
    auto sourceB = indexSource(2.0);
    AllocationGuard guard;
    // Runs one segment on the node itself under the guard. The control side's allocations are kept
    // apart in the Pause blocks below.
    const auto segment = [&](int length) { node->calculatedSamples(harness.beginSegment({0, length}), length); };
    node->setValue(1.0);
    segment(512);
    {
        AllocationGuard::Pause control;
        ASSERT_TRUE(node->setSource(sourceA, 3));
        ASSERT_TRUE(node->setSource(sourceB, 2));
    }
    // The two lengths add up to 512, as when an event splits a block, and the crossfade to the
    // second source advances across the split.
    segment(100);
    segment(412);
    {
        AllocationGuard::Pause control;
        ASSERT_TRUE(node->setSource(nullptr, 2));
    }
    segment(512);
    {
        AllocationGuard::Pause control;
        // Only one segment of the two-segment fade has run, so this change at once also covers
        // breaking off a crossfade without allocating or freeing.
        ASSERT_TRUE(node->setSource(sourceA, 0));
    }
    segment(512);
    segment(512);
}

}  // namespace
}  // namespace fuzzmoor::test
