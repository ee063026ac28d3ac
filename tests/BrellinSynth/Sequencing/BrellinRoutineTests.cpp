/*
 * Checks the life of a routine, from idle through running to stopped and back, with small bodies
 * that run on a thread of their own. Time comes from the rig's clock, which the tests move by
 * hand, so a sleeping body stays asleep until a test advances the clock or stops it. A stop
 * travels as an exception: the wait throws BrellinRoutineError, the body unwinds, and nothing is
 * logged. Results that a body writes to plain locals may be read only once its thread has ended.
 */
#include "BrellinSynth/Sequencing/BrellinRoutine.h"
#include "BrellinSynth/Sequencing/BrellinRoutineContext.h"
#include "BrellinSynth/Sequencing/BrellinRoutineError.h"
#include "tests/support/EngineTestRig.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

using namespace brellin;
using namespace std::chrono_literals;

namespace fuzzmoor::test {
namespace {

class BrellinRoutineTest : public ::testing::Test {
protected:
    /// Blocks until the body sleeps on the engine's clock: the engine's two
    /// serial queues sleep on it whenever idle, so a third sleeper is the body.
    void waitForBodyAsleep() { rig.main.clock().waitForSleepers(3); }

    // Declared before the rig, so it is built first and destroyed last, and lines logged while the
    // rig shuts down still have a place to go.
    LogCapture log;
    EngineRig rig;
};

/// Waits on the engine's clock until the routine is stopped.
void waitForever(BrellinRoutineContext& context) {
    // The loop has no exit of its own: it ends only when a wait throws, so the exception must be
    // left to pass through or be rethrown.
    for (;;)
        context.wait(1.0);
}

TEST(BrellinRoutineStateTest, RawByteMapsToState) {
    struct Case {
        std::uint8_t raw;
        BrellinRoutine::State state;
    };
    // A byte that matches no state falls back to idle; 3 is the first such value here, 255 the
    // last a byte can hold.
    for (const Case& c : {Case{0, BrellinRoutine::State::idle}, Case{1, BrellinRoutine::State::running},
                          Case{2, BrellinRoutine::State::stopped}, Case{3, BrellinRoutine::State::idle},
                          Case{255, BrellinRoutine::State::idle}})
        EXPECT_EQ(BrellinRoutine::stateFromRaw(c.raw), c.state) << int(c.raw);
}

TEST(BrellinRoutineErrorTest, StoppedIsEqualAndHashable) {
    // Two separately made errors collapse into one entry only if their hashes agree as well as
    // their equality.
    std::unordered_set<BrellinRoutineError> errors{BrellinRoutineError::stopped(), BrellinRoutineError::stopped()};
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(BrellinRoutineError::stopped(), BrellinRoutineError::stopped());
    EXPECT_EQ(BrellinRoutineError::stopped().kind(), BrellinRoutineError::Kind::stopped);
}

TEST_F(BrellinRoutineTest, NewRoutineIsIdleWithClearFlags) {
    BrellinRoutine routine([](BrellinRoutineContext&) {});
    EXPECT_EQ(routine.state(), BrellinRoutine::State::idle);
    EXPECT_FALSE(routine.control().shouldStop);
    EXPECT_FALSE(routine.control().isPaused);
    EXPECT_FALSE(routine.control().threadActive);
}

TEST_F(BrellinRoutineTest, StartWhileRunningOrStoppedDoesNothing) {
    // Counts how often the body was entered, which is the real proof that extra starts launched no
    // second thread.
    std::atomic<int> runs{0};
    BrellinRoutine routine([&](BrellinRoutineContext& context) {
        ++runs;
        waitForever(context);
    });
    // Concurrent starts race on the state byte: one thread only.
    std::vector<std::thread> starters;
    for (int k = 0; k < 4; ++k) starters.emplace_back([&] { routine.start(rig.engine); });
    for (auto& t : starters) t.join();
    // This fifth start comes after the race is settled, so it meets a routine that is surely no
    // longer idle.
    routine.start(rig.engine);
    // Once the body sleeps it has passed its increment, so the count checked below cannot be
    // early.
    waitForBodyAsleep();
    EXPECT_EQ(routine.state(), BrellinRoutine::State::running);

    routine.stop();
    // Waiting here lets the stop unwind the body before the state and the thread flag are read.
    routine.control().waitForThread();
    EXPECT_EQ(routine.state(), BrellinRoutine::State::stopped);
    routine.start(rig.engine);  // stopped: needs a reset first
    EXPECT_EQ(routine.state(), BrellinRoutine::State::stopped);
    EXPECT_FALSE(routine.control().threadActive);
    EXPECT_EQ(runs.load(), 1);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(BrellinRoutineTest, BodyThatReturnsLeavesTheRoutineStopped) {
    std::atomic<bool> ran{false};
    // The body never waits and nobody calls stop, so the stopped state below comes from the body's
    // own return.
    BrellinRoutine routine([&](BrellinRoutineContext&) { ran = true; });
    routine.start(rig.engine);
    routine.control().waitForThread();
    EXPECT_TRUE(ran);
    EXPECT_EQ(routine.state(), BrellinRoutine::State::stopped);
    routine.reset();
    EXPECT_EQ(routine.state(), BrellinRoutine::State::idle);
}

TEST_F(BrellinRoutineTest, ResetOnANeverStartedRoutineAndTheNextStartClearsTheStop) {
    // Starts as true so that a body that never ran, or that still saw the old stop request, fails
    // the test.
    std::atomic<bool> sawStop{true};
    BrellinRoutine routine([&](BrellinRoutineContext& context) { sawStop = context.control().shouldStop.load(); });
    routine.reset();
    // The reset leaves its stop request standing even though the state is idle. The next start has
    // to clear it, or the new body would be told to stop at once.
    EXPECT_TRUE(routine.control().shouldStop);
    EXPECT_EQ(routine.state(), BrellinRoutine::State::idle);

    routine.start(rig.engine);
    routine.control().waitForThread();
    EXPECT_FALSE(sawStop);
}

TEST_F(BrellinRoutineTest, StopEndsAWaitingBodyAndResetMakesItStartableWithAFreshContext) {
    std::vector<double> startTimes;  // read after each thread has ended
    std::atomic<int> ends{0};
    BrellinRoutine routine([&](BrellinRoutineContext& context) {
        startTimes.push_back(context.now());
        try {
            waitForever(context);
        } catch (const BrellinRoutineError&) {
            // Counts the stop and passes it on, so the routine still sees its body end by the stop
            // signal.
            ++ends;
            throw;
        }
    });
    for (int round = 0; round < 2; ++round) {
        routine.start(rig.engine);
        waitForBodyAsleep();
        // The first two one-second waits run out and the body sleeps towards 3 s. The second round
        // then starts with the clock at 2.5 s, yet must read 0.0, which shows that the new context
        // counts from its own start.
        rig.main.clock().advance(2500ms);
        routine.reset();
        EXPECT_EQ(routine.state(), BrellinRoutine::State::idle);
        // A reset from outside the body returns only after the thread has ended, which also makes
        // the unguarded vector of start times fit to read.
        EXPECT_FALSE(routine.control().threadActive);
    }
    EXPECT_EQ(ends.load(), 2);
    EXPECT_EQ(startTimes, (std::vector<double>{0.0, 0.0}));
    EXPECT_TRUE(log.lines().empty()) << "a stopped body is never reported";
}

TEST_F(BrellinRoutineTest, BodyErrorsAreReportedExceptTheStopSignal) {
    struct Case {
        const char* name;
        std::function<void()> fail;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases{
        {"own stop", [] { throw BrellinRoutineError::stopped(); }, {}},
        {"standard error", [] { throw std::runtime_error("pedal unplugged"); },
         {"[BrellinRoutine] body threw unexpected error: pedal unplugged"}},
        {"anything else", [] { throw 42; }, {"[BrellinRoutine] body threw unexpected error: unknown error"}},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so the comparison below sees the lines of this body alone.
        log.clear();
        BrellinRoutine routine([&](BrellinRoutineContext&) { c.fail(); });
        routine.start(rig.engine);
        routine.control().waitForThread();
        EXPECT_EQ(routine.state(), BrellinRoutine::State::stopped) << c.name;
        EXPECT_EQ(log.lines(), c.lines) << c.name;
    }
}

TEST_F(BrellinRoutineTest, ResetFromTheBodyItselfDoesNotWaitAndTheBodyEndsStopped) {
    std::atomic<bool> resetReturned{false};
    std::atomic<bool> stoppedAtWait{false};
    BrellinRoutine* self = nullptr;
    BrellinRoutine routine([&](BrellinRoutineContext& context) {
        // A wait for the thread would hang here, since the body would be waiting for its own end.
        self->reset();
        resetReturned = true;
        try {
            // The reset has already asked for a stop, so this wait throws without the clock being
            // moved.
            context.wait(1.0);
        } catch (const BrellinRoutineError&) {
            stoppedAtWait = true;
            throw;
        }
    });
    // Set before the start, because the body reads the pointer as its first act.
    self = &routine;
    routine.start(rig.engine);
    routine.control().waitForThread();
    EXPECT_TRUE(resetReturned);
    EXPECT_TRUE(stoppedAtWait);
    // The reset came first and the body's end later, so the end has the last word and the state is
    // stopped rather than idle.
    EXPECT_EQ(routine.state(), BrellinRoutine::State::stopped);
}

TEST_F(BrellinRoutineTest, DestroyingTheRoutineWhileItsBodyWaitsStopsTheBody) {
    // The body's captures die with the last share of the routine, which the
    // thread holds until it has finished with it.
    struct OnRelease {
        std::promise<void> released;
        // Runs when the last copy of the body's captures is destroyed, and so tells the test that
        // the thread has let go of the routine.
        ~OnRelease() { released.set_value(); }
    };
    auto onRelease = std::make_shared<OnRelease>();
    // The future is taken before the pointer is moved into the body; afterwards the test holds no
    // share of its own that could delay the release.
    std::future<void> released = onRelease->released.get_future();
    std::atomic<bool> stopped{false};
    {
        BrellinRoutine routine([&stopped, onRelease = std::move(onRelease)](BrellinRoutineContext& context) {
            try {
                waitForever(context);
            } catch (const BrellinRoutineError&) {
                stopped = true;
                throw;
            }
        });
        routine.start(rig.engine);
        // The routine is destroyed at the end of this block, so the body must already be in its
        // wait for the test to cover that case.
        waitForBodyAsleep();
    }
    // Keeps the test's locals alive until the body is done with them, since the body still writes
    // the stopped flag through a reference.
    released.wait();
    EXPECT_TRUE(stopped);
}

TEST_F(BrellinRoutineTest, WaitsAreMeasuredFromThePreviousDeadlineNotFromWaking) {
    std::vector<double> wakes;
    BrellinRoutine routine([&](BrellinRoutineContext& context) {
        for (int k = 0; k < 3; ++k) {
            context.wait(1.0);
            wakes.push_back(context.now());
        }
    });
    routine.start(rig.engine);
    waitForBodyAsleep();
    // Woken 2.2 s late: the deadlines at 2 and 3 s have passed too, so the
    // next two waits return at once instead of counting from the late wake.
    rig.main.clock().advance(3200ms);
    routine.control().waitForThread();
    // Had the second wait counted from the late wake, its deadline would be 4.2 s; the clock does
    // not move again, so the wait for the thread would never return.
    EXPECT_EQ(wakes, (std::vector<double>{3.2, 3.2, 3.2}));
}

}  // namespace
}  // namespace fuzzmoor::test
