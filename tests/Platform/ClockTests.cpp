/*
 * Checks the clocks that other code reads and sleeps on. Where a test moves a ManualClock under
 * another thread, it first calls waitForSleepers until that thread counts as asleep, and only then
 * moves the clock or notifies, so the wake-up is the one under test. ClockCondition and the test
 * share one clock pointer, which is how a move of the clock ends a timed wait. The wall-clock
 * tests start no threads, but the last one changes TZ for the whole process and has to put it
 * back.
 */
#include "Platform/Clock.h"
#include "Platform/ManualClock.h"
#include "Platform/WallClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using platform::ClockCondition;
using platform::ManualClock;
using platform::Nanoseconds;

namespace fuzzmoor::test {

TEST(ManualClockTest, MovesOnlyForwardWhenTold) {
    ManualClock clock(3ms);
    EXPECT_EQ(clock.now(), 3ms);
    clock.advance(2ms);
    // A zero step is legal, and so is setting the time the clock already shows; only a step
    // backwards is refused.
    clock.advance(0ns);
    EXPECT_EQ(clock.now(), 5ms);
    clock.set(5ms);
    clock.set(9ms);
    EXPECT_EQ(clock.now(), 9ms);
    // A death test runs its statement in a child process, so this clock still stands at 9 ms for
    // the next check.
    EXPECT_DEATH(clock.set(8ms), "never moves back");
    EXPECT_DEATH(clock.advance(-1ns), "never moves back");
}

TEST(SystemClockTest, IsMonotonicAndShared) {
    auto clock = platform::SystemClock::shared();
    EXPECT_EQ(clock, platform::SystemClock::shared());
    const auto first = clock->now();
    const auto second = clock->now();
    EXPECT_LE(first, second);
}

TEST(ClockConditionTest, SleepersWakeExactlyWhenTheirDeadlinePasses) {
    auto clock = std::make_shared<ManualClock>();
    std::mutex mutex;
    std::vector<Nanoseconds> wokeAt(3);
    std::vector<std::thread> sleepers;
    for (int i = 0; i < 3; ++i) {
        // i is captured by value because the loop goes on changing it while the threads run.
        sleepers.emplace_back([&, i] {
            platform::sleepUntil(clock, Nanoseconds((i + 1) * 10ms));
            std::lock_guard guard(mutex);
            wokeAt[i] = clock->now();
        });
    }
    // All three must be asleep first, or a late one could find its deadline already past and never
    // be woken at all.
    clock->waitForSleepers(3);
    clock->advance(15ms);  // past the first deadline only
    // Joining before the next move fixes the first reading at 15 ms; otherwise the sleeper could
    // read now() after the clock had moved on.
    sleepers[0].join();
    clock->advance(4ms);   // still short of the second
    // 15 + 4 = 19 ms leaves the 20 ms deadline pending. 19 + 11 = 30 ms passes it and lands
    // exactly on the third, so a deadline equal to the current time counts as reached.
    clock->advance(11ms);  // past both others
    sleepers[1].join();
    sleepers[2].join();
    EXPECT_EQ(wokeAt[0], 15ms);
    EXPECT_EQ(wokeAt[1], 30ms);
    EXPECT_EQ(wokeAt[2], 30ms);
}

// A test moves the clock and then waits for a worker to go back to sleep: a
// thread the move (or a notification) woke must stop counting at once, not
// when it next gets to run, or the wait would return before the worker has
// seen the move.
TEST(ManualClockTest, AThreadStopsCountingAsASleeperWhenWokenNotWhenItRuns) {
    auto clock = std::make_shared<ManualClock>();
    std::atomic<int> wakes{0};
    std::thread sleeper([&] {
        for (int i = 1; i <= 50; ++i) {
            platform::sleepUntil(clock, Nanoseconds(i * 10ms));
            wakes.fetch_add(1);
        }
    });
    int early = 0;  // waits that ended before the sleeper had seen the last move
    for (int i = 1; i <= 50; ++i) {
        clock->waitForSleepers(1);
        // The worker adds to wakes before it sleeps again, so at pass i it must have finished i -
        // 1 sleeps. A lower count means the wait still counted it for the sleep that the previous
        // move had ended.
        if (wakes.load() != i - 1) ++early;
        clock->advance(10ms);
    }
    sleeper.join();
    EXPECT_EQ(early, 0);

    std::thread once([&] { platform::sleepUntil(clock, clock->now() + 10ms); });
    clock->waitForSleepers(1);
    clock->advance(10ms);
    // Read before the join on purpose: the count must have dropped by the time advance returns,
    // whether or not the woken thread has run.
    EXPECT_EQ(clock->sleeperCount(), 0u) << "still counted after the move woke it";
    once.join();

    ClockCondition condition(clock);
    std::mutex mutex;
    bool ready = false;
    std::thread waiter([&] {
        std::unique_lock lock(mutex);
        condition.wait(lock, [&] { return ready; });
    });
    clock->waitForSleepers(1);
    {
        std::lock_guard guard(mutex);
        ready = true;
    }
    condition.notifyAll();
    EXPECT_EQ(clock->sleeperCount(), 0u) << "still counted after the notification woke it";
    waiter.join();
}

TEST(ClockConditionTest, PredicateWaitEndsOnNotifyOrOnDeadline) {
    auto clock = std::make_shared<ManualClock>();
    ClockCondition condition(clock);
    std::mutex mutex;
    bool ready = false;
    // An empty optional tells a wait that stored no result from one that returned false.
    std::optional<bool> notified;
    std::optional<bool> timedOut;

    std::thread byNotify([&] {
        std::unique_lock lock(mutex);
        // The clock stands still during this wait, so the 50 ms limit cannot end it.
        notified = condition.waitFor(lock, 50ms, [&] { return ready; });
    });
    clock->waitForSleepers(1);
    {
        std::lock_guard guard(mutex);
        ready = true;
    }
    condition.notifyAll();
    byNotify.join();
    EXPECT_EQ(notified, true);
    EXPECT_EQ(clock->now(), 0ns);

    ready = false;
    std::thread byDeadline([&] {
        std::unique_lock lock(mutex);
        // This deadline is absolute. The clock is still at 0, so one move of 20 ms reaches it, and
        // the result is the predicate's last value.
        timedOut = condition.waitUntil(lock, 20ms, [&] { return ready; });
    });
    clock->waitForSleepers(1);
    clock->advance(20ms);
    byDeadline.join();
    EXPECT_EQ(timedOut, false);
}

// A notification that lands between a waiter's check and its sleep must not
// be lost: two threads hand a token back and forth; a lost wake-up hangs.
TEST(ClockConditionTest, PingPongNeverLosesAWakeUp) {
    for (auto clock : std::vector<std::shared_ptr<platform::MonotonicClock>>{
             std::make_shared<ManualClock>(), platform::SystemClock::shared()}) {
        ClockCondition condition(clock);
        std::mutex mutex;
        int turn = 0;
        constexpr int rounds = 2000;
        // The players wait for opposite parities of turn, so only one can go on at a time and each
        // increment hands the token over. No wait has a deadline, so the manual clock may stand
        // still.
        auto player = [&](int parity) {
            for (int i = 0; i < rounds; ++i) {
                std::unique_lock lock(mutex);
                condition.wait(lock, [&] { return turn % 2 == parity; });
                ++turn;
                lock.unlock();
                condition.notifyAll();
            }
        };
        std::thread even(player, 0);
        std::thread odd(player, 1);
        even.join();
        odd.join();
        EXPECT_EQ(turn, 2 * rounds);
    }
}

TEST(ClockConditionTest, SystemClockDeadlineEndsAWaitNobodyNotifies) {
    ClockCondition condition(platform::SystemClock::shared());
    std::mutex mutex;
    std::unique_lock lock(mutex);
    // Measured with the standard steady clock, and read before the wait starts, so the elapsed
    // time cannot come out short.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(condition.waitFor(lock, 2ms, [] { return false; }));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 2ms);
    EXPECT_TRUE(lock.owns_lock());
}

TEST(WallClockTest, FixedClockSaysWhatItIsTold) {
    platform::FixedWallClock clock({1'700'000'000.25, 3600});
    EXPECT_EQ(clock.now(), (platform::WallTime{1'700'000'000.25, 3600}));
    clock.advance(1.5);
    EXPECT_DOUBLE_EQ(clock.now().secondsSince1970, 1'700'000'001.75);
    EXPECT_EQ(clock.now().utcOffsetSeconds, 3600);
    clock.set({10.0, -18000});
    EXPECT_EQ(clock.now(), (platform::WallTime{10.0, -18000}));
}

TEST(WallClockTest, SystemClockFollowsRealTimeAndTheTimeZone) {
    const char* saved = std::getenv("TZ");
    // Copied at once, because the setenv calls below may invalidate the pointer from getenv. An
    // unset TZ is kept apart from a set one so that it can be unset again.
    const std::optional<std::string> previous = saved ? std::optional<std::string>(saved) : std::nullopt;
    struct Case {
        const char* zone;
        int offset;
    };
    // POSIX zone strings count west as positive; the offset we give is east-positive.
    for (const auto& c : {Case{"UTC0", 0}, Case{"XYZ-3", 3 * 3600}, Case{"ABC+5:30", -(5 * 3600 + 1800)}}) {
        setenv("TZ", c.zone, 1);
        tzset();
        const auto now = platform::SystemWallClock().now();
        const double reference =
            std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
        EXPECT_EQ(now.utcOffsetSeconds, c.offset) << c.zone;
        // The zone must not shift the seconds. The 5 s of slack covers the gap between the two
        // readings, while a three-hour shift would be off by 10800.
        EXPECT_NEAR(now.secondsSince1970, reference, 5.0);
    }
    // The checks in the loop do not leave the test when they fail, so the zone is restored even
    // then.
    if (previous)
        setenv("TZ", previous->c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

}  // namespace fuzzmoor::test
