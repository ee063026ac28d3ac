// The stamped switch: each stamp lands on the sample it names, whatever
// segment holds it, in the order of their samples; late ones on the next
// first frame, in posting order; withdrawn ones never; and the producer learns
// where each really applied.
#include "BrellinSynth/Generators/Routing/StampedSwitch.h"

#include "BrellinSynth/Engine/Parameters/ParameterNode.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/CaseNames.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorHarness.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

using State = StampedSwitch::Outcome::State;
// A time that counts as already due, so such a post takes effect on the first frame of the next
// segment that has frames.
constexpr std::int64_t now = StampedSwitch::immediately;

FUZZMOOR_CONFORMANCE_ROW(StampedSwitch) {
    ConformanceRow row;
    row.name = "StampedSwitch";
    row.make = [](GeneratorHarness&) {
        auto s = std::make_shared<StampedSwitch>(StampedSwitch::Parameters{.initial = 0.25});
        // If the segment starts at frame 200, the step from 0.25 to 0.75 falls on its sample 50,
        // away from both edges.
        s->post(0.75, 250);  // inside the suite's first segment, frames 200 to 299
        return s;
    };
    row.rateClass = RateClass::audio;
    return row;
}

/// A segment of a render: the block's start time, the offset and length in it.
struct Span {
    // A frame's sample time is blockStart + offset + its position in the segment.
    std::int64_t blockStart;
    int offset;
    int length;
};

struct Post {
    double value;
    // An absolute sample time. It may lie before the render, even below zero, and then counts as
    // late.
    std::int64_t at;
    bool pulse = false;
};

/// Where the value changes: `value` from `from` on.
struct Change {
    std::int64_t from;
    double value;
};

struct StampCase {
    const char* name;
    double initial;
    std::vector<Post> posts;
    std::vector<Span> spans;
    // Must be listed by rising `from`, because the check walks the list and keeps the last entry
    // that has been reached. An empty list means the initial value holds throughout.
    std::vector<Change> changes;
    /// Per post, in order: where it applied (-1: still pending).
    std::vector<std::int64_t> appliedAt;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of the
// raw bytes of the struct.
void PrintTo(const StampCase& c, std::ostream* os) { *os << c.name; }

// Covers frames 0 to 511, 512 to 611 and 612 to 1023 without a gap. The second block is cut at
// 612, so a stamp can be placed on the last frame of one segment or the first of the next.
const std::vector<Span> twoBlocksInThree = {{0, 0, 512}, {512, 0, 100}, {512, 100, 412}};

// Stamps still to come apply by sample time, late ones by posting order. With the render starting
// at 512, posts for 5 and then 3 both land on 512 and the second one's 2.0 holds, although its
// time is earlier. A pulse goes back to the value it interrupted: a change to 2.0 and then a pulse
// of 1.0, both at 300, give 1.0 on 300 and 2.0 from 301.
const std::vector<StampCase> stampCases = {
    {"inside a segment, on its own frame", 0.0, {{1.0, 300}}, twoBlocksInThree, {{300, 1.0}}, {300}},
    {"in a later block", 0.0, {{1.0, 600}}, twoBlocksInThree, {{600, 1.0}}, {600}},
    {"on a segment's first frame", 0.0, {{1.0, 612}}, twoBlocksInThree, {{612, 1.0}}, {612}},
    {"on the last frame rendered", 0.0, {{1.0, 1023}}, twoBlocksInThree, {{1023, 1.0}}, {1023}},
    {"beyond the render stays pending", 0.0, {{1.0, 1024}}, twoBlocksInThree, {}, {-1}},
    {"several in one segment", 0.0, {{1.0, 10}, {2.0, 20}, {0.0, 500}}, twoBlocksInThree,
     {{10, 1.0}, {20, 2.0}, {500, 0.0}}, {10, 20, 500}},
    {"due before the render: on its first frame", 0.5, {{1.0, -40}}, {{1000, 0, 512}}, {{1000, 1.0}}, {1000}},
    {"immediately", 0.5, {{-1.0, now}}, {{4096, 64, 64}}, {{4160, -1.0}}, {4160}},
    {"two late ones in posting order", 0.0, {{1.0, 5}, {2.0, 3}}, {{512, 0, 512}}, {{512, 2.0}}, {512, 512}},
    {"one posted later for an earlier sample comes first", 0.0, {{1.0, 400}, {2.0, 100}, {3.0, 450}},
     {{0, 0, 512}}, {{100, 2.0}, {400, 1.0}, {450, 3.0}}, {400, 100, 450}},
    {"now, while one for later waits", 0.0, {{1.0, 700}, {2.0, now}}, twoBlocksInThree, {{0, 2.0}, {700, 1.0}},
     {700, 0}},
    {"the same time twice: the later post holds", 0.0, {{1.0, 50}, {2.0, 50}}, {{0, 0, 512}}, {{50, 2.0}},
     {50, 50}},
    {"a segment of no frames applies nothing", 0.0, {{1.0, 0}}, {{0, 0, 0}}, {}, {-1}},
    {"a pulse holds for its one sample", 0.5, {{1.0, 300, true}}, twoBlocksInThree, {{300, 1.0}, {301, 0.5}}, {300}},
    {"a late pulse on the first frame", 0.0, {{1.0, 5, true}}, {{512, 0, 512}}, {{512, 1.0}, {513, 0.0}}, {512}},
    {"a pulse on a segment's last frame", 0.0, {{1.0, 611, true}}, twoBlocksInThree, {{611, 1.0}, {612, 0.0}},
     {611}},
    {"a change posted after a pulse on its sample holds", 0.0, {{1.0, 300, true}, {2.0, 300}}, twoBlocksInThree,
     {{300, 2.0}}, {300, 300}},
    {"a pulse posted after a change on its sample", 0.0, {{2.0, 300}, {1.0, 300, true}}, twoBlocksInThree,
     {{300, 1.0}, {301, 2.0}}, {300, 300}},
};

class StampTiming : public testing::TestWithParam<StampCase> {};

// Posts everything before the first pull, then renders the spans in order and compares each frame
// with the list of changes. The outcomes are read at the end, once the render has passed the
// spans.
TEST_P(StampTiming, EachStampAppliesOnTheSampleItNames) {
    const StampCase& c = GetParam();
    GeneratorHarness h;
    StampedSwitch s({.initial = c.initial});
    for (const Post& p : c.posts) ASSERT_TRUE(p.pulse ? s.pulse(p.value, p.at) : s.post(p.value, p.at));
    for (const Span& span : c.spans) {
        SCOPED_TRACE(testing::Message() << "segment at " << span.blockStart + span.offset);
        // The block start has to be set before beginSegment, since the graph's segmentSampleTime
        // is worked out from it and the stamps are matched against that time.
        h.setBlockStartTime(span.blockStart);
        const SynthGraph& graph = h.beginSegment({.busOffset = span.offset, .length = span.length});
        const BlockResult out = s.calculatedSamples(graph, span.length);
        for (int k = 0; k < span.length; ++k) {
            const std::int64_t t = graph.segmentSampleTime + k;
            double want = c.initial;
            for (const Change& change : c.changes)
                if (change.from <= t) want = change.value;
            ASSERT_EQ(out.channel(0)[k], want) << "sample time " << t;
        }
    }
    for (std::size_t i = 0; i < c.posts.size(); ++i) {
        // Tickets count from 1 in posting order on a fresh switch, so post i holds ticket i + 1.
        // This relies on every post having been accepted above.
        const StampedSwitch::Outcome got = s.outcome(static_cast<StampedSwitch::Ticket>(i + 1));
        const std::int64_t want = c.appliedAt[i];
        if (want < 0)
            EXPECT_EQ(got.state, State::pending) << "post " << i;
        else
            EXPECT_EQ(got, (StampedSwitch::Outcome{State::applied, want})) << "post " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, StampTiming, testing::ValuesIn(stampCases), NamedByField());

/// One segment of `length` frames at `at`, pulled.
const double* render(GeneratorHarness& h, StampedSwitch& s, std::int64_t at, int length = 512) {
    h.setBlockStartTime(at);
    return s.calculatedSamples(h.beginSegment({.busOffset = 0, .length = length}), length).channel(0);
}

// Follows the cells of a ring of four through filling, refusal and reuse. A cell is free again
// once the render has applied its stamp, not when the stamp's time comes.
TEST(StampedSwitchTest, AFullRingRefusesPostsUntilTheRenderHandsCellsBack) {
    GeneratorHarness h;
    StampedSwitch s({.initial = 0.0, .capacity = 4});
    for (int k = 1; k <= 4; ++k) ASSERT_TRUE(s.post(k, 1000 * k));
    // Refused although its time is earlier than the others: what counts is the number of stamps
    // waiting. A refused post uses up no ticket, so the last one stays 4.
    EXPECT_FALSE(s.post(9.0, 100));
    EXPECT_EQ(s.lastTicket(), 4u);
    EXPECT_EQ(s.pendingCount(), 4);
    // Frames 1000 to 1007 reach the first stamp and leave those for 2000, 3000 and 4000 waiting.
    EXPECT_EQ(render(h, s, 1000, 8)[0], 1.0);  // hands one cell back
    EXPECT_EQ(s.pendingCount(), 3);
    ASSERT_TRUE(s.post(5.0, 5000));
    // Tickets 2 to 5 fill the four cells again. This refusal is also why ticket 6 is unknown
    // below, as is 0, which is below the first ticket.
    EXPECT_FALSE(s.post(6.0, 6000));
    // Ticket 1's cell now holds ticket 5: what became of 1 is forgotten.
    EXPECT_EQ(s.outcome(1).state, State::unknown);
    EXPECT_EQ(s.outcome(0).state, State::unknown);
    EXPECT_EQ(s.outcome(6).state, State::unknown);
    EXPECT_EQ(s.outcome(5).state, State::pending);
    // The render jumps from 1007 to 5000, so tickets 2, 3 and 4 are late and apply on frame 5000
    // together with ticket 5, which is due there. The last one decides the value, and all four
    // report 5000, where they took effect, not the time they asked for.
    EXPECT_EQ(render(h, s, 5000, 8)[0], 5.0);
    for (StampedSwitch::Ticket t = 2; t <= 5; ++t)
        EXPECT_EQ(s.outcome(t), (StampedSwitch::Outcome{State::applied, 5000})) << t;
}

TEST(StampedSwitchTest, WithdrawnStampsNeverApplyAndLaterOnesStill) {
    GeneratorHarness h;
    StampedSwitch s({.initial = 0.0});
    ASSERT_TRUE(s.post(1.0, 100));
    ASSERT_TRUE(s.post(2.0, 200));
    // The segment covers frames 0 to 149: the stamp for 100 has applied, and the one for 200 still
    // waits when withdrawPending is called.
    EXPECT_EQ(render(h, s, 0, 150)[120], 1.0);  // the first applies
    s.withdrawPending();
    EXPECT_EQ(s.outcome(2).state, State::withdrawn);
    ASSERT_TRUE(s.post(3.0, 300));
    // Starts at frame 150, so the index into out is the sample time minus 150. The 362 frames run
    // up to 511, past both the withdrawn 200 and the new 300.
    const double* out = render(h, s, 150, 362);
    EXPECT_EQ(out[200 - 150], 1.0) << "the withdrawn stamp's sample passes unchanged";
    EXPECT_EQ(out[299 - 150], 1.0);
    EXPECT_EQ(out[300 - 150], 3.0);
    EXPECT_EQ(s.outcome(1), (StampedSwitch::Outcome{State::applied, 100}));
    EXPECT_EQ(s.outcome(2).state, State::withdrawn);
    EXPECT_EQ(s.outcome(3), (StampedSwitch::Outcome{State::applied, 300}));
    EXPECT_EQ(s.pendingCount(), 0);
    EXPECT_EQ(s.renderedValue(), 3.0);

    // One stamp alone, among others waiting.
    ASSERT_TRUE(s.post(4.0, 600));
    ASSERT_TRUE(s.post(5.0, 700));
    ASSERT_TRUE(s.post(6.0, 800));
    // Tickets 4, 5 and 6 stand for frames 600, 700 and 800. Taking out the middle one leaves a gap
    // that the render must step over to reach ticket 6, so 4.0 holds until 799.
    EXPECT_TRUE(s.withdraw(5));
    EXPECT_FALSE(s.withdraw(3)) << "applied already";
    out = render(h, s, 512, 512);
    EXPECT_EQ(out[699 - 512], 4.0);
    EXPECT_EQ(out[700 - 512], 4.0);
    EXPECT_EQ(out[800 - 512], 6.0);
    EXPECT_EQ(s.outcome(5).state, State::withdrawn);
    EXPECT_EQ(s.outcome(6), (StampedSwitch::Outcome{State::applied, 800}));
    // Withdrawing reports success just for a stamp that still waits; one that has applied keeps
    // its outcome.
    EXPECT_FALSE(s.withdraw(6));
}

// set() withdraws what waits and holds its value from the next segment on,
// even with the ring full because nothing renders; later posts still apply.
TEST(StampedSwitchTest, SetOverridesWhateverWaitsAndIsNeverRefused) {
    GeneratorHarness h;
    StampedSwitch s({.initial = 0.0, .capacity = 2});
    ASSERT_TRUE(s.post(1.0, 100));
    ASSERT_TRUE(s.post(2.0, now));
    ASSERT_FALSE(s.post(3.0, now));
    s.set(4.0);
    // Two sets without a render in between: the later one replaces the earlier, so the first frame
    // is 5.0 and 4.0 is not heard.
    s.set(5.0);
    const double* out = render(h, s, 0, 512);
    EXPECT_EQ(out[0], 5.0);
    // Frame 511 lies beyond the withdrawn stamp for 100, which shows that the set cancelled it and
    // did not merely start from a different value.
    EXPECT_EQ(out[511], 5.0);
    EXPECT_EQ(s.outcome(1).state, State::withdrawn);
    EXPECT_EQ(s.outcome(2).state, State::withdrawn);
    ASSERT_TRUE(s.post(6.0, 600));
    // The set withdraws the stamp for 600 but not the one for 700, which is posted after it. The
    // order of the calls decides this, not the sample times.
    s.set(7.0);
    ASSERT_TRUE(s.post(8.0, 700));
    out = render(h, s, 512, 512);
    EXPECT_EQ(out[0], 7.0);
    EXPECT_EQ(out[700 - 512 - 1], 7.0) << "the stamp posted before the set never applies";
    EXPECT_EQ(out[700 - 512], 8.0);
    // The refused post and the sets took no ticket: 1.0, 2.0, 6.0 and 8.0 hold tickets 1 to 4.
    EXPECT_EQ(s.outcome(4), (StampedSwitch::Outcome{State::applied, 700}));
}

// Read through a parameter node, as a recorder reads its run: the step is on
// its own sample, not on the control block's edge.
TEST(StampedSwitchTest, AParameterNodeFollowingItStepsOnTheStampsSample) {
    GeneratorHarness h({.controlBlockSize = 64});
    auto s = std::make_shared<StampedSwitch>(StampedSwitch::Parameters{.initial = 0.0});
    ParameterNode run(0.0);
    ASSERT_TRUE(run.setSource(s));
    ASSERT_TRUE(s->post(1.0, 24'000 + 37));
    // The block covers 23552 to 24063, so the stamp falls on its sample 485. The nearest control
    // block edges are 448 and 512; a node that read its source once per control block would step
    // in the wrong place.
    h.setBlockStartTime(23'552);
    const double* out = run.calculatedSamples(h.beginSegment({.busOffset = 0, .length = 512}), 512).channel(0);
    EXPECT_EQ(out[24'000 + 36 - 23'552], 0.0);
    EXPECT_EQ(out[24'000 + 37 - 23'552], 1.0);
}

TEST(StampedSwitchTest, PostsAndPullsNeitherAllocateNorLock) {
    GeneratorHarness h;
    StampedSwitch s({.initial = 0.0, .capacity = 8});
    const std::vector<GeneratorHarness::Segment> segments = GeneratorHarness::variedSegments();
    double sum = 0.0;
    {
        AllocationGuard guard;
        for (int block = 0; block < 8; ++block) {
            const std::int64_t start = 512 * block;
            // Each post lies inside its own block, at most 350 frames in (7 * 50), and has to be
            // applied or withdrawn while the guard watches.
            s.post(block, start + 50 * block);
            // In blocks 0, 3 and 6 the new stamp is withdrawn straight away, so that path runs
            // under the guard too.
            if (block % 3 == 0) s.withdrawPending();
            h.setBlockStartTime(start);
            for (const auto& segment : segments) {
                const SynthGraph& graph = h.beginSegment(segment);
                sum += s.calculatedSamples(graph, segment.length).channel(0)[0];
                sum += static_cast<double>(s.outcome(s.lastTicket()).sampleTime);
            }
        }
    }
    EXPECT_TRUE(sum == sum);
}

// As a voice's gate is played: the posts come from the render thread itself,
// between the pulls of its blocks, whatever segments the blocks are cut into.
TEST(StampedSwitchTest, PostsFromTheRenderThreadLandOnTheirFramesWhateverTheSplit) {
    // The cuts fall on and around the posted frames: 37 is where a stamp lands, 36 and 38 enclose
    // it, and 511 isolates the last frame of the block. The output must be the same for each
    // split.
    const std::vector<std::vector<GeneratorHarness::Segment>> splits = {
        GeneratorHarness::splitBlock(512), GeneratorHarness::splitBlock(512, {37}),
        GeneratorHarness::splitBlock(512, {1, 300}), GeneratorHarness::splitBlock(512, {36, 38, 511})};
    for (std::size_t split = 0; split < splits.size(); ++split) {
        SCOPED_TRACE(testing::Message() << "split " << split);
        GeneratorHarness h;
        StampedSwitch s({.initial = 0.0, .capacity = 4});
        // -1.0 is not a posted value, so a frame that was left unwritten fails the comparison.
        std::vector<double> out(3 * 512, -1.0);
        bool fullRefused = false;
        const auto renderBlock = [&](std::int64_t start) {
            h.setBlockStartTime(start);
            for (const GeneratorHarness::Segment& segment : splits[split]) {
                const SynthGraph& graph = h.beginSegment(segment);
                const double* values = s.calculatedSamples(graph, segment.length).channel(0);
                // Frames are stored by absolute sample time, which works as an index because the
                // render starts at 0 and covers three blocks.
                std::copy_n(values, segment.length, out.begin() + graph.segmentSampleTime);
            }
        };
        {
            AllocationGuard guard;
            // Starting a std::thread allocates in this thread, so its own allocations are exempted
            // while the render thread opts in with a scope of its own.
            AllocationGuard::Pause self;
            std::thread render([&] {
                AllocationGuard::ThreadScope renderThread;
                // Four posts fill the ring of four, so the fifth is refused until a block has been
                // rendered. They name the first frame, a frame in the middle, the last of the
                // block and the first of the next.
                const std::pair<double, std::int64_t> posts[] = {{1.0, 0}, {2.0, 37}, {3.0, 511}, {4.0, 512}};
                for (const auto& [value, at] : posts) ASSERT_TRUE(s.post(value, at));
                fullRefused = !s.post(9.0, 900);
                renderBlock(0);
                renderBlock(512);
                // The two blocks have applied the four stamps and freed their cells, so this post
                // is accepted. Frame 700 has already been rendered, so the value starts at 1024
                // and earlier output stays as it was.
                ASSERT_TRUE(s.post(5.0, 700));  // due before the next block
                renderBlock(1024);
            });
            // out and fullRefused are written by the render thread without a lock, so they may be
            // read only after the join.
            render.join();
        }
        EXPECT_TRUE(fullRefused);
        for (std::int64_t t = 0; t < 3 * 512; ++t) {
            // 1.0 for frames 0 to 36, 2.0 up to 510, 3.0 on 511 alone, 4.0 through 1023, and 5.0
            // from 1024, where the late post lands.
            const double want = t < 37 ? 1.0 : t < 511 ? 2.0 : t == 511 ? 3.0 : t < 1024 ? 4.0 : 5.0;
            ASSERT_EQ(out[static_cast<std::size_t>(t)], want) << "sample " << t;
        }
    }
}

}  // namespace
}  // namespace fuzzmoor::test
