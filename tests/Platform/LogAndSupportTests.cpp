/*
 * Checks the helpers that other tests lean on: the guard that counts heap, lock and wait events on
 * guarded threads, the log capture, and the temporary folder. A guard covers the thread that makes
 * it, other threads join through a ThreadScope, and a Pause takes the current thread out for a
 * while. Most guard tests dismiss the guard so that what they provoke on purpose is not reported
 * as a failure, then copy the counts while the guard still lives and compare the copy. The capture
 * and folder tests check that the earlier state is back once the helper goes out of scope.
 */
#include "Platform/Log.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

namespace fuzzmoor::test {
namespace {
// Keeps the optimiser from eliding a new/delete pair it can see through.
template <typename T>
T* escape(T* p) {
    // The empty assembly emits no instruction, but it takes the pointer as input and claims to
    // touch memory. The compiler must therefore assume the block is used and cannot drop the
    // allocation and its free as a pair.
    asm volatile("" : : "g"(p) : "memory");
    return p;
}
}  // namespace

TEST(AllocationGuardTest, CatchesGrowingVectorAndDeleteOnGuardedThread) {
    // Allocated before the guard exists, so only its delete can show up in the counts.
    std::vector<int>* outside = new std::vector<int>();
    {
        AllocationGuard guard;
        guard.dismiss();
        std::vector<int> v;
        for (int i = 0; i < 100; ++i) v.push_back(i);  // grows: allocates and frees
        auto counts = AllocationGuard::counts();
        EXPECT_GT(counts.allocations, 0u);
        // Clears what the growing vector left behind, so that the next reading shows the delete
        // alone.
        AllocationGuard::reset();
        // The vector is empty and owns no buffer, so deleting it releases one block, the vector
        // object itself: 0 allocations and 1 free.
        delete outside;  // made unguarded, freed guarded
        counts = AllocationGuard::counts();
        EXPECT_EQ(counts.allocations, 0u);
        EXPECT_EQ(counts.frees, 1u);
        AllocationGuard::Pause pause;  // let the vector's own free go uncounted
    }
}

TEST(AllocationGuardTest, CountsEveryOperatorForm) {
    AllocationGuard guard;
    guard.dismiss();
    // An alignment of 64 is above what plain operator new promises on the usual 64-bit platforms,
    // so the two Wide cases go through the aligned forms of new and delete.
    struct alignas(64) Wide { char bytes[64]; };
    delete escape(new int(1));
    delete[] escape(new int[4]);
    delete escape(new (std::nothrow) int(2));
    delete escape(new Wide());
    delete[] escape(new Wide[2]);
    const auto counts = AllocationGuard::counts();
    // One event for each line above: plain, array, nothrow, aligned and aligned array. The array
    // forms count once per block, not once per element.
    EXPECT_EQ(counts.allocations, 5u);
    EXPECT_EQ(counts.frees, 5u);
    // operator new reaches the C allocator, and is still one event, not two.
    EXPECT_EQ(counts.cAllocations, 0u);
    EXPECT_EQ(counts.cFrees, 0u);
}

// The C allocation entry points, each call counted as what it does to the
// caller's blocks: the same counts whether glibc's allocator or the address
// sanitizer's serves them.
TEST(AllocationGuardTest, CountsEveryCAllocationAndFree) {
    struct Case {
        const char* name;
        void (*run)();
        // Fields a case does not name are zero, so comparing the whole struct also proves that the
        // call was not counted as operator new, a lock or a wait.
        AllocationCounts expected;
    };
    const Case cases[] = {
        {"malloc, free", [] { std::free(escape(std::malloc(16))); }, {.cAllocations = 1, .cFrees = 1}},
        {"calloc", [] { std::free(escape(std::calloc(4, 8))); }, {.cAllocations = 1, .cFrees = 1}},
        {"realloc that grows a block",
         [] {
             // Traced through: malloc makes 1 allocation, growing from 16 to 65536 bytes counts as
             // a second allocation and a first free, and the last free makes it 2 and 2.
             void* p = escape(std::malloc(16));
             std::free(escape(std::realloc(p, 1 << 16)));
         },
         {.cAllocations = 2, .cFrees = 2}},
        {"realloc from nothing, then to nothing",
         [] { escape(std::realloc(escape(std::realloc(nullptr, 16)), 0)); }, {.cAllocations = 1, .cFrees = 1}},
        {"posix_memalign",
         [] {
             void* p = nullptr;
             // This function returns its error code and hands the block back through the pointer,
             // so success has to be checked apart from the pointer. The size of 100 need not be a
             // multiple of the alignment.
             EXPECT_EQ(::posix_memalign(&p, 64, 100), 0);
             std::free(escape(p));
         },
         {.cAllocations = 1, .cFrees = 1}},
        {"aligned_alloc", [] { std::free(escape(std::aligned_alloc(64, 128))); }, {.cAllocations = 1, .cFrees = 1}},
        {"memalign", [] { std::free(escape(::memalign(64, 100))); }, {.cAllocations = 1, .cFrees = 1}},
        {"reallocarray that grows a block",
         [] {
             void* p = escape(std::malloc(16));
             // 1024 elements of 64 bytes are again 65536 bytes, so the counts match those of the
             // growing realloc.
             std::free(escape(::reallocarray(p, 1 << 10, 64)));
         },
         {.cAllocations = 2, .cFrees = 2}},
        {"an allocation inside the C library", [] { std::free(escape(::strdup("copied"))); },
         {.cAllocations = 1, .cFrees = 1}},
        {"free of null", [] { std::free(escape<void>(nullptr)); }, {}},
    };
    for (const Case& c : cases) {
        // The trace stores its message, so it is set up before the guard starts counting.
        SCOPED_TRACE(c.name);
        AllocationCounts counts;
        {
            AllocationGuard guard;
            guard.dismiss();
            c.run();
            // Copied out before the scope closes, so the comparison runs with no guard alive and
            // nothing gtest does for it can slip into the numbers.
            counts = AllocationGuard::counts();
        }
        EXPECT_EQ(counts, c.expected);
    }
}

// Each way the standard library takes a lock is one lock: plain, try, timed on
// either clock, shared and exclusive.
TEST(AllocationGuardTest, CountsEveryStandardLockOnce) {
    using namespace std::chrono_literals;
    struct Case {
        const char* name;
        void (*run)();
    };
    const Case cases[] = {
        {"mutex", [] { std::mutex m; std::lock_guard hold(m); }},
        {"mutex try_lock",
         [] {
             std::mutex m;
             EXPECT_TRUE(m.try_lock());
             m.unlock();
         }},
        {"recursive_mutex", [] { std::recursive_mutex m; std::lock_guard hold(m); }},
        {"timed_mutex try_lock_for", [] {
             std::timed_mutex m;
             // Nobody else holds the mutex, so the timed attempts in this table succeed at once;
             // the one second is an upper limit that is not used up.
             EXPECT_TRUE(m.try_lock_for(1s));
             m.unlock();
         }},
        {"timed_mutex try_lock_until on the system clock", [] {
             std::timed_mutex m;
             EXPECT_TRUE(m.try_lock_until(std::chrono::system_clock::now() + 1s));
             m.unlock();
         }},
        {"shared_mutex exclusive", [] { std::shared_mutex m; std::unique_lock hold(m); }},
        {"shared_mutex shared", [] { std::shared_mutex m; std::shared_lock hold(m); }},
        {"shared_mutex try_lock",
         [] {
             std::shared_mutex m;
             EXPECT_TRUE(m.try_lock());
             m.unlock();
         }},
        {"shared_mutex try_lock_shared",
         [] {
             std::shared_mutex m;
             EXPECT_TRUE(m.try_lock_shared());
             m.unlock_shared();
         }},
        {"shared_timed_mutex try_lock_for",
         [] {
             std::shared_timed_mutex m;
             EXPECT_TRUE(m.try_lock_for(1s));
             m.unlock();
         }},
        {"shared_timed_mutex try_lock_shared_for",
         [] {
             std::shared_timed_mutex m;
             EXPECT_TRUE(m.try_lock_shared_for(1s));
             m.unlock_shared();
         }},
        {"shared_timed_mutex try_lock_until on the system clock",
         [] {
             std::shared_timed_mutex m;
             EXPECT_TRUE(m.try_lock_until(std::chrono::system_clock::now() + 1s));
             m.unlock();
         }},
        {"shared_timed_mutex try_lock_shared_until on the system clock",
         [] {
             std::shared_timed_mutex m;
             EXPECT_TRUE(m.try_lock_shared_until(std::chrono::system_clock::now() + 1s));
             m.unlock_shared();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AllocationCounts counts;
        {
            AllocationGuard guard;
            guard.dismiss();
            c.run();
            counts = AllocationGuard::counts();
        }
        // The other fields are zero here, so unlocking and reading the clock must not be counted
        // as anything.
        EXPECT_EQ(counts, AllocationCounts{.locks = 1});
    }
}

// A timed wait whose deadline has passed still enters the wait, so these
// return at once; a wait_for whose predicate already holds never waits at all.
TEST(AllocationGuardTest, CountsConditionVariableWaits) {
    using namespace std::chrono_literals;
    struct Case {
        const char* name;
        void (*run)(std::condition_variable&, std::unique_lock<std::mutex>&);
        // Only the waits differ between the cases; the single lock comes from the loop below.
        std::uint64_t waits;
    };
    const Case cases[] = {
        {"wait_for, steady clock", [](auto& cv, auto& lock) { (void)cv.wait_for(lock, 0ns); }, 1},
        {"wait_until, system clock",
         [](auto& cv, auto& lock) { (void)cv.wait_until(lock, std::chrono::system_clock::now()); }, 1},
        {"wait_for, predicate already true",
         [](auto& cv, auto& lock) { (void)cv.wait_for(lock, 1h, [] { return true; }); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mutex m;
        std::condition_variable cv;
        AllocationCounts counts;
        {
            AllocationGuard guard;
            guard.dismiss();
            // Taken after the guard is made, so this is the one lock each case expects. The mutex
            // must be held before a condition variable can wait on it.
            std::unique_lock lock(m);
            c.run(cv, lock);
            counts = AllocationGuard::counts();
        }
        // A wait gives the mutex up and takes it back, yet the count of locks stays at 1: retaking
        // it is part of the wait. The extra parentheses keep the comma between the fields from
        // splitting the macro's arguments.
        EXPECT_EQ(counts, (AllocationCounts{.locks = 1, .waits = c.waits}));
    }
}

// The untimed wait lives inside libstdc++, which must reach the hook too. The
// notifier needs the mutex the waiter holds, so the waiter is asleep before
// the condition can become true: no sleeping to order the two threads.
TEST(AllocationGuardTest, CountsAWaitOnlyAnotherThreadEnds) {
    std::mutex m;
    std::condition_variable cv;
    // Read and written only while m is held, by the predicate here and by the notifier.
    bool ready = false;
    AllocationGuard guard;
    guard.dismiss();
    std::unique_lock lock(m);
    std::thread notifier;
    {
        AllocationGuard::Pause pause;  // starting a thread allocates
        notifier = std::thread([&] {
            std::lock_guard hold(m);
            ready = true;
            cv.notify_one();
        });
    }
    cv.wait(lock, [&] { return ready; });
    // Released once the wait has returned with the mutex held again; unlocking adds nothing to the
    // counts read next.
    lock.unlock();
    // Copied before the join and the checks, so it covers just this thread's lock and wait.
    const auto counts = AllocationGuard::counts();
    AllocationGuard::Pause pause;
    notifier.join();
    EXPECT_EQ(counts.locks, 1u) << "the notifier's lock is on an unmarked thread";
    EXPECT_GE(counts.waits, 1u) << "more than one only after a spurious wake-up";
    EXPECT_EQ(counts.allocations + counts.cAllocations, 0u);
}

TEST(AllocationGuardTest, TheFailureNamesWhatWasSeen) {
    // The guard is not dismissed here, so it reports when its scope closes. The macro catches that
    // report and passes only if there is exactly one non-fatal failure containing the text. A
    // count of 1 takes the singular.
    EXPECT_NONFATAL_FAILURE(
        {
            AllocationGuard guard;
            delete escape(new int(1));
            std::free(escape(std::malloc(8)));
            std::mutex m;
            std::lock_guard hold(m);
        },
        "guarded threads made 1 allocation (operator new), 1 free (operator delete), "
        "1 C allocation (malloc family), 1 C free (free), 1 lock (mutex or read-write lock)");
    // Kinds that were not seen are left out of the message, so this one starts at the lock. The
    // two waits that time out at once check the plural.
    EXPECT_NONFATAL_FAILURE(
        {
            AllocationGuard guard;
            std::mutex m;
            std::condition_variable cv;
            std::unique_lock lock(m);
            for (int i = 0; i < 2; ++i) (void)cv.wait_for(lock, std::chrono::nanoseconds(0));
        },
        "guarded threads made 1 lock (mutex or read-write lock), 2 waits (condition variable or semaphore)");
}

TEST(AllocationGuardTest, IgnoresUnguardedThreads) {
    // Not dismissed on purpose: a single event counted from the other thread would fail the test
    // when the guard ends.
    AllocationGuard guard;
    std::thread other;
    {
        AllocationGuard::Pause pause;  // starting a thread allocates on this one
        other = std::thread([] {
            std::vector<int> v(1000, 1);
            auto p = std::make_unique<int>(3);
            std::free(escape(std::malloc(16)));
            std::mutex m;
            std::shared_mutex s;
            std::condition_variable cv;
            std::unique_lock lock(m);
            std::shared_lock shared(s);
            (void)cv.wait_for(lock, std::chrono::nanoseconds(0));
        });
        // Joined while this thread is still paused and the guard still alive, so the other
        // thread's whole run falls within the guarded period.
        other.join();
    }
    // Leaving the guard clean passes: the other thread was free to allocate, lock and wait.
}

TEST(AllocationGuardTest, GuardsMarkedWorkerThreads) {
    AllocationGuard guard;
    guard.dismiss();
    // The pause covers only this thread. Starting the worker allocates here uncounted, while the
    // worker's own scope still counts.
    AllocationGuard::Pause pause;
    std::thread worker([] {
        // Opened inside the thread function and closed when it returns, so the library's own
        // set-up and clean-up of the thread stay outside. That leaves exactly the one new and the
        // one delete.
        AllocationGuard::ThreadScope scope;
        delete escape(new int(5));
    });
    worker.join();
    const auto counts = AllocationGuard::counts();
    EXPECT_EQ(counts.allocations, 1u);
    EXPECT_EQ(counts.frees, 1u);
}

TEST(LogCaptureTest, CapturesExactLinesAndRestoresPreviousSink) {
    // setLogSink returns the sink it replaces, so swapping in null is a way to read the current
    // one. It is put back on the next line.
    auto before = platform::setLogSink(nullptr);
    platform::setLogSink(before);
    {
        LogCapture capture;
        platform::logLine("[Brellin] one");
        platform::logErrorLine("[Brellin] Warning: two");
        platform::logLine("[Brellin] three");
        EXPECT_EQ(capture.lines(), (std::vector<std::string>{"[Brellin] one", "[Brellin] three"}));
        EXPECT_EQ(capture.errorLines(), (std::vector<std::string>{"[Brellin] Warning: two"}));
        // Ordinary and error lines are kept apart above, and this list holds both: two plus one.
        EXPECT_EQ(capture.allLines().size(), 3u);
    }
    // The same swap shows which sink the capture left behind when it ended, and the sink is put
    // back before the test returns.
    auto after = platform::setLogSink(nullptr);
    EXPECT_EQ(after, before);
    platform::setLogSink(after);
}

TEST(LogCaptureTest, ConcurrentWritersNeverMixWithinALine) {
    LogCapture capture;
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([t] {
            // The filler letter encodes the writer: writer 0 ends in 200 times 'a', writer 3 in
            // 200 times 'd'.
            const std::string line = "[Test] writer " + std::to_string(t) + std::string(200, 'a' + t);
            for (int i = 0; i < 200; ++i) platform::logLine(line);
        });
    }
    for (auto& w : writers) w.join();
    const auto lines = capture.lines();
    // Four writers of 200 lines each. A lost or split line would change this number before any
    // text is compared.
    ASSERT_EQ(lines.size(), 800u);
    for (const auto& line : lines) {
        // The last letter tells which writer the line claims to be from, for example 'c' for
        // writer 2. The whole line is then rebuilt from it, so a piece of another writer's line
        // anywhere in it fails the comparison.
        const char c = line.back();
        EXPECT_EQ(line, "[Test] writer " + std::to_string(c - 'a') + std::string(200, c));
    }
}

TEST(TempFolderTest, UniqueAndRemovedWithContents) {
    // Lives outside the block so that the path can still be checked after both folders are gone.
    std::filesystem::path kept;
    {
        TempFolder a;
        TempFolder b;
        EXPECT_NE(a.path(), b.path());
        EXPECT_TRUE(std::filesystem::is_directory(a.path()));
        // Nested folders and a file make the removal a recursive one; deleting only an empty
        // folder would not pass.
        std::filesystem::create_directories(a / "nested" / "deeper");
        std::ofstream(a / "nested" / "file.txt") << "content";
        kept = a.path();
    }
    EXPECT_FALSE(std::filesystem::exists(kept));
}

}  // namespace fuzzmoor::test
