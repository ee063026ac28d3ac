/*
 * Checks what a task adds to a running body: pausing and resuming, waiting for its end from the
 * main thread, another thread or the body itself, and running to completion in one call. The rig's
 * clock moves only as the tests advance it, so paused time and routine time can be compared with
 * exact numbers. Where the order matters, a latch holds the body back until the pause is in force.
 * Values the body leaves in plain variables are read after the wait for completion, when its
 * thread no longer writes.
 */
#include "BrellinSynth/Sequencing/BrellinRoutineContext.h"
#include "BrellinSynth/Sequencing/BrellinRoutineError.h"
#include "BrellinSynth/Sequencing/BrellinTask.h"
#include "Platform/MainExecutor.h"
#include "tests/support/EngineTestRig.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace brellin;
using namespace std::chrono_literals;

namespace fuzzmoor::test {
namespace {

class BrellinTaskTest : public ::testing::Test {
protected:
    /// Blocks until the body sleeps on the engine's clock: the engine's two
    /// serial queues sleep on it whenever idle, so a third sleeper is the body.
    void waitForBodyAsleep() { rig.main.clock().waitForSleepers(3); }

    // Stands ahead of the rig so that it outlives it and catches lines logged during the rig's
    // teardown.
    LogCapture log;
    EngineRig rig;
};

TEST(BrellinTaskStateTest, RawByteMapsToState) {
    struct Case {
        std::uint8_t raw;
        BrellinTask::State state;
    };
    // Byte 3 is a state of its own here, paused, so the fallback to idle begins at 4.
    for (const Case& c : {Case{0, BrellinTask::State::idle}, Case{1, BrellinTask::State::running},
                          Case{2, BrellinTask::State::stopped}, Case{3, BrellinTask::State::paused},
                          Case{4, BrellinTask::State::idle}, Case{255, BrellinTask::State::idle}})
        EXPECT_EQ(BrellinTask::stateFromRaw(c.raw), c.state) << int(c.raw);
}

TEST_F(BrellinTaskTest, PauseAndResumeOnlyActFromRunningAndPaused) {
    BrellinTask task([](BrellinRoutineContext& context) {
        for (;;) context.wait(1.0);
    });
    // Before a start there is nothing to hold: the pause changes neither the state nor the flag,
    // so the later start does not begin paused.
    task.pause();
    EXPECT_EQ(task.state(), BrellinTask::State::idle);
    EXPECT_FALSE(task.control().isPaused);

    task.start(rig.engine);
    waitForBodyAsleep();
    task.resume();
    EXPECT_EQ(task.state(), BrellinTask::State::running);
    task.pause();
    // Pauses do not nest. The second one changes nothing, and the single resume below is enough to
    // run again.
    task.pause();
    EXPECT_EQ(task.state(), BrellinTask::State::paused);
    EXPECT_TRUE(task.control().isPaused);
    task.resume();
    EXPECT_EQ(task.state(), BrellinTask::State::running);
    EXPECT_FALSE(task.control().isPaused);

    task.stop();
    task.waitUntilComplete();
    // The task has already ended, so this pause must leave both the state and the pause flag
    // alone.
    task.pause();
    EXPECT_EQ(task.state(), BrellinTask::State::stopped) << "pause never overwrites the ended state";
    EXPECT_FALSE(task.control().isPaused);
    task.reset();
    EXPECT_EQ(task.state(), BrellinTask::State::idle);
}

TEST_F(BrellinTaskTest, StopEndsAPausedBodyWithoutResumeAndThePauseIsCounted) {
    // Holds the body at its first line until the test has paused the task, so the wait is entered
    // with the pause already set.
    std::latch paused(1);
    // The -1 values cannot come from a correct run, so a body that never reached its catch block
    // shows up in the checks below.
    double pausedSeconds = -1.0;
    double routineTime = -1.0;
    std::int64_t pausedSamples = -1;
    std::int64_t elapsedSamples = -1;
    BrellinTask task([&](BrellinRoutineContext& context) {
        paused.wait();
        try {
            context.wait(1.0);
        } catch (const BrellinRoutineError&) {
            pausedSeconds = context.pausedSeconds();
            routineTime = context.now();
            pausedSamples = context.pausedSamples();
            elapsedSamples = context.elapsedSamples();
            throw;
        }
    });
    rig.engine->start();
    task.start(rig.engine);
    task.pause();
    paused.count_down();
    waitForBodyAsleep();  // holding in the paused wait
    // Both the four blocks and the three seconds pass while the body is held, so all of them must
    // count as paused. Routine time is then 3 - 3 = 0 s, and the elapsed samples are four blocks
    // less four blocks, again 0.
    rig.driver->step(4);
    rig.main.clock().advance(3s);
    // There is no resume: the stop alone has to wake the held body and make its wait throw.
    task.stop();
    task.waitUntilComplete();
    rig.engine->stop();
    EXPECT_EQ(task.state(), BrellinTask::State::stopped);
    EXPECT_DOUBLE_EQ(pausedSeconds, 3.0);
    EXPECT_DOUBLE_EQ(routineTime, 0.0);
    EXPECT_EQ(pausedSamples, 4 * rig.engine->blockSize()) << "the engine rendered only while the body was paused";
    EXPECT_EQ(elapsedSamples, 0);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(BrellinTaskTest, APauseStretchesTheCurrentWait) {
    std::latch paused(1);
    double pausedSeconds = -1.0;
    double routineTime = -1.0;
    BrellinTask task([&](BrellinRoutineContext& context) {
        paused.wait();
        context.wait(1.0);
        pausedSeconds = context.pausedSeconds();
        routineTime = context.now();
    });
    task.start(rig.engine);
    task.pause();
    paused.count_down();
    waitForBodyAsleep();
    rig.main.clock().advance(3s);
    task.resume();
    // The body leaves its pause at some moment after 3 s; step the clock
    // until the stretched wait has run its full second of routine time. Had
    // the pause not moved the deadline, the wait would end at once with less
    // than a second of routine time.
    while (task.control().threadActive) {
        // With a pause of P seconds the deadline moves from 1 to 1 + P. The body may notice the
        // resume only after some of these steps, so P is at least 3 but not fixed, and the clock
        // has to keep moving until the thread ends.
        rig.main.clock().advance(100ms);
        std::this_thread::yield();
    }
    task.waitUntilComplete();
    EXPECT_GE(pausedSeconds, 3.0);
    // The small tolerance allows for rounding when the paused time is taken off the clock's time.
    EXPECT_GE(routineTime, 1.0 - 1e-9);
}

TEST_F(BrellinTaskTest, WaitUntilCompleteOnTheMainThreadServesTheBodysMainThreadWork) {
    std::vector<int> seen;
    std::atomic<bool> ranOnMain{false};
    BrellinTask task([&](BrellinRoutineContext& context) {
        for (int k = 0; k < 3; ++k)
            seen.push_back(context.onMain([k] { return k * 10; }));
        context.onMain([&] { ranOnMain = platform::isMainThread(); });
    });
    task.start(rig.engine);
    // The body blocks in onMain until the main thread has run its work. A wait that merely blocked
    // this thread would leave both sides waiting for each other.
    task.waitUntilComplete();
    EXPECT_EQ(task.state(), BrellinTask::State::stopped);
    // Each result comes back to the body before it asks for the next, which fixes the order 0, 10,
    // 20.
    EXPECT_EQ(seen, (std::vector<int>{0, 10, 20}));
    EXPECT_TRUE(ranOnMain);
}

TEST_F(BrellinTaskTest, RunReturnsAFinishedTask) {
    std::atomic<int> runs{0};
    BrellinTask task = BrellinTask::run(rig.engine, [&](BrellinRoutineContext& context) {
        ++runs;
        // Needs the main thread, so the call that runs the task must serve posted work while it
        // waits.
        context.onMain([] {});
    });
    EXPECT_EQ(runs.load(), 1);
    EXPECT_EQ(task.state(), BrellinTask::State::stopped);
    // The thread is already gone when the call returns, so no further wait is needed before the
    // checks.
    EXPECT_FALSE(task.control().threadActive);
}

TEST_F(BrellinTaskTest, WaitUntilCompleteOffTheMainThreadWaitsForTheStop) {
    BrellinTask task([](BrellinRoutineContext& context) {
        for (;;) context.wait(1.0);
    });
    task.start(rig.engine);
    waitForBodyAsleep();
    std::atomic<bool> waited{false};
    std::thread waiter([&] {
        task.waitUntilComplete();
        // The state is read on the waiting thread right after the wait returns, so an early return
        // would be caught as a state other than stopped.
        waited = task.state() == BrellinTask::State::stopped;
    });
    // May come before or after the other thread has entered its wait; the result must be the same
    // in both orders.
    task.stop();
    waiter.join();
    EXPECT_TRUE(waited);
}

TEST_F(BrellinTaskTest, TheBodyWaitingForItselfOrResettingItselfNeverHangs) {
    BrellinTask* self = nullptr;
    std::atomic<bool> afterWait{false};
    BrellinTask task([&](BrellinRoutineContext& context) {
        // Must return at once, because the body cannot end while it waits for its own end.
        self->waitUntilComplete();
        afterWait = true;
        self->reset();
        context.wait(1.0);  // throws: the reset asked for a stop
        ADD_FAILURE() << "the wait after a reset from the body returned";
    });
    // The body uses this pointer straight away, so it is set before the start.
    self = &task;
    task.start(rig.engine);
    task.waitUntilComplete();
    EXPECT_TRUE(afterWait);
    EXPECT_EQ(task.state(), BrellinTask::State::stopped);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(BrellinTaskTest, BodyErrorIsReportedUnderTheTasksName) {
    BrellinTask task = BrellinTask::run(rig.engine, [](BrellinRoutineContext&) {
        throw std::runtime_error("footswitch stuck");
    });
    EXPECT_EQ(task.state(), BrellinTask::State::stopped);
    // The prefix names the task rather than the routine, and the error reaches the log only: the
    // call that ran the task returned normally instead of throwing.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"[BrellinTask] body threw unexpected error: footswitch stuck"}));
}

}  // namespace
}  // namespace fuzzmoor::test
