/*
 * Checks how a buffer is handed to the render side and how the old one gets back to be released
 * elsewhere. A post made with swap waits in the slot until acquire, at the start of a block, takes
 * the newest one and retires the rest to the engine's kill queue, or to a staging list inside a
 * parallel branch. Draining that queue then drops the references. Most checks follow reference
 * counts, with one reference held by the test and one by slot or queue. The last tests cover the
 * scratch buffer, which owns its elements and can be moved but not copied.
 */
#include "BrellinSynth/Buffers/RTBufferSlot.h"
#include "BrellinSynth/Buffers/RTScratchBuffer.h"
#include "BrellinSynth/Queues/ReleaseStaging.h"
#include "BrellinSynth/Graph/SynthGraph.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/DestructorProbe.h"
#include "tests/support/EngineTestRig.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

using brellin::BrellinBuffer;
using brellin::RTBufferSlot;
using brellin::RTScratchBuffer;
using brellin::SynthesisEngine;

/// A one-frame mono buffer whose sample 0 is `value`.
std::shared_ptr<BrellinBuffer> bufferOf(double value) {
    auto buffer = std::make_shared<BrellinBuffer>(1, 1);
    buffer->setValue(value, 0);
    return buffer;
}

/// The same, recording where it dies: the probe owns the buffer, and the
/// handle aliases it, so the buffer dies exactly when the probe does.
struct ProbedBuffer : DestructorProbe {
    ProbedBuffer(std::shared_ptr<DeathRecord> deaths, int tag) : DestructorProbe(std::move(deaths), tag), buffer(1, 1) {}
    BrellinBuffer buffer;
};

std::shared_ptr<BrellinBuffer> probedBufferOf(double value, std::shared_ptr<DeathRecord> deaths, int tag) {
    auto owner = std::make_shared<ProbedBuffer>(std::move(deaths), tag);
    owner->buffer.setValue(value, 0);
    return std::shared_ptr<BrellinBuffer>(owner, &owner->buffer);
}

bool isBufferSlotWarning(const std::string& line) {
    // Searching backwards from position 0 can match only at the start of the line, so this is a
    // prefix test.
    return line.rfind("[Brellin] Warning: ", 0) == 0 && line.find("buffer slots") != std::string::npos;
}

std::vector<std::string> warnings(const LogCapture& log) {
    std::vector<std::string> found;
    for (const auto& line : log.lines())
        if (line.rfind("[Brellin] Warning: ", 0) == 0) found.push_back(line);
    return found;
}

// The test thread plays both sides: it posts as the main thread and acquires
// as the render would. The engine is never started, so only an explicit drain
// releases what the kill queue holds.
class RTBufferSlotTest : public testing::Test {
protected:
    std::int64_t killQueueLength() {
        auto& queue = rig.engine->bufferSwapKillQueue();
        // Both indices keep counting up, so their difference is the number of entries not yet
        // drained, while the write index alone tells whether anything was ever queued.
        return queue.writeIndex() - queue.readIndex();
    }

    EngineRig rig;
    // Declared after rig, because members are initialised in order and this one reads rig.
    SynthesisEngine& engine = *rig.engine;
};

TEST_F(RTBufferSlotTest, NewestPostWinsAndTheRestAreReleasedByTheNextDrain) {
    auto previous = bufferOf(1.0);
    RTBufferSlot slot(previous);
    std::weak_ptr<BrellinBuffer> previousWeak = previous;
    // Leaves the slot as the only owner, so the weak pointer tells when the slot side lets go.
    previous.reset();

    std::vector<std::shared_ptr<BrellinBuffer>> posts{bufferOf(2.0), bufferOf(3.0), bufferOf(4.0)};
    for (const auto& post : posts) ASSERT_TRUE(slot.swap(post, engine));
    EXPECT_EQ(slot.pendingCount(), 3);
    EXPECT_EQ(slot.currentBuffer()->operator[](0), 1.0) << "nothing changes before the block";
    // One reference is in the vector and one in the slot's pending posts.
    for (const auto& post : posts) EXPECT_EQ(post.use_count(), 2);

    {
        AllocationGuard guard;
        slot.acquire(engine);
    }
    ASSERT_EQ(slot.currentBuffer(), posts[2].get());
    EXPECT_EQ(slot.pendingCount(), 0);
    // Of four buffers, 4.0 is now current; the earlier 1.0 and the overtaken 2.0 and 3.0 are the
    // three retired ones.
    EXPECT_EQ(killQueueLength(), 3);
    EXPECT_FALSE(previousWeak.expired()) << "retired, not released, by the acquire";

    const std::weak_ptr<BrellinBuffer> aWeak = posts[0], bWeak = posts[1];
    // Drops the test's own references to 2.0 and 3.0, so the kill queue holds the last ones. What
    // was posts[2] is posts[0] from here on.
    posts.erase(posts.begin(), posts.begin() + 2);
    EXPECT_FALSE(aWeak.expired());
    EXPECT_FALSE(bWeak.expired());

    LogCapture log;
    engine.drainReleaseQueues();
    EXPECT_TRUE(previousWeak.expired());
    EXPECT_TRUE(aWeak.expired());
    EXPECT_TRUE(bWeak.expired());
    EXPECT_EQ(posts[0].use_count(), 2) << "the slot keeps its one reference to the current buffer";
    EXPECT_TRUE(warnings(log).empty());
}

TEST_F(RTBufferSlotTest, PostingNoBufferEmptiesTheSlotAndRetiresTheCurrentOne) {
    auto buffer = bufferOf(1.0);
    RTBufferSlot slot(buffer);
    // A null post is queued like a buffer, which lets acquire tell "change to nothing" from
    // "nothing posted".
    ASSERT_TRUE(slot.swap(nullptr, engine));
    slot.acquire(engine);
    EXPECT_EQ(slot.currentBuffer(), nullptr);
    EXPECT_EQ(killQueueLength(), 1);
    EXPECT_EQ(buffer.use_count(), 2) << "the kill queue holds the slot's reference";
    engine.drainReleaseQueues();
    EXPECT_EQ(buffer.use_count(), 1);

    // An empty slot taking up a buffer has nothing to retire.
    ASSERT_TRUE(slot.swap(buffer, engine));
    slot.acquire(engine);
    EXPECT_EQ(slot.currentBuffer(), buffer.get());
    EXPECT_EQ(killQueueLength(), 0);
}

TEST_F(RTBufferSlotTest, BlockWithNothingPendingChangesNothing) {
    auto buffer = bufferOf(1.0);
    RTBufferSlot slot(buffer);
    RTBufferSlot empty;
    for (int block = 0; block < 3; ++block) {
        AllocationGuard guard;
        slot.acquire(engine);
        empty.acquire(engine);
    }
    EXPECT_EQ(slot.currentBuffer(), buffer.get());
    EXPECT_EQ(empty.currentBuffer(), nullptr);
    EXPECT_EQ(buffer.use_count(), 2);
    // The write index is checked rather than the length, so an entry that was queued and already
    // drained would show as well.
    EXPECT_EQ(engine.bufferSwapKillQueue().writeIndex(), 0);
}

TEST_F(RTBufferSlotTest, NinthPostIsRefusedAndReportedOnceAsABufferSlotWarning) {
    RTBufferSlot slot;
    auto buffer = bufferOf(1.0);
    for (int i = 0; i < RTBufferSlot::pendingCapacity; ++i) ASSERT_TRUE(slot.swap(buffer, engine)) << i;
    // Eight pending posts of the same buffer plus the local handle.
    EXPECT_EQ(buffer.use_count(), 9);

    auto refused = bufferOf(2.0);
    EXPECT_FALSE(slot.swap(refused, engine));
    // A refused post leaves no reference behind, so the caller still owns the buffer and may post
    // it again.
    EXPECT_EQ(refused.use_count(), 1);
    EXPECT_FALSE(slot.swap(nullptr, engine)) << "the absence of a buffer is a post like any other";
    EXPECT_EQ(buffer.use_count(), 9);

    LogCapture log;
    // The refusal sets a flag and the drain turns it into a log line, so two refusals give one
    // warning.
    engine.drainReleaseQueues();
    const auto first = warnings(log);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_TRUE(isBufferSlotWarning(first[0])) << first[0];
    EXPECT_EQ(first[0].find("parameterSourceKillQueue"), std::string::npos) << first[0];
    log.clear();
    engine.drainReleaseQueues();
    EXPECT_TRUE(warnings(log).empty()) << "the drain clears the flag it reports";

    // The eight queued posts still arrive; once taken up there is room again.
    slot.acquire(engine);
    EXPECT_EQ(slot.currentBuffer(), buffer.get());
    // The slot was empty, so the eighth post becomes current and the seven before it are retired.
    // Posts of the same buffer are not merged: each carries its own reference that has to be
    // released.
    EXPECT_EQ(killQueueLength(), 7);
    EXPECT_TRUE(slot.swap(refused, engine));
}

TEST_F(RTBufferSlotTest, FullKillQueueHoldsTheRetiredBufferUntilTheQueueHasRoom) {
    auto& killQueue = engine.bufferSwapKillQueue();
    auto filler = std::make_shared<int>(0);
    // Fills the queue until it refuses. All entries share one object, whose count later shows that
    // the drain has released them.
    while (killQueue.enqueue(filler)) {
    }
    auto old = bufferOf(1.0);
    auto next = bufferOf(2.0);
    RTBufferSlot slot(old);
    ASSERT_TRUE(slot.swap(next, engine));
    {
        AllocationGuard guard;
        slot.acquire(engine);
    }
    EXPECT_EQ(slot.currentBuffer(), next.get());
    // The swap to the new buffer still takes place; the old one, for which the queue had no room,
    // stays in the slot.
    EXPECT_EQ(slot.heldCount(), 1);
    EXPECT_EQ(old.use_count(), 2) << "neither released on the render side nor lost";

    LogCapture log;
    // Makes room in the queue and reports that it was full, but does not reach into the slot: the
    // held buffer needs another acquire to move on.
    engine.drainReleaseQueues();
    const auto reported = warnings(log);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_TRUE(isBufferSlotWarning(reported[0])) << reported[0];
    // Just the local handle is left, so the queue is empty and the next length counts the held
    // buffer alone.
    EXPECT_EQ(filler.use_count(), 1);

    // The next block hands the held buffer on, even with nothing pending.
    slot.acquire(engine);
    EXPECT_EQ(slot.heldCount(), 0);
    EXPECT_EQ(killQueueLength(), 1);
    engine.drainReleaseQueues();
    EXPECT_EQ(old.use_count(), 1);
}

TEST_F(RTBufferSlotTest, DestroyingTheSlotReleasesPendingPostsAndTheCurrentBuffer) {
    auto current = bufferOf(1.0), a = bufferOf(2.0), b = bufferOf(3.0);
    {
        RTBufferSlot slot(current);
        ASSERT_TRUE(slot.swap(a, engine));
        // The empty post sits between two real ones, so the destructor has to get past it to
        // release b.
        ASSERT_TRUE(slot.swap(nullptr, engine));
        ASSERT_TRUE(slot.swap(b, engine));
        EXPECT_EQ(current.use_count(), 2);
        EXPECT_EQ(a.use_count(), 2);
        EXPECT_EQ(b.use_count(), 2);
    }
    EXPECT_EQ(current.use_count(), 1);
    EXPECT_EQ(a.use_count(), 1);
    EXPECT_EQ(b.use_count(), 1);
    // The destructor drops its references directly and does not go through the kill queue, so a
    // slot must be destroyed where releasing a buffer is allowed.
    EXPECT_EQ(engine.bufferSwapKillQueue().writeIndex(), 0);
}

TEST_F(RTBufferSlotTest, InsideAParallelBranchRetiredBuffersAreStagedNotPushed) {
    auto old = bufferOf(1.0);
    RTBufferSlot slot(old);
    ASSERT_TRUE(slot.swap(bufferOf(2.0), engine));
    brellin::ReleaseStaging staging(4);
    brellin::SynthGraph graph(&engine, 0, engine.blockSize());
    // With a staging list set on the graph, acquire puts retired buffers there and leaves the
    // engine's queue alone.
    graph.releaseStaging = &staging;
    slot.acquire(graph);
    EXPECT_EQ(slot.currentBuffer()->operator[](0), 2.0);
    EXPECT_EQ(staging.size(), 1u);
    EXPECT_EQ(engine.bufferSwapKillQueue().writeIndex(), 0);
    // The staging list has taken over the slot's reference, so the buffer stays alive beside the
    // test's own handle.
    EXPECT_EQ(old.use_count(), 2);
}

// MARK: hand-over in a running engine

/// Reads its slot at the start of each block and writes the buffer's sample 0
/// (0 without a buffer) to every frame of output bus 0.
class SlotReader : public brellin::Synthesizer {
public:
    explicit SlotReader(std::shared_ptr<BrellinBuffer> initial) : slot(std::move(initial)) {}

    void evaluate(const brellin::SynthGraph& graph, int count) override {
        slot.acquire(graph);
        // A plain pointer, used only within this block: the slot keeps the buffer alive until a
        // later acquire replaces it.
        const BrellinBuffer* buffer = slot.currentBuffer();
        const float value = buffer != nullptr ? static_cast<float>((*buffer)[0]) : 0.0f;
        float* out = writableBus(graph, 0) + graph.busOffset;
        // Adds to the bus instead of overwriting it, so the expected values hold because nothing
        // else plays on bus 0.
        for (int k = 0; k < count; ++k) out[k] += value;
    }

    RTBufferSlot slot;
};

// Follows one buffer through a running engine: it is rendered, replaced, kept alive in the kill
// queue and at last destroyed away from the render thread. Tag 1 is the first buffer and tag 2 its
// successor.
TEST(RTBufferSlotHandOverTest, NextBlockRendersTheNewBufferAndTheOldOneDiesOnTheFreeWorker) {
    EngineRig rig;
    SynthesisEngine& engine = *rig.engine;
    auto deaths = std::make_shared<DeathRecord>();
    // The handle is moved in, so the slot owns the first buffer alone and no reference in the test
    // can delay its death.
    auto reader = std::make_shared<SlotReader>(probedBufferOf(0.25, deaths, 1));
    engine.start();
    engine.add(reader);
    const int blockSize = engine.blockSize();

    rig.driver->setGuardRenderThread(true);
    {
        AllocationGuard guard;
        AllocationGuard::Pause self;
        rig.driver->step(1);
    }
    // 0.25 and 0.75 are exact in binary, so whole blocks can be compared for equality.
    EXPECT_EQ(rig.bus(0), std::vector<float>(static_cast<std::size_t>(blockSize), 0.25f));

    auto b = probedBufferOf(0.75, deaths, 2);
    ASSERT_TRUE(reader->slot.swap(b, engine));
    {
        AllocationGuard guard;
        AllocationGuard::Pause self;
        rig.driver->step(1);
    }
    rig.driver->setGuardRenderThread(false);
    EXPECT_EQ(rig.bus(0), std::vector<float>(static_cast<std::size_t>(blockSize), 0.75f));
    EXPECT_EQ(deaths->count(), 0u) << "A waits in the kill queue for the drain";

    const std::thread::id renderThread = rig.driver->renderThreadId();
    // The queue is drained on a timer that follows this clock, so time has to be moved on by hand.
    // The empty job then makes the test wait for the free worker before it reads the deaths.
    rig.main.clock().advance(std::chrono::milliseconds(5));
    engine.freeWorker().sync([] {});
    const auto afterDrain = deaths->deaths();
    ASSERT_EQ(afterDrain.size(), 1u);
    EXPECT_EQ(afterDrain[0].tag, 1);
    expectDeathsOffTheRenderThread(*deaths, renderThread, 1);

    engine.remove(reader);
    // Lets a block pass after the removal before the test gives up its own handles to the reader
    // and the second buffer.
    rig.driver->step(1);
    reader.reset();
    b.reset();
    rig.drainFreesAndStop();
    // The count covers the whole test: the first buffer from the drain and the second from the
    // shutdown.
    expectDeathsOffTheRenderThread(*deaths, renderThread, 2);
}

// MARK: scratch buffers

static_assert(!std::is_copy_constructible_v<RTScratchBuffer<double>>);
static_assert(!std::is_copy_assignable_v<RTScratchBuffer<double>>);
// Moving hands over a pointer and a count, so it has nothing that could throw.
static_assert(std::is_nothrow_move_constructible_v<RTScratchBuffer<double>>);
static_assert(std::is_nothrow_move_assignable_v<RTScratchBuffer<double>>);

TEST(RTScratchBufferTest, ElementsStartAtTheGivenValueOrZeroAndAreWritableInPlace) {
    RTScratchBuffer<double> halves(4, 0.5);
    ASSERT_EQ(halves.count(), 4);
    for (std::int64_t i = 0; i < 4; ++i) EXPECT_EQ(halves[i], 0.5) << i;
    // Indexing gives a reference into the same memory that data() returns, so the change shows
    // through both.
    halves[2] += 1.0;
    EXPECT_EQ(halves[2], 1.5);
    EXPECT_EQ(halves.data()[2], 1.5);

    // Without a start value the elements are still set to zero rather than left undefined.
    RTScratchBuffer<float> zeros(3);
    for (std::int64_t i = 0; i < 3; ++i) EXPECT_EQ(zeros[i], 0.0f) << i;
}

/// Counts live instances, so a double destruction or a missed one shows.
struct Counted {
    static inline int live = 0;
    static inline int destroyed = 0;
    int value;
    explicit Counted(int v) : value(v) { ++live; }
    // Declaring this copy constructor keeps the compiler from adding a move constructor, so an
    // element moved one by one would be counted as a new instance too.
    Counted(const Counted& other) : value(other.value) { ++live; }
    ~Counted() {
        --live;
        ++destroyed;
    }
};

TEST(RTScratchBufferTest, MovesHandOverTheMemoryAndEveryElementIsDestroyedOnce) {
    // The counters are shared by all instances, so they are reset before anything is built.
    Counted::live = 0;
    Counted::destroyed = 0;
    {
        // The elements are copies of the temporary, which dies at the end of this line. That
        // leaves four alive and one destroyed.
        RTScratchBuffer<Counted> first(4, Counted(7));
        EXPECT_EQ(Counted::live, 4);
        const Counted* memory = first.data();

        RTScratchBuffer<Counted> second(std::move(first));
        // The same address proves that the block itself changed hands; the source is left empty,
        // and its destructor has nothing to destroy.
        EXPECT_EQ(second.data(), memory);
        EXPECT_EQ(first.count(), 0);
        EXPECT_EQ(first.data(), nullptr);
        EXPECT_EQ(second[3].value, 7);

        RTScratchBuffer<Counted> third(2, Counted(1));
        third = std::move(second);  // third's own two elements go here
        // Six were alive before the assignment: four in second and two in third. Only third's old
        // pair is destroyed, and the four taken over keep their place in memory.
        EXPECT_EQ(Counted::live, 4);
        EXPECT_EQ(third.data(), memory);
        EXPECT_EQ(third.count(), 4);
    }
    EXPECT_EQ(Counted::live, 0);
    EXPECT_EQ(Counted::destroyed, 2 + 6);  // the two temporaries, then 2 + 4 elements
}

}  // namespace
}  // namespace fuzzmoor::test
