/*
 * Exercises a pool whose run(count, task) calls the task once for each index below count, on the
 * workers and the calling thread, and returns when all calls have ended. The tests lean on that
 * return: they read plain arrays afterwards without further locking. Rendezvous shows that tasks
 * really overlap, and onEveryPoolThread uses it to reach each thread, as the allocation test needs
 * for its marks. Nested runs, a deep chain and two pools used together cover tasks that fork again
 * themselves.
 */
#include "Platform/FlushToZero.h"
#include "Platform/ForkJoinPool.h"
#include "Platform/RealtimeThread.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <limits>
#include <memory>
#include <thread>
#include <tuple>
#include <vector>

using platform::ForkJoinPool;

namespace fuzzmoor::test {
namespace {

// Holds every arriving task until `expected` tasks are inside at once: it only
// opens if that many threads really run side by side. The deadline turns a
// serial pool into a failure instead of a hang.
class Rendezvous {
public:
    // expected must not exceed the number of threads that can arrive, or each arrival waits out
    // the deadline and returns false.
    explicit Rendezvous(std::size_t expected) : _expected(expected) {}

    bool arriveAndWait() {
        // The count goes up before the check, so the last to arrive passes straight through. It
        // never goes down again, so one object serves one gathering.
        _arrived.fetch_add(1);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (_arrived.load() < _expected) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            // Yielding lets the missing tasks run when there are fewer cores than threads.
            std::this_thread::yield();
        }
        return true;
    }

private:
    std::size_t _expected;
    std::atomic<std::size_t> _arrived{0};
};

// Runs one task on each worker (and the caller) at once, so `action` reaches
// every pool thread.
template <typename Action>
void onEveryPoolThread(ForkJoinPool& pool, Action action) {
    // The extra one is the caller, which runs tasks too. A task keeps its thread until all have
    // arrived, so no thread can take two and each gets exactly one.
    Rendezvous all(pool.workerCount() + 1);
    std::atomic<bool> met{true};
    pool.run(pool.workerCount() + 1, [&](std::size_t) {
        // The result is only noted here: an ASSERT inside the lambda would leave that one task,
        // not the helper.
        if (!all.arriveAndWait()) met = false;
        action();
    });
    ASSERT_TRUE(met.load()) << "the pool never had all its threads in tasks at once";
}

}  // namespace

class ForkJoinPoolRunTest : public testing::TestWithParam<std::tuple<std::size_t, std::size_t>> {};

TEST_P(ForkJoinPoolRunTest, EachIndexRunsExactlyOnceWithTheCallerTakingPart) {
    const auto [workers, count] = GetParam();
    ForkJoinPool pool(workers);
    EXPECT_EQ(pool.workerCount(), workers);
    EXPECT_LE(pool.realtimeWorkerCount(), workers);
    const auto caller = std::this_thread::get_id();
    // Repeated so that workers are caught both spinning and asleep.
    for (int round = 0; round < 300; ++round) {
        // Sized for the largest count in the table. Slots at or past count must stay zero, which
        // catches a task run with an index too high.
        std::array<std::atomic<int>, 16> runs{};
        std::array<std::thread::id, 16> ranOn{};
        pool.run(count, [&](std::size_t i) {
            runs.at(i).fetch_add(1);
            // A plain write is enough, since each slot belongs to one index and is read only after
            // run has returned.
            ranOn.at(i) = std::this_thread::get_id();
        });
        bool callerTookPart = false;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            ASSERT_EQ(runs[i].load(), i < count ? 1 : 0) << "index " << i << " round " << round;
            callerTookPart = callerTookPart || (i < count && ranOn[i] == caller);
        }
        // The caller must run at least one index whenever there is work, even with 2 tasks and 7
        // workers.
        EXPECT_EQ(callerTookPart, count > 0);
        // With a single task or no workers there is nothing to share, so all of it must stay on
        // the calling thread.
        if (count == 1 || workers == 0) {
            for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(ranOn[i], caller);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ForkJoinPoolRunTest,
                         testing::Combine(testing::Values<std::size_t>(0, 2, 7),
                                          testing::Values<std::size_t>(0, 1, 2, 3, 8, 16)),
                         [](const auto& info) {
                             // Gives names such as 2Workers_8Tasks, because GoogleTest accepts
                             // only letters, digits and underscores here.
                             return std::to_string(std::get<0>(info.param)) + "Workers_" +
                                    std::to_string(std::get<1>(info.param)) + "Tasks";
                         });

TEST(ForkJoinPoolTest, BranchesRunSideBySide) {
    ForkJoinPool pool(3);
    for (int round = 0; round < 20; ++round) {
        Rendezvous all(4);
        std::atomic<int> met{0};
        pool.run(4, [&](std::size_t) { met += all.arriveAndWait() ? 1 : 0; });
        ASSERT_EQ(met.load(), 4) << "round " << round;
    }
}

TEST(ForkJoinPoolTest, TaskObjectIsCalledInPlaceNotCopied) {
    struct Counting {
        std::atomic<int>* calls;
        std::atomic<int>* copies;
        Counting(std::atomic<int>* c, std::atomic<int>* k) : calls(c), copies(k) {}
        // The copies share the pointer to the counter, so a copy made anywhere inside the pool
        // shows up in the test's own total.
        Counting(const Counting& other) : calls(other.calls), copies(other.copies) { ++*copies; }
        void operator()(std::size_t) const { ++*calls; }
    };
    std::atomic<int> calls{0};
    std::atomic<int> copies{0};
    ForkJoinPool pool(2);
    Counting task(&calls, &copies);
    pool.run(8, task);
    const Counting constTask(&calls, &copies);
    pool.run(8, constTask);
    EXPECT_EQ(calls.load(), 16);
    EXPECT_EQ(copies.load(), 0);
}

TEST(ForkJoinPoolTest, NestedRunsComplete) {
    ForkJoinPool pool(2);
    // Every pool thread is held in an outer task before any starts its inner
    // run: the inner jobs must complete with no idle worker left to help.
    constexpr std::size_t outer = 3;
    constexpr std::size_t inner = 8;
    std::array<std::atomic<int>, outer * inner> runs{};
    Rendezvous allBusy(outer);
    std::atomic<bool> met{true};
    pool.run(outer, [&](std::size_t o) {
        if (!allBusy.arriveAndWait()) met = false;
        // o * inner + i gives each inner call its own slot: outer 2 with index 7 lands on 23, the
        // last of 24. A lost call leaves a 0 and a repeated one a 2.
        pool.run(inner, [&](std::size_t i) { runs[o * inner + i].fetch_add(1); });
    });
    EXPECT_TRUE(met.load());
    for (const auto& r : runs) EXPECT_EQ(r.load(), 1);

    // Three levels with idle workers free to join any of them.
    std::array<std::atomic<int>, 4 * 4 * 4> deep{};
    pool.run(4, [&](std::size_t a) {
        pool.run(4, [&](std::size_t b) {
            pool.run(4, [&](std::size_t c) { deep[(a * 4 + b) * 4 + c].fetch_add(1); });
        });
    });
    for (const auto& r : deep) EXPECT_EQ(r.load(), 1);
}

TEST(ForkJoinPoolTest, NestingDeeperThanTheJobSlotsFallsBackToSerial) {
    ForkJoinPool pool(2);
    std::atomic<int> leaves{0};
    // A chain 40 runs deep holds 40 jobs open at once.
    struct Chain {
        ForkJoinPool& pool;
        std::atomic<int>& leaves;
        void operator()(int depth) const {
            if (depth == 0) {
                ++leaves;
                return;
            }
            // Only index 0 goes deeper, while index 1 counts a leaf at once. The 40 levels give 40
            // leaves and the bottom one more, which makes 41.
            pool.run(2, [&](std::size_t i) {
                if (i == 0)
                    (*this)(depth - 1);
                else
                    ++leaves;
            });
        }
    };
    Chain{pool, leaves}(40);
    EXPECT_EQ(leaves.load(), 41);
}

TEST(ForkJoinPoolTest, RunAllocatesNothingOnCallerOrWorkers) {
    ForkJoinPool pool(3);
    // markThisThread acts on the thread that calls it, so it has to run in a task on each of them.
    onEveryPoolThread(pool, [] { AllocationGuard::markThisThread(true); });
    {
        AllocationGuard guard;
        std::atomic<std::size_t> sum{0};
        for (int round = 0; round < 200; ++round) {
            for (std::size_t count : {1, 2, 4, 9, 16}) pool.run(count, [&](std::size_t i) { sum += i; });
            pool.run(3, [&](std::size_t) { pool.run(3, [&](std::size_t i) { sum += i; }); });
        }
        // The counts 1, 2, 4, 9 and 16 sum their indices to 0, 1, 6, 36 and 120. The nested run
        // adds 0 + 1 + 2 = 3 in each of three outer tasks. That is 172 a round and 34400 in all.
        EXPECT_EQ(sum.load(), 200u * (0 + 1 + 6 + 36 + 120 + 3 * 3));
    }
    // The caller is the test thread and outlives the pool, so its mark has to come off as well.
    onEveryPoolThread(pool, [] { AllocationGuard::markThisThread(false); });
}

TEST(ForkJoinPoolTest, WorkersFlushDenormalsAndCarryTheMarkInTasks) {
    ForkJoinPool pool(4);
    struct Seen {
        bool onCaller = false;
        bool marked = false;
        bool flushEnabled = false;
        // Neither expected product equals -1, so a slot that no task filled fails the checks
        // below.
        float product = -1.0f;
    };
    const auto caller = std::this_thread::get_id();
    for (int round = 0; round < 50; ++round) {
        std::array<Seen, 16> seen{};
        pool.run(seen.size(), [&](std::size_t i) {
            // volatile keeps the compiler from working out the product at build time. The
            // multiplication has to run on this thread to show its floating-point mode: 0 with
            // flushing, the unchanged denormal without.
            volatile float tiny = std::numeric_limits<float>::denorm_min();
            volatile float one = 1.0f;
            seen[i] = {std::this_thread::get_id() == caller, platform::isRealtimeThread(),
                       platform::isFlushToZeroEnabled(), tiny * one};
        });
        for (const Seen& s : seen) {
            if (s.onCaller) {
                // The caller's own state is left as it was.
                EXPECT_FALSE(s.marked);
                EXPECT_EQ(s.product, std::numeric_limits<float>::denorm_min());
            } else {
                EXPECT_TRUE(s.marked);
                EXPECT_TRUE(s.flushEnabled);
                EXPECT_EQ(s.product, 0.0f);
            }
        }
    }
    EXPECT_FALSE(platform::isRealtimeThread());
}

TEST(ForkJoinPoolTest, DestroysCleanlyIdleOrAfterWork) {
    for (std::size_t workers : {0, 1, 7}) {
        for (int round = 0; round < 20; ++round) {
            { ForkJoinPool idle(workers); }
            // This pool ends right after its run has returned, so the destructor meets workers
            // that were busy a moment ago.
            ForkJoinPool used(workers);
            std::atomic<int> runs{0};
            used.run(5, [&](std::size_t) { ++runs; });
            EXPECT_EQ(runs.load(), 5);
        }
    }
    // Several pools live side by side and end in any order.
    auto a = std::make_unique<ForkJoinPool>(2);
    auto b = std::make_unique<ForkJoinPool>(2);
    std::atomic<int> runs{0};
    // b is entered from the tasks of a, so up to three threads, the two workers of a and the
    // caller, may start runs on it at once. 4 * 4 = 16 calls.
    a->run(4, [&](std::size_t) { b->run(4, [&](std::size_t) { ++runs; }); });
    EXPECT_EQ(runs.load(), 16);
    // The first pool made goes first, the reverse of the order in which locals would be destroyed.
    a.reset();
    b.reset();
}

}  // namespace fuzzmoor::test
