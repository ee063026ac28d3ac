/*
 * Renders blocks of 512 frames on the stepping driver and checks what the engine does inside and
 * between them. Scheduled events cut a block into segments, and each node records the segments it
 * rendered, so the tests compare those records with the samples left on the buses. Events beyond
 * the block or over the per-block limit wait for a later block, and the tests count them as they
 * land. The last tests cover the edges of the block: input copied in, the scope tap, then master
 * gain and mute on the outputs.
 */
#include "BrellinSynth/Scope/ScopeCapture.h"
#include "Platform/SerialQueue.h"
#include "tests/support/EngineTestRig.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using namespace brellin;
using namespace std::chrono_literals;

namespace fuzzmoor::test {
using Segment = ConstantWriter::Segment;

namespace {

// Reduces segments to (offset, count) pairs, starting at index from so that a caller can skip
// blocks rendered earlier.
std::vector<std::pair<int, int>> spans(const std::vector<Segment>& segments, std::size_t from = 0) {
    std::vector<std::pair<int, int>> out;
    for (std::size_t i = from; i < segments.size(); ++i) out.emplace_back(segments[i].offset, segments[i].count);
    return out;
}

struct TimingCase {
    const char* name;
    std::vector<std::int64_t> addsAt;  // relative to the block start S
    // The witness is in the tree for the whole block, so its spans show every cut. Their number is
    // also the expected rise of the segment serial.
    std::vector<std::pair<int, int>> witness;
    std::vector<std::pair<int, int>> added;  // of the first added node
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const TimingCase& c, std::ostream* os) { *os << c.name; }

class EventTiming : public testing::TestWithParam<TimingCase> {};

TEST_P(EventTiming, SplitsTheBlockWhereEventsFall) {
    const TimingCase& c = GetParam();
    EngineRig rig;
    SynthesisEngine& engine = *rig.engine;
    engine.start();
    auto witness = std::make_shared<ConstantWriter>(5, 1.0f);
    engine.add(witness);
    rig.driver->step(1);
    // These three values are taken after a first block, so the witness's add and its first segment
    // stay out of the comparison.
    const std::size_t seen = witness->segments().size();
    const std::int64_t start = engine.currentTime();
    const std::uint64_t serial = engine.segmentSerial();

    std::vector<std::shared_ptr<ConstantWriter>> added;
    for (std::int64_t at : c.addsAt) {
        // Each added node writes 1.0 to bus 6, where writers sum, so a sample there equals the
        // number of nodes sounding. With adds at 300 and 100 the bus reads 0 up to frame 99, 1 up
        // to frame 299 and 2 from there on.
        added.push_back(std::make_shared<ConstantWriter>(6, 1.0f));
        engine.schedule(added.back(), start + at);
    }
    rig.driver->step(1);
    EXPECT_EQ(spans(witness->segments(), seen), c.witness);
    EXPECT_EQ(engine.segmentSerial(), serial + c.witness.size());
    // Every segment knows the engine time of its first frame.
    for (std::size_t i = seen; i < witness->segments().size(); ++i)
        EXPECT_EQ(witness->segments()[i].sampleTime, start + witness->segments()[i].offset) << i;
    if (!added.empty()) {
        EXPECT_EQ(spans(added.front()->segments()), c.added);
    }
    // The bus holds exactly the frames the node rendered.
    const std::vector<float> bus = rig.bus(6);
    for (int k = 0; k < 512; ++k) {
        float expected = 0;
        for (const auto& node : added) {
            for (auto [offset, count] : spans(node->segments())) {
                if (k >= offset && k < offset + count) expected += 1;
            }
        }
        ASSERT_EQ(bus[k], expected) << k;
    }
}

// Times are relative to a block that covers frames 0 to 511. An add at -50 is late and applies at
// frame 0, while one at 512 belongs to the next block and leaves this one whole. Equal times make
// a single cut, and adds queued as 300, 100 are applied in time order.
INSTANTIATE_TEST_SUITE_P(
    Cases, EventTiming,
    testing::Values(TimingCase{"NoEvents", {}, {{0, 512}}, {}},
                    TimingCase{"AddMidBlock", {100}, {{0, 100}, {100, 412}}, {{100, 412}}},
                    TimingCase{"EqualTimesBackToBack", {100, 100, 100}, {{0, 100}, {100, 412}}, {{100, 412}}},
                    TimingCase{"TwoOffsets", {300, 100}, {{0, 100}, {100, 200}, {300, 212}}, {{300, 212}}},
                    TimingCase{"AtBlockStart", {0}, {{0, 512}}, {{0, 512}}},
                    TimingCase{"Late", {-50}, {{0, 512}}, {{0, 512}}},
                    TimingCase{"AtBlockEndIsCarried", {512}, {{0, 512}}, {}}),
    [](const testing::TestParamInfo<TimingCase>& info) { return std::string(info.param.name); });

TEST(BlockRenderTest, CarriedEventAppliesAtItsOffsetInItsOwnBlock) {
    EngineRig rig;
    SynthesisEngine& engine = *rig.engine;
    engine.start();
    auto node = std::make_shared<ConstantWriter>(5, 1.0f);
    // The time lies 1054 frames ahead: two whole blocks pass without the node, then it starts at
    // frame 30 of the third and renders the remaining 482 frames.
    engine.schedule(node, engine.currentTime() + 2 * 512 + 30);
    rig.driver->step(2);
    EXPECT_TRUE(node->segments().empty());
    EXPECT_EQ(engine.synthesizerCount(), 0);
    rig.driver->step(1);
    EXPECT_EQ(spans(node->segments()), (std::vector<std::pair<int, int>>{{30, 482}}));
    EXPECT_EQ(engine.synthesizerCount(), 1);
}

TEST(BlockRenderTest, EqualTimesApplyInQueueOrder) {
    EngineRig rig;
    SynthesisEngine& engine = *rig.engine;
    engine.start();
    auto a = std::make_shared<ConstantWriter>(5, 1.0f);
    auto b = std::make_shared<ConstantWriter>(5, 1.0f);
    const std::int64_t at = engine.currentTime() + 10;
    engine.schedule(a, at);
    engine.schedule(b, at);
    engine.remove(a, at);  // queued after the add at the same time: a never renders
    rig.driver->step(1);
    EXPECT_TRUE(a->segments().empty());
    EXPECT_EQ(spans(b->segments()), (std::vector<std::pair<int, int>>{{10, 502}}));
    // Plain adds prepend: the later one renders first.
    ASSERT_NE(engine.mainGroup()->headNode(), nullptr);
    EXPECT_EQ(engine.mainGroup()->headNode()->synth(), b);
    EXPECT_EQ(engine.synthesizerCount(), 1);
}

TEST(BlockRenderTest, AFullBlockHoldsEventsBackInsteadOfLosingThem) {
    LogCapture log;
    // Three adds meet a limit of two, so the third waits for the next block. The drop counter
    // still rises by one, although the event is not lost.
    EngineRig rig([](SynthesisEngineConfig& c) { c.maxEventsPerBlock = 2; });
    SynthesisEngine& engine = *rig.engine;
    engine.start();
    std::vector<std::shared_ptr<ConstantWriter>> nodes;
    for (int i = 0; i < 3; ++i) {
        nodes.push_back(std::make_shared<ConstantWriter>(5, 1.0f));
        engine.add(nodes.back());
    }
    rig.driver->step(1);
    EXPECT_EQ(engine.synthesizerCount(), 2);
    EXPECT_EQ(engine.perBlockEventDropCount(), 1u);
    EXPECT_TRUE(nodes[2]->segments().empty());

    // The warning is written off the render thread. Advancing the clock makes the report due, and
    // the empty sync waits for the free worker before the log is read.
    rig.main.clock().advance(5ms);
    engine.freeWorker().sync([] {});
    const std::string warning =
        "[Brellin] Warning: scheduling events dropped \u2014 a block exceeded maxEventsPerBlock (2); 1 event(s) "
        "dropped so far. Raise maxEventsPerBlock at engine init, or throttle/spread scheduling.";
    EXPECT_EQ(log.lines(), std::vector<std::string>{warning});
    engine.reportDroppedEvents();  // once per report
    EXPECT_EQ(log.lines().size(), 1u);

    // The held event comes first next block, late, before the first frame.
    rig.driver->step(1);
    EXPECT_EQ(engine.synthesizerCount(), 3);
    EXPECT_EQ(spans(nodes[2]->segments()), (std::vector<std::pair<int, int>>{{0, 512}}));
}

TEST(BlockRenderTest, CarryOverListHasRoomForAtMostMaxEvents) {
    EngineRig rig([](SynthesisEngineConfig& c) { c.maxEventsPerBlock = 2; });
    SynthesisEngine& engine = *rig.engine;
    engine.start();
    // The time is the first frame of the eleventh block counted from here. The steps below render
    // three blocks and then nine more, so the last step passes it with one block to spare.
    const std::int64_t later = engine.currentTime() + 10 * 512;
    std::vector<std::shared_ptr<ConstantWriter>> carried;
    for (int i = 0; i < 2; ++i) {
        carried.push_back(std::make_shared<ConstantWriter>(5, 1.0f));
        engine.schedule(carried.back(), later);
    }
    rig.driver->step(1);  // both carried
    auto due = std::make_shared<ConstantWriter>(5, 1.0f);
    auto third = std::make_shared<ConstantWriter>(5, 1.0f);
    auto afterIt = std::make_shared<ConstantWriter>(5, 1.0f);
    engine.add(due);
    engine.schedule(third, later);  // no room among the carried: held back
    engine.add(afterIt);            // stays queued behind the held event
    rig.driver->step(1);
    EXPECT_EQ(engine.synthesizerCount(), 1);
    EXPECT_EQ(engine.perBlockEventDropCount(), 1u);
    rig.driver->step(1);  // the held event cannot join the full carry-over yet; nothing new is taken
    EXPECT_EQ(engine.synthesizerCount(), 1);
    rig.driver->step(9);  // the carried two and the held one land together, then the queue moves on
    // The five are due, the two carried nodes, third and afterIt. The drop count stays at 1
    // because a held event is counted once, however many blocks it waits.
    EXPECT_EQ(engine.synthesizerCount(), 5);
    EXPECT_EQ(engine.perBlockEventDropCount(), 1u);
}

TEST(BlockRenderTest, ShortInputLeavesTheRestOfItsBusAtZero) {
    EngineRig rig;
    rig.engine->start();
    rig.driver->step(1, {{0.25f, 0.5f, 0.75f}});
    std::vector<float> expected(512, 0.0f);
    expected[0] = 0.25f, expected[1] = 0.5f, expected[2] = 0.75f;
    EXPECT_EQ(rig.bus(2), expected);
    // A block without input must clear the bus, or the three samples of the block before would
    // sound again.
    rig.driver->step(1);  // no input at all
    EXPECT_EQ(rig.bus(2), std::vector<float>(512, 0.0f));
}

TEST(BlockRenderTest, MasterGainRampsOverOneBlockOnTheOutputsOnly) {
    EngineRig rig;
    SynthesisEngine& engine = *rig.engine;
    engine.start();
    // Buses 0 and 1 are the outputs; bus 5 is an internal one that shows the gain leaves it alone.
    for (int bus : {0, 1, 5}) engine.add(std::make_shared<ConstantWriter>(bus, 1.0f));
    rig.driver->step(1);
    EXPECT_EQ(rig.bus(0), std::vector<float>(512, 1.0f));

    // The ramp starts from the old gain and moves by -0.5/512 per frame: frame 256 reads 0.75 and
    // frame 511 about 0.501. The target itself is first reached at frame 0 of the next block.
    engine.setMasterGain(0.5);
    rig.driver->step(1);
    for (int bus : {0, 1}) {
        const std::vector<float> samples = rig.bus(bus);
        for (int k = 0; k < 512; ++k)
            ASSERT_FLOAT_EQ(samples[k], 1.0f + static_cast<float>(k) * (0.5f - 1.0f) / 512.0f) << k;
    }
    EXPECT_EQ(rig.bus(5), std::vector<float>(512, 1.0f));
    rig.driver->step(1);
    EXPECT_EQ(rig.bus(1), std::vector<float>(512, 0.5f));

    // Muting ramps from the current gain of 0.5 down to zero, so the middle frame reads 0.25.
    // Unmuting ramps back to 0.5, which shows that muting does not overwrite the master gain.
    engine.setMuted(true);
    rig.driver->step(1);
    EXPECT_FLOAT_EQ(rig.bus(0)[0], 0.5f);
    EXPECT_FLOAT_EQ(rig.bus(0)[256], 0.25f);
    rig.driver->step(2);
    EXPECT_EQ(rig.bus(0), std::vector<float>(512, 0.0f));
    engine.setMuted(false);
    rig.driver->step(1);
    EXPECT_FLOAT_EQ(rig.bus(0)[0], 0.0f);
    EXPECT_FLOAT_EQ(rig.bus(0)[256], 0.25f);
    rig.driver->step(1);
    EXPECT_EQ(rig.bus(0), std::vector<float>(512, 0.5f));
}

TEST(BlockRenderTest, MutedAtStartTheFirstBlockIsSilentWithoutAFade) {
    EngineRig rig;
    SynthesisEngine& engine = *rig.engine;
    // Muting before the start leaves no earlier gain to ramp from, so even frame 0 must be zero.
    engine.setMuted(true);
    engine.add(std::make_shared<ConstantWriter>(0, 1.0f));
    engine.start();
    rig.driver->step(1);
    EXPECT_EQ(rig.bus(0), std::vector<float>(512, 0.0f));
    EXPECT_EQ(rig.bus(1), std::vector<float>(512, 0.0f));
}

TEST(BlockRenderTest, ScopeSeesTheBusesBeforeTheGain) {
    EngineRig rig;
    SynthesisEngine& engine = *rig.engine;
    // The capture watches output 0, which the gain scales, and bus 5, which has no writer here and
    // must read as zeros. Bus 0 shows 1.0 in the scope while the output itself carries 0.25.
    auto scope = std::make_shared<ScopeCapture>(std::vector<std::int64_t>{0, 5}, 512);
    engine.setScopeTap(scope);
    engine.setMasterGain(0.25);
    engine.add(std::make_shared<ConstantWriter>(0, 1.0f));
    engine.start();
    rig.driver->step(2);
    const ScopeCapture::Snapshot snapshot = scope->snapshot();
    ASSERT_EQ(snapshot.size(), 2u);
    EXPECT_EQ(snapshot[0], std::vector<float>(512, 1.0f));
    EXPECT_EQ(snapshot[1], std::vector<float>(512, 0.0f));
    EXPECT_EQ(rig.bus(0), std::vector<float>(512, 0.25f));
}

}  // namespace
}  // namespace fuzzmoor::test
