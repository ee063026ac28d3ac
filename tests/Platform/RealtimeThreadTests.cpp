/*
 * Checks that real-time setup, the real-time mark and flush-to-zero belong to one thread, and that
 * the scoped forms put back what they found. A probe multiplies the smallest denormals by one and
 * reads both flags on the calling thread, so what the floating-point unit does can be compared
 * with what the platform calls report. Changes to floating-point mode or scheduling are made on a
 * short-lived thread, or in the death test's child process, which keeps them off the thread that
 * runs the other tests.
 */
#include "Platform/FlushToZero.h"
#include "Platform/Log.h"
#include "Platform/RealtimeThread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <pthread.h>
#include <sched.h>
#include <thread>

namespace fuzzmoor::test {
namespace {

// The products start at -1, which is neither zero nor a denormal, so a probe that was never filled
// in fails whichever result a test expects.
struct DenormalProbe {
    bool marked = false;
    bool flushEnabled = false;
    float floatProduct = -1.0f;
    double doubleProduct = -1.0;
};

// volatile operands: a folded constant would be computed by the compiler, not
// by this thread's floating-point unit.
DenormalProbe probeThisThread() {
    volatile float tinyFloat = std::numeric_limits<float>::denorm_min();
    volatile double tinyDouble = std::numeric_limits<double>::denorm_min();
    volatile float oneFloat = 1.0f;
    volatile double oneDouble = 1.0;
    DenormalProbe probe;
    probe.marked = platform::isRealtimeThread();
    probe.flushEnabled = platform::isFlushToZeroEnabled();
    // One times the smallest denormal is that same denormal (about 1.4e-45 for float), so a zero
    // here can only come from flushing.
    probe.floatProduct = tinyFloat * oneFloat;
    probe.doubleProduct = tinyDouble * oneDouble;
    return probe;
}

template <typename F>
auto onFreshThread(F f) {
    // The result is default-constructed first and assigned on the new thread, so its type must
    // allow both. The join comes before the return, which makes the captured references valid and
    // the write visible to the caller.
    decltype(f()) result{};
    std::thread([&] { result = f(); }).join();
    return result;
}

}  // namespace

TEST(RealtimeThreadTest, SetupFlushesDenormalsAndMarksOnlyThatThread) {
    const DenormalProbe setUp = onFreshThread([] {
        platform::setupRealtimeThread();
        return probeThisThread();
    });
    EXPECT_TRUE(setUp.marked);
    EXPECT_TRUE(setUp.flushEnabled);
    EXPECT_EQ(setUp.floatProduct, 0.0f);
    EXPECT_EQ(setUp.doubleProduct, 0.0);

    // A second thread, started after the first was set up, shows that the setup did not become a
    // process-wide setting.
    const DenormalProbe other = onFreshThread([] { return probeThisThread(); });
    EXPECT_FALSE(other.marked);
    EXPECT_FALSE(other.flushEnabled);
    EXPECT_EQ(other.floatProduct, std::numeric_limits<float>::denorm_min());
    EXPECT_EQ(other.doubleProduct, std::numeric_limits<double>::denorm_min());

    const DenormalProbe self = probeThisThread();
    EXPECT_FALSE(self.marked);
    EXPECT_EQ(self.doubleProduct, std::numeric_limits<double>::denorm_min());
}

// Whether the system grants SCHED_FIFO depends on the machine; what must hold
// everywhere is that the answer tells the truth and the priority is clamped.
TEST(RealtimeThreadTest, PriorityRequestReportsWhatTook) {
    const int lowest = sched_get_priority_min(SCHED_FIFO);
    const int highest = sched_get_priority_max(SCHED_FIFO);
    // The requests lie below, inside and above the permitted range. On Linux, where SCHED_FIFO
    // runs from 1 to 99, a granted -5 must read back as 1 and a granted 1000 as 99.
    for (int asked : {-5, platform::defaultRealtimePriority, 1000}) {
        struct Outcome {
            bool took = false;
            // On Linux -1 is no policy, so a failed read cannot pass for either expected value.
            int policy = -1;
            int priority = -1;
        };
        const Outcome outcome = onFreshThread([asked] {
            Outcome o;
            o.took = platform::setupRealtimeThread(asked);
            sched_param param{};
            // The thread's scheduling is read back from the system and then compared with the
            // returned answer, so a wrong claim in either direction fails.
            pthread_getschedparam(pthread_self(), &o.policy, &param);
            o.priority = param.sched_priority;
            return o;
        });
        if (outcome.took) {
            EXPECT_EQ(outcome.policy, SCHED_FIFO) << asked;
            EXPECT_EQ(outcome.priority, std::clamp(asked, lowest, highest)) << asked;
        } else {
            // A new thread normally inherits its creator's policy, so this branch relies on the
            // test process itself running under SCHED_OTHER.
            EXPECT_EQ(outcome.policy, SCHED_OTHER) << asked;
        }
    }
}

TEST(RealtimeThreadTest, ScopedMarkRestoresThePreviousMark) {
    // The mark is tested on the test's own thread, so it has to start clear for the last
    // expectation to mean anything.
    ASSERT_FALSE(platform::isRealtimeThread());
    {
        platform::ScopedRealtimeMark outer;
        EXPECT_TRUE(platform::isRealtimeThread());
        {
            platform::ScopedRealtimeMark inner;
            EXPECT_TRUE(platform::isRealtimeThread());
        }
        // A destructor that simply cleared the mark would fail here, because the outer scope is
        // still open.
        EXPECT_TRUE(platform::isRealtimeThread());
    }
    EXPECT_FALSE(platform::isRealtimeThread());
}

// Code that renders on a thread it does not own flushes only for the scope:
// the thread computes afterwards exactly as before, whichever mode it had.
TEST(RealtimeThreadTest, ScopedFlushToZeroFlushesInsideAndRestoresTheThreadsOwnMode) {
    // Both starting modes are needed: a guard that always switched flushing off at its end would
    // pass only with false, one that left it on only with true.
    for (const bool flushingBefore : {false, true}) {
        SCOPED_TRACE(flushingBefore ? "flushing before" : "not flushing before");
        struct Seen {
            DenormalProbe inside, nested, afterNested, after;
        };
        const Seen seen = onFreshThread([flushingBefore] {
            if (flushingBefore) platform::enableFlushToZero();
            Seen s;
            {
                const platform::ScopedFlushToZero outer;
                s.inside = probeThisThread();
                {
                    const platform::ScopedFlushToZero inner;
                    s.nested = probeThisThread();
                }
                s.afterNested = probeThisThread();
            }
            s.after = probeThisThread();
            return s;
        });
        // The probe taken after the nested scope is in this list because the inner guard must
        // return to the outer guard's flushing mode, not to the mode the thread started with.
        for (const DenormalProbe& flushed : {seen.inside, seen.nested, seen.afterNested}) {
            EXPECT_TRUE(flushed.flushEnabled);
            EXPECT_EQ(flushed.floatProduct, 0.0f);
            EXPECT_EQ(flushed.doubleProduct, 0.0);
        }
        EXPECT_EQ(seen.after.flushEnabled, flushingBefore);
        EXPECT_EQ(seen.after.floatProduct, flushingBefore ? 0.0f : std::numeric_limits<float>::denorm_min());
        EXPECT_EQ(seen.after.doubleProduct, flushingBefore ? 0.0 : std::numeric_limits<double>::denorm_min());
    }
}

TEST(RealtimeThreadDeathTest, LoggingFromARealtimeThreadAborts) {
#ifdef NDEBUG
    GTEST_SKIP() << "assertions are compiled out";
#else
    // The statement runs in a child process, so the mark never reaches the test process. The child
    // has to die and its error output has to match the text below.
    EXPECT_DEATH(
        {
            platform::setupRealtimeThread();
            platform::logLine("[Test] from the render thread");
        },
        "logging from a real-time thread");
#endif
}

}  // namespace fuzzmoor::test
