// The result stream's own threads, over renders that only count: many short
// batches read to their end, ended by a failure, cancelled from another
// thread and dropped, while their threads run. Built for the thread
// sanitizer too, where a race between the batch's threads and its reader
// fails the run.
#include "BrellinSynth/Host/NRTJob.h"
#include "BrellinSynth/Host/NRTResultStream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

constexpr int rounds = 100;
constexpr int jobCount = 16;
constexpr int limit = 4;

std::vector<NRTJob> namedJobs() {
    std::vector<NRTJob> jobs(jobCount);
    for (int i = 0; i < jobCount; ++i) jobs[static_cast<std::size_t>(i)].outputURL = "job" + std::to_string(i);
    return jobs;
}

/// Renders that count themselves in and out, and fail at `failing`.
struct Renders {
    explicit Renders(int failing = -1) : failing(failing) {}

    NRTResultStream::RenderJob function() {
        return [this](const NRTJob& job, int index) {
            begun.fetch_add(1);
            std::this_thread::yield();  // other threads' turns fall inside the render
            ended.fetch_add(1);
            if (index == failing) throw std::runtime_error("job " + std::to_string(index) + " failed");
            return NRTResult{.outputURL = job.outputURL, .jobIndex = index, .elapsed = 0.0};
        };
    }

    const int failing;
    std::atomic<int> begun{0};
    std::atomic<int> ended{0};
};

/// Every result names a job once, with that job's file.
void expectDistinct(const std::vector<NRTResult>& results, const std::vector<NRTJob>& jobs) {
    std::set<int> seen;
    for (const NRTResult& result : results) {
        ASSERT_TRUE(result.jobIndex >= 0 && result.jobIndex < jobCount);
        EXPECT_TRUE(seen.insert(result.jobIndex).second) << "job " << result.jobIndex << " twice";
        EXPECT_EQ(result.outputURL, jobs[static_cast<std::size_t>(result.jobIndex)].outputURL);
    }
}

TEST(NRTResultStreamThreadTest, EveryJobOnceAndNoRenderLeftRunningAtTheEnd) {
    const std::vector<NRTJob> jobs = namedJobs();
    for (int round = 0; round < rounds; ++round) {
        Renders renders;
        std::vector<NRTResult> results;
        NRTResultStream stream(jobs, limit, renders.function());
        while (std::optional<NRTResult> result = stream.next()) results.push_back(*result);
        EXPECT_EQ(results.size(), static_cast<std::size_t>(jobCount));
        expectDistinct(results, jobs);
        EXPECT_EQ(renders.ended.load(), jobCount);
    }
}

TEST(NRTResultStreamThreadTest, AFailureComesLastOnceEveryBegunRenderHasEnded) {
    const std::vector<NRTJob> jobs = namedJobs();
    for (int round = 0; round < rounds; ++round) {
        Renders renders(round % jobCount);
        std::vector<NRTResult> results;
        NRTResultStream stream(jobs, limit, renders.function());
        bool failed = false;
        try {
            while (std::optional<NRTResult> result = stream.next()) results.push_back(*result);
        } catch (const std::runtime_error& error) {
            failed = true;
            EXPECT_EQ(std::string(error.what()), "job " + std::to_string(renders.failing) + " failed");
            EXPECT_EQ(renders.begun.load(), renders.ended.load()) << "told before a begun render ended";
        }
        EXPECT_TRUE(failed);
        EXPECT_EQ(stream.next(), std::nullopt) << "the failure is told once";
        expectDistinct(results, jobs);
        for (const NRTResult& result : results) EXPECT_NE(result.jobIndex, renders.failing);
    }
}

TEST(NRTResultStreamThreadTest, ACancelFromAnotherThreadOrADropEndsTheBatchQuietly) {
    const std::vector<NRTJob> jobs = namedJobs();
    for (int round = 0; round < rounds; ++round) {
        Renders renders;
        std::vector<NRTResult> results;
        {
            NRTResultStream stream(jobs, limit, renders.function());
            std::thread canceller;
            if (round % 2 == 0) canceller = std::thread([&stream] { stream.cancel(); });
            for (int taken = 0; taken < 3; ++taken) {
                std::optional<NRTResult> result = stream.next();
                if (!result) break;
                results.push_back(*result);
            }
            if (canceller.joinable()) canceller.join();
        }  // dropped: cancels, and waits for the renders begun
        expectDistinct(results, jobs);
        EXPECT_EQ(renders.begun.load(), renders.ended.load());
    }
}

}  // namespace
}  // namespace fuzzmoor::test
