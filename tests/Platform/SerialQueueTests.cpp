#include "Platform/ManualClock.h"
#include "Platform/SerialQueue.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using platform::ManualClock;
using platform::Nanoseconds;
using platform::SerialQueue;
using platform::TimerHandle;

namespace fuzzmoor::test {
namespace {

std::string workerName(SerialQueue& queue) {
    return queue.sync([] {
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        return std::string(name);
    });
}

// A queue on a manual clock whose timers record what fired, read back on the worker.
class ManualQueue : public ::testing::Test {
protected:
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    SerialQueue queue{"test.queue", clock};
    std::vector<std::string> fired;  // touched on the worker only

    std::function<void()> record(std::string label) {
        return [this, label] { fired.push_back(label); };
    }
    /// Moves the clock, then reads what fired since the last call.
    std::vector<std::string> step(Nanoseconds by) {
        clock->advance(by);
        return queue.sync([this] { return std::exchange(fired, {}); });
    }
};

}  // namespace

TEST(SerialQueueTest, WorkerCarriesTheNameCutToFifteenCharacters) {
    struct Case {
        const char* name;
        const char* expected;
    };
    for (const auto& c : {Case{"brellin.free", "brellin.free"}, Case{"brellin.autofree", "brellin.autofre"},
                          Case{"brellin.trigger", "brellin.trigger"}}) {
        SerialQueue queue(c.name);
        EXPECT_EQ(queue.name(), c.name);
        EXPECT_EQ(workerName(queue), c.expected);
        EXPECT_FALSE(queue.isCurrent());
        EXPECT_TRUE(queue.sync([&] { return queue.isCurrent(); }));
    }
}

TEST(SerialQueueTest, ItemsFromManyThreadsRunInOrderOneAtATime) {
    SerialQueue queue("test.order");
    std::atomic<int> running{0};
    bool overlapped = false;
    std::vector<std::vector<int>> seen(4);  // worker only
    std::vector<std::thread> producers;
    for (int p = 0; p < 4; ++p) {
        producers.emplace_back([&, p] {
            for (int i = 0; i < 500; ++i) {
                queue.async([&, p, i] {
                    if (running.fetch_add(1) != 0)
                        overlapped = true;
                    seen[p].push_back(i);
                    running.fetch_sub(1);
                });
            }
        });
    }
    for (auto& t : producers) t.join();
    const auto result = queue.sync([&] { return seen; });
    EXPECT_FALSE(queue.sync([&] { return overlapped; }));
    for (const auto& perProducer : result) {
        ASSERT_EQ(perProducer.size(), 500u);
        for (int i = 0; i < 500; ++i) EXPECT_EQ(perProducer[i], i);
    }
}

TEST(SerialQueueTest, SyncReturnsTheValueOrRethrows) {
    SerialQueue queue("test.sync");
    EXPECT_EQ(queue.sync([] { return 42; }), 42);
    auto moveOnly = queue.sync([] { return std::make_unique<int>(7); });
    EXPECT_EQ(*moveOnly, 7);
    EXPECT_THROW(queue.sync([]() -> int { throw std::runtime_error("boom"); }), std::runtime_error);
    queue.sync([] {});  // void works, and the queue survives the throw
    EXPECT_DEATH(queue.sync([&] { queue.sync([] {}); }), "own worker");
}

namespace {
// Work that queues itself again forever: only a dying queue stops it.
void repostForever(SerialQueue& queue, std::shared_ptr<std::atomic<int>> count) {
    count->fetch_add(1);
    queue.async([&queue, count] { repostForever(queue, count); });
}
}  // namespace

TEST(SerialQueueTest, DestructionRunsQueuedItemsAndDropsLaterOnes) {
    auto ran = std::make_shared<std::vector<int>>();
    auto reposts = std::make_shared<std::atomic<int>>(0);
    {
        SerialQueue queue("test.teardown");
        queue.async([&queue, reposts] { repostForever(queue, reposts); });
        for (int i = 0; i < 3; ++i) queue.async([ran, i] { ran->push_back(i); });
    }
    // Everything queued before destruction ran; the endless chain ended
    // without hanging, and what it queued last was dropped, not leaked.
    EXPECT_EQ(*ran, (std::vector<int>{0, 1, 2}));
    EXPECT_GE(reposts->load(), 1);
    EXPECT_EQ(ran.use_count(), 1);
    EXPECT_EQ(reposts.use_count(), 1);
}

TEST_F(ManualQueue, StepThenSyncFiresExactlyTheTimersDueInThatSpan) {
    queue.asyncAfter(10ms, record("ten"));
    queue.asyncAfter(3ms, record("three"));
    queue.asyncAfter(7ms, record("seven"));
    queue.async(record("item"));
    EXPECT_EQ(step(0ms), std::vector<std::string>{"item"});
    EXPECT_EQ(step(2ms), std::vector<std::string>{});
    EXPECT_EQ(step(1ms), std::vector<std::string>{"three"});
    EXPECT_EQ(step(7ms), (std::vector<std::string>{"seven", "ten"}));
    EXPECT_EQ(step(100ms), std::vector<std::string>{});
}

TEST_F(ManualQueue, RepeatingTimerCoalescesMissedPeriods) {
    struct Case {
        std::vector<Nanoseconds> steps;
        std::vector<std::size_t> firedAfterEach;
    };
    const std::vector<Case> cases = {
        {{20ms}, {1}},                        // one step over four periods: once
        {{5ms, 5ms, 5ms, 5ms}, {1, 1, 1, 1}},  // four steps of one period: four times
        {{4ms, 1ms, 4ms, 1ms}, {0, 1, 0, 1}},  // exactly on the boundaries
        {{20ms, 4ms, 1ms}, {1, 0, 1}},         // after a jump the phase is kept (next at 25)
        {{17ms, 3ms, 5ms}, {1, 1, 1}},
    };
    for (const auto& c : cases) {
        auto timer = queue.scheduleRepeating(5ms, 5ms, record("tick"), 1ms);
        for (std::size_t i = 0; i < c.steps.size(); ++i)
            EXPECT_EQ(step(c.steps[i]).size(), c.firedAfterEach[i]) << "step " << i;
        timer.cancel();
        EXPECT_FALSE(timer.isActive());
    }
}

TEST_F(ManualQueue, CancelledTimersNeverStartAgain) {
    auto oneShot = queue.asyncAfter(5ms, record("one-shot"));
    auto repeating = queue.scheduleRepeating(1ms, 1ms, record("repeating"));
    EXPECT_TRUE(oneShot.isActive());
    oneShot.cancel();
    oneShot.cancel();  // twice is harmless
    EXPECT_FALSE(oneShot.isActive());
    EXPECT_EQ(step(1ms), std::vector<std::string>{"repeating"});
    repeating.cancel();
    EXPECT_EQ(step(10ms), std::vector<std::string>{});
    TimerHandle().cancel();  // an empty handle too
    EXPECT_FALSE(TimerHandle().isActive());
}

TEST_F(ManualQueue, HandlerCanCancelItselfWithoutDeadlock) {
    auto self = std::make_shared<TimerHandle>();
    int count = 0;  // worker only
    *self = queue.scheduleRepeating(1ms, 1ms, [&count, self] {
        if (++count == 2)
            self->cancel();
    });
    for (int i = 0; i < 5; ++i) step(1ms);
    EXPECT_EQ(queue.sync([&] { return count; }), 2);
    EXPECT_FALSE(self->isActive());
}

TEST_F(ManualQueue, CancelDuringAFiringReturnsAtOnceAndStopsLaterOnes) {
    std::promise<void> entered;
    std::promise<void> release;
    auto releaseFuture = release.get_future().share();
    std::atomic<int> count{0};
    auto timer = queue.scheduleRepeating(1ms, 1ms, [&, releaseFuture] {
        if (count.fetch_add(1) == 0) {
            entered.set_value();
            releaseFuture.wait();
        }
    });
    clock->advance(1ms);
    entered.get_future().wait();
    timer.cancel();  // the handler is still running; this must not wait for it
    EXPECT_FALSE(timer.isActive());
    clock->advance(5ms);
    release.set_value();
    step(5ms);
    EXPECT_EQ(count.load(), 1);
}

TEST(SerialQueueTest, DestroyingAQueueWithLiveTimersNeitherHangsNorFiresLater) {
    auto clock = std::make_shared<ManualClock>();
    auto count = std::make_shared<std::atomic<int>>(0);
    TimerHandle repeating;
    {
        SerialQueue queue("test.live", clock);
        repeating = queue.scheduleRepeating(1ms, 1ms, [count] { count->fetch_add(1); });
        queue.asyncAfter(1h, [count] { count->fetch_add(100); });
        clock->advance(1ms);
        queue.sync([] {});
        EXPECT_EQ(count->load(), 1);
        clock->advance(1ms);  // due, maybe not yet fired, as the queue goes
    }
    const int atDestruction = count->load();
    EXPECT_LE(atDestruction, 2);
    EXPECT_EQ(count.use_count(), 1);  // the handlers are gone
    clock->advance(2h);
    EXPECT_EQ(count->load(), atDestruction);
    EXPECT_FALSE(repeating.isActive());
    repeating.cancel();  // after the queue: harmless
}

TEST(SerialQueueTest, SystemClockTimersFire) {
    SerialQueue queue("test.system");
    std::promise<void> oneShot;
    std::promise<void> thirdTick;
    int ticks = 0;  // worker only
    queue.asyncAfter(1ms, [&] { oneShot.set_value(); });
    auto timer = queue.scheduleRepeating(0ms, 1ms, [&] {
        if (++ticks == 3)
            thirdTick.set_value();
    });
    oneShot.get_future().wait();
    thirdTick.get_future().wait();
    timer.cancel();

    // A timer later than the one the worker sleeps towards does not wake it;
    // the worker finds it when it wakes for the earlier one.
    std::promise<void> earlier;
    std::promise<void> later;
    queue.asyncAfter(2ms, [&] { earlier.set_value(); });
    queue.asyncAfter(3ms, [&] { later.set_value(); });
    later.get_future().wait();
    earlier.get_future().wait();
}

TEST(SerialQueueTest, QueueDestroyedFromItsOwnWorkerFinishesQueuedItems) {
    std::promise<void> openGate;
    std::promise<void> finished;
    auto finishedFuture = finished.get_future();
    auto ticks = std::make_shared<std::atomic<int>>(0);
    auto ticksAtDeath = std::make_shared<std::atomic<int>>(-1);
    {
        auto queue = std::make_shared<SerialQueue>("test.self");
        auto* raw = queue.get();
        raw->async([gate = openGate.get_future().share()] { gate.wait(); });
        raw->scheduleRepeating(0ms, 1ms, [ticks] { ticks->fetch_add(1); });
        raw->async([owner = std::move(queue), ticks, ticksAtDeath]() mutable {
            ticksAtDeath->store(ticks->load());
            owner.reset();  // the last owner lets go
        });
        raw->async([&finished] { finished.set_value(); });
    }
    openGate.set_value();
    finishedFuture.wait();
    // The repeating timer's handler goes with the worker: however many ticks
    // the real clock allowed before, none comes after the queue died.
    EXPECT_GE(ticksAtDeath->load(), 0);
    EXPECT_EQ(ticks->load(), ticksAtDeath->load());
}

}  // namespace fuzzmoor::test
