#include "Platform/Log.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

using fuzzmoor::test::AllocationGuard;
using fuzzmoor::test::LogCapture;
using fuzzmoor::test::TempFolder;

namespace {
// Keeps the optimiser from eliding a new/delete pair it can see through.
template <typename T>
T* escape(T* p) {
    asm volatile("" : : "g"(p) : "memory");
    return p;
}
}  // namespace

TEST(AllocationGuardTest, CatchesGrowingVectorAndDeleteOnGuardedThread) {
    std::vector<int>* outside = new std::vector<int>();
    {
        AllocationGuard guard;
        guard.dismiss();
        std::vector<int> v;
        for (int i = 0; i < 100; ++i) v.push_back(i);  // grows: allocates and frees
        auto counts = AllocationGuard::counts();
        EXPECT_GT(counts.allocations, 0u);
        AllocationGuard::reset();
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
    struct alignas(64) Wide { char bytes[64]; };
    delete escape(new int(1));
    delete[] escape(new int[4]);
    delete escape(new (std::nothrow) int(2));
    delete escape(new Wide());
    delete[] escape(new Wide[2]);
    const auto counts = AllocationGuard::counts();
    EXPECT_EQ(counts.allocations, 5u);
    EXPECT_EQ(counts.frees, 5u);
}

TEST(AllocationGuardTest, IgnoresUnguardedThreads) {
    AllocationGuard guard;
    std::thread other;
    {
        AllocationGuard::Pause pause;  // starting a thread allocates on this one
        other = std::thread([] {
            std::vector<int> v(1000, 1);
            auto p = std::make_unique<int>(3);
        });
        other.join();
    }
    // Leaving the guard without allocations passes: the other thread was free to allocate.
}

TEST(AllocationGuardTest, GuardsMarkedWorkerThreads) {
    AllocationGuard guard;
    guard.dismiss();
    AllocationGuard::Pause pause;
    std::thread worker([] {
        AllocationGuard::ThreadScope scope;
        delete escape(new int(5));
    });
    worker.join();
    const auto counts = AllocationGuard::counts();
    EXPECT_EQ(counts.allocations, 1u);
    EXPECT_EQ(counts.frees, 1u);
}

TEST(LogCaptureTest, CapturesExactLinesAndRestoresPreviousSink) {
    auto before = platform::setLogSink(nullptr);
    platform::setLogSink(before);
    {
        LogCapture capture;
        platform::logLine("[Brellin] one");
        platform::logErrorLine("[Brellin] Warning: two");
        platform::logLine("[Brellin] three");
        EXPECT_EQ(capture.lines(), (std::vector<std::string>{"[Brellin] one", "[Brellin] three"}));
        EXPECT_EQ(capture.errorLines(), (std::vector<std::string>{"[Brellin] Warning: two"}));
        EXPECT_EQ(capture.allLines().size(), 3u);
    }
    auto after = platform::setLogSink(nullptr);
    EXPECT_EQ(after, before);
    platform::setLogSink(after);
}

TEST(LogCaptureTest, ConcurrentWritersNeverMixWithinALine) {
    LogCapture capture;
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([t] {
            const std::string line = "[Test] writer " + std::to_string(t) + std::string(200, 'a' + t);
            for (int i = 0; i < 200; ++i) platform::logLine(line);
        });
    }
    for (auto& w : writers) w.join();
    const auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 800u);
    for (const auto& line : lines) {
        const char c = line.back();
        EXPECT_EQ(line, "[Test] writer " + std::to_string(c - 'a') + std::string(200, c));
    }
}

TEST(TempFolderTest, UniqueAndRemovedWithContents) {
    std::filesystem::path kept;
    {
        TempFolder a;
        TempFolder b;
        EXPECT_NE(a.path(), b.path());
        EXPECT_TRUE(std::filesystem::is_directory(a.path()));
        std::filesystem::create_directories(a / "nested" / "deeper");
        std::ofstream(a / "nested" / "file.txt") << "content";
        kept = a.path();
    }
    EXPECT_FALSE(std::filesystem::exists(kept));
}
