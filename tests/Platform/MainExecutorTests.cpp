/*
 * Checks the queue that carries work to the main thread, and the test helper that installs one
 * with a clock moved by hand. Work is posted or timed through the current executor and waits there
 * until the main thread pumps; advancing the helper moves its clock and pumps as well. Pump
 * results are the number of handlers run, which lets the tests pin down what belongs to which
 * pump. Installing an executor also decides which thread counts as main, so the order of
 * installing and restoring matters.
 */
#include "Platform/MainExecutor.h"
#include "tests/support/DrainedMainExecutor.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using platform::MainExecutor;
using platform::TimerHandle;

namespace fuzzmoor::test {
namespace {
bool isMainOnAnotherThread() {
    // Starts as true so that the callers' check for false can pass only if the thread really wrote
    // its answer. The join comes before the read.
    bool result = true;
    std::thread([&] { result = platform::isMainThread(); }).join();
    return result;
}
}  // namespace

TEST(MainExecutorTest, InstallingMakesTheCallerTheMainThreadAndRestores) {
    auto* before = &MainExecutor::current();
    {
        DrainedMainExecutor outer;
        EXPECT_EQ(&MainExecutor::current(), &outer.executor());
        EXPECT_TRUE(platform::isMainThread());
        EXPECT_FALSE(isMainOnAnotherThread());
        {
            DrainedMainExecutor inner;
            EXPECT_EQ(&MainExecutor::current(), &inner.executor());
            EXPECT_EQ(MainExecutor::currentShared().get(), &inner.executor());
        }
        EXPECT_EQ(&MainExecutor::current(), &outer.executor());
    }
    EXPECT_EQ(&MainExecutor::current(), before);

    // Another thread may adopt an executor: it becomes that executor's main thread.
    auto adopted = std::make_shared<MainExecutor>();
    std::shared_ptr<MainExecutor> previous;
    std::thread([&] {
        previous = MainExecutor::install(adopted);
        EXPECT_TRUE(platform::isMainThread());
    }).join();
    EXPECT_FALSE(platform::isMainThread());
    // Installing makes the calling thread the main one, so the old executor is put back from this
    // thread and not from the one that adopted the other.
    MainExecutor::install(previous);
    EXPECT_TRUE(platform::isMainThread());
}

TEST(MainExecutorTest, PostIsFifoPerThreadAndLaterPostsWaitForTheNextPump) {
    DrainedMainExecutor main;
    // No lock is needed: the posters only queue handlers, and the handlers touch this during the
    // pump on this thread.
    std::vector<std::vector<int>> seen(4);  // main thread only
    std::vector<std::thread> posters;
    for (int p = 0; p < 4; ++p) {
        posters.emplace_back([&, p] {
            for (int i = 0; i < 200; ++i) MainExecutor::current().post([&seen, p, i] { seen[p].push_back(i); });
        });
    }
    for (auto& t : posters) t.join();
    // All posters are joined, so the count is settled at 4 times 200.
    EXPECT_EQ(main.executor().pendingCount(), 800u);
    EXPECT_EQ(main.pump(), 800u);
    for (const auto& perPoster : seen) {
        ASSERT_EQ(perPoster.size(), 200u);
        for (int i = 0; i < 200; ++i) EXPECT_EQ(perPoster[i], i);
    }

    std::vector<std::string> order;
    MainExecutor::current().post([&] {
        order.push_back("a");
        // Posted while the first pump is running, so it lands behind "b" and is left for the
        // second pump. The three pumps run 2, 1 and 0 handlers.
        MainExecutor::current().post([&] { order.push_back("c"); });
    });
    MainExecutor::current().post([&] { order.push_back("b"); });
    EXPECT_EQ(main.pump(), 2u);
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(main.pump(), 1u);
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(main.pump(), 0u);
}

TEST(MainExecutorTest, TimersFireOnTheInjectedClockAndCoalesce) {
    DrainedMainExecutor main;
    auto& executor = main.executor();
    std::vector<std::string> fired;
    executor.postAfter(30ms, [&] { fired.push_back("once"); });
    auto ticker = executor.scheduleRepeating(10ms, 5ms, [&] { fired.push_back("tick"); });
    // The manual clock starts at zero, and the first tick at 10 ms comes before the one-shot at 30
    // ms.
    EXPECT_EQ(executor.nextTimerDeadline(), 10ms);

    EXPECT_EQ(main.advance(9ms), 0u);
    EXPECT_EQ(main.advance(1ms), 1u);   // 10: first tick
    EXPECT_EQ(main.advance(20ms), 2u);  // 30: ticks at 15..30 coalesce to one, plus the one-shot
    EXPECT_EQ(fired, (std::vector<std::string>{"tick", "tick", "once"}));
    // The coalesced tick keeps to the 5 ms steps: the one due at 30 has been served, so the next
    // is at 35.
    EXPECT_EQ(executor.nextTimerDeadline(), 35ms);
    ticker.cancel();
    EXPECT_EQ(main.advance(1h), 0u);
    EXPECT_EQ(executor.nextTimerDeadline(), std::nullopt);
}

TEST(MainExecutorTest, TimerMadeDuringAPumpWaitsForTheNextOne) {
    DrainedMainExecutor main;
    int rearmed = 0;
    // A lambda cannot name itself, so it reaches itself through this named function, which has to
    // outlive the pumps below.
    std::function<void()> rearm = [&] {
        if (++rearmed < 3)
            MainExecutor::current().postAfter(0ms, rearm);
    };
    MainExecutor::current().postAfter(0ms, rearm);
    EXPECT_EQ(main.pump(), 1u);
    EXPECT_EQ(rearmed, 1);
    EXPECT_EQ(main.pump(), 1u);
    EXPECT_EQ(main.pump(), 1u);
    EXPECT_EQ(main.pump(), 0u);
    EXPECT_EQ(rearmed, 3);
}

TEST(MainExecutorTest, RepeatingTimerCanCancelItselfFromItsHandler) {
    DrainedMainExecutor main;
    // Declared before the timer is made so that the handler can refer to it. The handler first
    // runs in a later pump, when the handle has been assigned.
    TimerHandle handle;
    int ticks = 0;
    handle = main.executor().scheduleRepeating(1ms, 1ms, [&] {
        if (++ticks == 3)
            handle.cancel();
    });
    // Ticks come at 1, 2 and 3 ms; the third cancels, so the three remaining steps run nothing.
    for (int i = 0; i < 6; ++i) main.advance(1ms);
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(handle.isActive());
}

TEST(MainExecutorTest, SyncRunsOnMainAndHandsBackValueOrException) {
    DrainedMainExecutor main;
    // On the main thread it runs inline.
    EXPECT_EQ(MainExecutor::current().sync([] { return 5; }), 5);

    std::mutex mutex;
    std::condition_variable woken;
    int wakes = 0;
    // The caller's thread triggers this while the main thread sleeps on the condition, so the
    // counter needs the mutex.
    main.executor().setWakeHandler([&] {
        std::lock_guard guard(mutex);
        ++wakes;
        woken.notify_all();
    });

    std::atomic<bool> done{false};
    std::thread::id ranOn;
    int value = 0;
    bool threw = false;
    std::thread caller([&] {
        value = MainExecutor::current().sync([&] {
            ranOn = std::this_thread::get_id();
            return 42;
        });
        try {
            MainExecutor::current().sync([]() -> int { throw std::runtime_error("no"); });
        } catch (const std::runtime_error& error) {
            threw = std::string(error.what()) == "no";
        }
        done = true;
        // Taking the mutex after setting done closes a gap: the main thread is either asleep and
        // gets the notification, or has yet to check and sees done.
        std::lock_guard guard(mutex);
        woken.notify_all();
    });
    // Pump each time the caller's request wakes us, until it is done.
    int pumped = 0;
    while (!done) {
        {
            std::unique_lock lock(mutex);
            woken.wait(lock, [&] { return wakes > pumped || done; });
        }
        // Recorded before pumping. The second request can arrive during the pump, and wakes is
        // then 2 against 1 here, so the next wait returns at once. Recorded afterwards, that wake
        // could be missed.
        pumped = wakes;
        main.pump();
    }
    caller.join();
    EXPECT_EQ(value, 42);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_TRUE(threw);
    // One wake for each of the caller's two requests. The inline call at the top came before the
    // handler was set.
    EXPECT_EQ(wakes, 2);
    main.executor().postAfter(1ms, [] {});
    EXPECT_EQ(wakes, 3);  // making a timer wakes the loop too
    // The handler refers to locals that are destroyed before the executor's helper, which was
    // declared first, so it is removed while they still exist.
    main.executor().setWakeHandler(nullptr);
}

TEST(MainExecutorTest, PumpOffTheMainThreadStops) {
    DrainedMainExecutor main;
    // The statement runs in a child process, so the stop ends only the child, and its error output
    // must contain the text.
    EXPECT_DEATH(std::thread([&] { main.executor().pump(); }).join(), "main thread only");
}

namespace {
void postForever() {
    // Each run queues the next one, so the queue is never empty after a pump.
    MainExecutor::current().post(postForever);
}
bool gLeftoverRan = false;
}  // namespace

TEST(DrainedMainExecutorTest, DrainsLeftoversAndFailsOnEndlessReposting) {
    // Reset here because a global keeps its value when the tests are repeated in one process.
    gLeftoverRan = false;
    {
        DrainedMainExecutor main;
        // Nothing pumps in this block, so the helper's destructor has to. One round is not enough:
        // the inner handler is only queued when the outer one runs.
        MainExecutor::current().post([] { MainExecutor::current().post([] { gLeftoverRan = true; }); });
    }
    EXPECT_TRUE(gLeftoverRan);

    // The helper is given a limit of 50 pumps. It reaches that in its destructor with a handler
    // still queued, and reports a failure instead of looping without end.
    EXPECT_NONFATAL_FAILURE(
        {
            DrainedMainExecutor main(50);
            postForever();
        },
        "kept posting more work through 50 pumps");
}

TEST(DrainedMainExecutorTest, ExposesItsManualClock) {
    DrainedMainExecutor main;
    // Both must share one clock object, or moving the helper's clock would not make the executor's
    // timers due.
    EXPECT_EQ(main.executor().clock(), main.sharedClock());
    bool fired = false;
    MainExecutor::current().postAfter(1s, [&] { fired = true; });
    main.clock().advance(1s);
    EXPECT_FALSE(fired);  // moving the clock alone runs nothing
    main.pump();
    EXPECT_TRUE(fired);
}

}  // namespace fuzzmoor::test
