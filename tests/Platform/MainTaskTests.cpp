/*
 * Runs coroutine tasks on the test's own thread, with bodies running during pump or advance and a
 * manual clock that moves by the amounts given to advance. A typical case starts a body, pumps it
 * to its first suspension, then changes one thing, such as the time, a cancel or the loss of the
 * handle, and reads what the body recorded. Bodies report through shared state rather than a
 * return value, and the reference count of that state shows when a coroutine frame has been
 * destroyed.
 */
#include "Platform/MainTask.h"
#include "tests/support/DrainedMainExecutor.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using platform::MainTask;
using platform::Nanoseconds;

namespace fuzzmoor::test {
namespace {

// What a body saw, in order: "start", "woke@<ms>", "cancelled", "end".
struct Trace {
    std::vector<std::string> events;
    std::thread::id thread;
};

// Both parameters are taken by value, so the coroutine frame owns copies that survive each
// suspension. The frame's share of the trace is also what the use_count checks watch.
MainTask sleeper(std::shared_ptr<Trace> trace, std::vector<Nanoseconds> deadlines) {
    trace->thread = std::this_thread::get_id();
    trace->events.push_back("start");
    try {
        for (auto deadline : deadlines) {
            co_await platform::mainSleepUntil(deadline);
            // The clock is read after the wake, so the event gives the time of resumption and not
            // the deadline: a deadline of t0 - 1ms is recorded as t0, in whole milliseconds.
            const auto now = platform::MainExecutor::current().clock()->now();
            trace->events.push_back("woke@" + std::to_string(now / 1ms));
        }
    } catch (const platform::TaskCancelled&) {
        trace->events.push_back("cancelled");
        // Rethrowing skips the "end" event, so a trace tells a cancelled body from one that got
        // through its deadlines.
        throw;
    }
    trace->events.push_back("end");
}

using Events = std::vector<std::string>;

}  // namespace

TEST(MainTaskTest, StartsThroughTheExecutorAndWakesOnItsClock) {
    DrainedMainExecutor main;
    const auto t0 = main.clock().now();
    auto trace = std::make_shared<Trace>();
    // A deadline in the past does not suspend; the others wake on the manual clock.
    auto task = MainTask::start(sleeper, trace, std::vector<Nanoseconds>{t0 - 1ms, t0 + 100ms, t0 + 250ms});
    EXPECT_TRUE(trace->events.empty());  // never inline
    main.pump();
    EXPECT_EQ(trace->events, (Events{"start", "woke@" + std::to_string(t0 / 1ms)}));
    EXPECT_EQ(trace->thread, std::this_thread::get_id());
    // The body now waits for t0 + 100ms. At 99ms the trace must still hold two events; the next
    // 1ms reaches that deadline, and the 150ms after it reaches t0 + 250ms.
    main.advance(99ms);
    EXPECT_EQ(trace->events.size(), 2u);
    main.advance(1ms);
    main.advance(150ms);
    EXPECT_EQ(trace->events.back(), "end");
    EXPECT_EQ(trace->events[2], "woke@" + std::to_string((t0 + 100ms) / 1ms));
    EXPECT_EQ(trace->events[3], "woke@" + std::to_string((t0 + 250ms) / 1ms));
    EXPECT_TRUE(task.isDone());
}

TEST(MainTaskTest, CancelEndsASleepAtOnceOrPreventsTheStart) {
    DrainedMainExecutor main;
    const auto t0 = main.clock().now();
    struct Case {
        const char* name;
        Nanoseconds deadline;
        bool pumpBeforeCancel;
        Events expected;
    };
    const Case cases[] = {
        {"timed sleep", t0 + 10s, true, {"start", "cancelled"}},
        {"endless sleep", Nanoseconds::max(), true, {"start", "cancelled"}},
        {"not yet started", t0 + 10s, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto trace = std::make_shared<Trace>();
        auto task = MainTask::start(sleeper, trace, std::vector<Nanoseconds>{c.deadline});
        // Without this pump the body has not begun when the cancel arrives, so the trace must stay
        // empty, without even a "start".
        if (c.pumpBeforeCancel) {
            main.pump();
            EXPECT_FALSE(task.isDone());
        }
        task.cancel();
        EXPECT_TRUE(task.isCancelled());
        main.pump();  // no clock movement: the cancel alone resumes the body
        EXPECT_EQ(trace->events, c.expected);
        EXPECT_TRUE(task.isDone());
        // The cancelled timer never resumes a frame that is gone.
        main.advance(20s);
        EXPECT_EQ(trace->events, c.expected);
        // The frame and its arguments are gone with the task.
        EXPECT_EQ(trace.use_count(), 1);
    }
}

TEST(MainTaskTest, ACancelWhileRunningThrowsAtTheNextAwait) {
    DrainedMainExecutor main;
    auto trace = std::make_shared<Trace>();
    // Declared ahead of the lambda so that it can be captured by reference. The body does not run
    // inside start, so self already holds the task when the pump reaches self.cancel().
    MainTask self;
    auto body = [&self, trace]() -> MainTask {
        self.cancel();  // e.g. the body ends its own process
        trace->events.push_back("before");
        // The exception is swallowed here, unlike in sleeper, so the body returns normally and the
        // task must still count as done.
        try {
            co_await platform::mainSleepUntil(Nanoseconds::min());  // even a passed deadline
        } catch (const platform::TaskCancelled&) {
            trace->events.push_back("cancelled");
        }
    };
    self = MainTask::start(body);
    main.pump();
    EXPECT_EQ(trace->events, (Events{"before", "cancelled"}));
    EXPECT_TRUE(self.isDone());
}

TEST(MainTaskTest, CapturesOutliveTheStartAndFailuresAreLoggedNotThrown) {
    DrainedMainExecutor main;
    LogCapture log;
    const auto t0 = main.clock().now();
    auto captured = std::make_shared<std::string>("bright pad");
    // The only strong reference moves into the lambda, so this weak one expires when the started
    // callable is destroyed, which must happen while the task handle is still in scope.
    std::weak_ptr<std::string> watch = captured;
    std::string seen;
    // The lambda's capture is read after a suspension: the started callable must still live.
    auto task = MainTask::start([captured = std::move(captured), &seen, t0]() -> MainTask {
        co_await platform::mainSleepUntil(t0 + 5ms);
        seen = *captured;
        throw std::runtime_error("voice went missing");
    });
    // No pump comes first, so this one advance has to start the body and also carry it past t0 +
    // 5ms.
    EXPECT_NO_THROW(main.advance(5ms));
    EXPECT_EQ(seen, "bright pad");
    EXPECT_TRUE(task.isDone());
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"[Brellin] Process body failed: voice went missing"}));

    // A cancelled body's TaskCancelled is its ordinary end: nothing logged.
    log.clear();
    auto quiet = MainTask::start([]() -> MainTask { co_await platform::mainSleepUntil(Nanoseconds::max()); });
    main.pump();
    quiet.cancel();
    main.pump();
    EXPECT_TRUE(quiet.isDone());
    EXPECT_TRUE(log.lines().empty());
}

TEST(MainTaskTest, AYieldResumesOnTheNextPumpWithoutTheClock) {
    DrainedMainExecutor main;
    int turns = 0;
    auto task = MainTask::start([&turns]() -> MainTask {
        for (;;) {
            ++turns;
            co_await platform::MainSleep::yield();
        }
    });
    main.pump();
    EXPECT_EQ(turns, 1);  // a looping body gives the main thread back each turn
    main.pump();
    main.pump();
    EXPECT_EQ(turns, 3);
    // The cancel is thrown out of the pending yield, so ++turns is not reached again and the count
    // stays at 3.
    task.cancel();
    main.pump();
    EXPECT_TRUE(task.isDone());
    EXPECT_EQ(turns, 3);
}

TEST(MainTaskTest, DroppingTheLastHandleOfAnEndlessSleepDestroysTheFrame) {
    DrainedMainExecutor main;
    auto trace = std::make_shared<Trace>();
    {
        // The inner scope holds the only handle. Its end must destroy the suspended frame without
        // resuming it, which is why no "cancelled" event follows "start".
        auto task = MainTask::start(sleeper, trace, std::vector<Nanoseconds>{Nanoseconds::max()});
        main.pump();
    }
    EXPECT_EQ(trace->events, (Events{"start"}));
    EXPECT_EQ(trace.use_count(), 1);
}

}  // namespace fuzzmoor::test
