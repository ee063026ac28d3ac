// Batches of render jobs: how many render at once, the order and end of their
// results (a failed job ends the batch with its error, a cancel without one),
// bad job values failing their job alone, the start's share of the clock,
// builds on the batch's own threads, and a stream destroyed mid-batch.
#include "BrellinSynth/Drivers/NRTDriverError.h"
#include "BrellinSynth/Engine/Core/SynthesisEngineConfigError.h"
#include "BrellinSynth/Host/EngineHost.h"
#include "Platform/MainExecutor.h"
#include "Platform/ManualClock.h"
#include "tests/BrellinSynth/Host/RenderJobSupport.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/CaseNames.h"
#include "tests/support/DrainedMainExecutor.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <mutex>
#include <pthread.h>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

/// A short job writing a sine to one output; the batch tests change it as a row asks.
NRTJob sineJob(const std::filesystem::path& outputURL) {
    return NRTJob{
        .outputURL = outputURL,
        .format = AudioFileFormat::wavFloat32,
        .duration = 0.05,
        .blockSize = 512,
        .sampleRate = 48000.0,
        .numOutputChannels = 1,
        .numInputChannels = 0,
        .inputURL = std::nullopt,
        .inputStartOffset = 0.0,
        .build = {},
    };
}

std::string currentThreadName() {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

enum class Failure { none, buildThrows, negativeDuration, blockSize1000, nanRate, noOutputs };
enum class Ending { end, buildError, invalidDuration, configError };

struct BatchCase {
    const char* name;
    int jobCount;
    int maxConcurrent;
    /// The job that fails, and how.
    int failing = -1;
    Failure failure = Failure::none;
    /// Every build waits until all jobs are building.
    bool buildsMeet = false;
    /// The consumer cancels once the first result is in.
    bool cancelAfterFirst = false;

    std::vector<int> results;
    Ending ending = Ending::end;
    const char* message = "";
    /// Jobs that build, and jobs that may build as well.
    std::vector<int> mustBuild;
    std::vector<int> mayBuild = {};
    /// The most jobs in flight at once, from build to last block.
    int mostInFlight;
};

void PrintTo(const BatchCase& c, std::ostream* os) { *os << c.name; }

const std::vector<BatchCase> batchCases = {
    {.name = "no jobs", .jobCount = 0, .maxConcurrent = 4, .results = {}, .mustBuild = {}, .mostInFlight = 0},
    {.name = "limit 0 renders one at a time", .jobCount = 3, .maxConcurrent = 0, .results = {0, 1, 2},
     .mustBuild = {0, 1, 2}, .mostInFlight = 1},
    {.name = "limit -1 renders one at a time", .jobCount = 3, .maxConcurrent = -1, .results = {0, 1, 2},
     .mustBuild = {0, 1, 2}, .mostInFlight = 1},
    {.name = "limit 8 renders all three together", .jobCount = 3, .maxConcurrent = 8, .buildsMeet = true,
     .results = {0, 1, 2}, .mustBuild = {0, 1, 2}, .mostInFlight = 3},
    {.name = "a build that throws ends the batch", .jobCount = 3, .maxConcurrent = 1, .failing = 1,
     .failure = Failure::buildThrows, .results = {0}, .ending = Ending::buildError, .mustBuild = {0, 1},
     .mostInFlight = 1},
    {.name = "a negative duration fails the start", .jobCount = 1, .maxConcurrent = 1, .failing = 0,
     .failure = Failure::negativeDuration, .results = {}, .ending = Ending::invalidDuration, .mustBuild = {0},
     .mostInFlight = 1},
    {.name = "a cancel after the first result", .jobCount = 6, .maxConcurrent = 1, .cancelAfterFirst = true,
     .results = {0}, .mustBuild = {0}, .mayBuild = {1}, .mostInFlight = 1},
    {.name = "block size 1000", .jobCount = 1, .maxConcurrent = 1, .failing = 0, .failure = Failure::blockSize1000,
     .results = {}, .ending = Ending::configError, .message = "blockSize must be >= 1 and <= 512, got 1000",
     .mustBuild = {}, .mostInFlight = 0},
    {.name = "a NaN rate", .jobCount = 1, .maxConcurrent = 1, .failing = 0, .failure = Failure::nanRate,
     .results = {}, .ending = Ending::configError, .message = "sampleRate must be a finite value > 0, got nan",
     .mustBuild = {}, .mostInFlight = 0},
    {.name = "no outputs", .jobCount = 1, .maxConcurrent = 1, .failing = 0, .failure = Failure::noOutputs,
     .results = {}, .ending = Ending::configError, .message = "numOutputChannels must be >= 1, got 0",
     .mustBuild = {}, .mostInFlight = 0},
};

/// What the builds of one batch saw.
struct BatchProbe {
    explicit BatchProbe(int jobs) : meet(jobs) {}

    void noteBuild(int index, SynthesisEngine& engine) {
        // Every build: on a batch thread, never the main thread, and on an
        // engine whose control block is the offline driver's suggestion.
        EXPECT_FALSE(platform::isMainThread());
        EXPECT_EQ(currentThreadName(), "brellin.nrtjob");
        EXPECT_EQ(engine.controlBlockSize(), 1);
        std::lock_guard hold(lock);
        built.insert(index);
        engines.push_back(engine.weak_from_this());
    }

    std::mutex lock;
    std::set<int> built;
    std::vector<std::weak_ptr<SynthesisEngine>> engines;
    FlightCounter flight;
    Rendezvous meet;
    Gate cancelled;
    const std::exception_ptr buildError = std::make_exception_ptr(std::runtime_error("job 1 cannot build"));
};

class RenderBatch : public ::testing::TestWithParam<BatchCase> {};

TEST_P(RenderBatch, RendersAndEndsAsTheRowSays) {
    const BatchCase& c = GetParam();
    DrainedMainExecutor main;  // the test thread is the main thread; builds never are
    TempFolder folder;
    const auto host = EngineHost::make();
    BatchProbe probe(c.jobCount);

    std::vector<NRTJob> jobs;
    for (int i = 0; i < c.jobCount; ++i) {
        NRTJob job = sineJob(folder / ("job" + std::to_string(i) + ".wav"));
        if (i == c.failing) {
            if (c.failure == Failure::negativeDuration) job.duration = -1.0;
            if (c.failure == Failure::blockSize1000) job.blockSize = 1000;
            if (c.failure == Failure::nanRate) job.sampleRate = std::numeric_limits<double>::quiet_NaN();
            if (c.failure == Failure::noOutputs) job.numOutputChannels = 0;
        }
        const std::int64_t frames = c.failure == Failure::none || i != c.failing ? jobFrames(job) : 0;
        const bool throws = i == c.failing && c.failure == Failure::buildThrows;
        job.build = [&probe, &c, i, frames, throws](SynthesisEngine& engine) {
            probe.noteBuild(i, engine);
            probe.flight.enter();
            if (c.buildsMeet && !probe.meet.arriveAndWait()) throw std::runtime_error("the builds never met");
            if (c.cancelAfterFirst && i == 1 && !probe.cancelled.wait()) throw std::runtime_error("never cancelled");
            engine.add(std::make_shared<SineJobSynth>(std::vector<SineJobSynth::Tone>{{440.0 + 110.0 * i, 0.5}}));
            if (throws) {
                // The engine goes, never started, with what the build added.
                probe.flight.leave();
                std::rethrow_exception(probe.buildError);
            }
            engine.add(std::make_shared<JobProbe>(frames, &probe.flight, false));
        };
        jobs.push_back(std::move(job));
    }

    std::vector<int> delivered;
    Ending ending = Ending::end;
    std::exception_ptr caught;
    std::string message;
    {
        AllocationGuard guard;  // the job threads mark themselves while they render
        const AllocationGuard::Pause consumer;
        NRTResultStream results = host->renderConcurrent(jobs, c.maxConcurrent);
        try {
            while (const std::optional<NRTResult> result = results.next()) {
                delivered.push_back(result->jobIndex);
                EXPECT_EQ(result->outputURL, jobs.at(static_cast<std::size_t>(result->jobIndex)).outputURL);
                EXPECT_TRUE(std::filesystem::exists(result->outputURL));
                if (c.cancelAfterFirst && delivered.size() == 1) {
                    results.cancel();
                    probe.cancelled.open();
                }
            }
            EXPECT_EQ(results.next(), std::nullopt) << "the end stays the end";
        } catch (const NRTDriverError& error) {
            ending = Ending::invalidDuration;
            EXPECT_EQ(error.kind(), NRTDriverError::Kind::invalidDuration);
        } catch (const SynthesisEngineConfigError& error) {
            ending = Ending::configError;
            EXPECT_EQ(error.kind(), SynthesisEngineConfigError::Kind::invalidValue);
            message = error.what();
        } catch (...) {
            ending = Ending::buildError;
            caught = std::current_exception();
        }
    }

    std::sort(delivered.begin(), delivered.end());
    EXPECT_EQ(delivered, c.results);
    EXPECT_EQ(ending, c.ending);
    if (c.ending == Ending::buildError) {
        EXPECT_EQ(caught, probe.buildError) << "that very exception";
    }
    if (c.ending == Ending::configError) {
        EXPECT_EQ(message, c.message);
    }
    for (const int index : c.mustBuild) EXPECT_TRUE(probe.built.contains(index)) << "job " << index;
    for (const int index : probe.built) {
        const bool allowed = std::count(c.mustBuild.begin(), c.mustBuild.end(), index) +
                                 std::count(c.mayBuild.begin(), c.mayBuild.end(), index) >
                             0;
        EXPECT_TRUE(allowed) << "job " << index << " built";
    }
    // A job that never built never rendered, and a failed one left no file.
    for (int i = 0; i < c.jobCount; ++i) {
        if (!probe.built.contains(i) || i == c.failing) {
            EXPECT_FALSE(std::filesystem::exists(jobs[static_cast<std::size_t>(i)].outputURL)) << "job " << i;
        }
    }
    EXPECT_EQ(probe.flight.most.load(), c.mostInFlight);
    // Every job engine has gone, and with it its place in the registry.
    for (const std::weak_ptr<SynthesisEngine>& engine : probe.engines) EXPECT_TRUE(engine.expired());
}

INSTANTIATE_TEST_SUITE_P(Cases, RenderBatch, testing::ValuesIn(batchCases), NamedByField());

/// Moves the host's clock by 1 ms at the end of every block it renders.
class ClockMover final : public Synthesizer {
public:
    explicit ClockMover(std::shared_ptr<platform::ManualClock> clock) : _clock(std::move(clock)) {}
    void evaluate(const SynthGraph& graph, int count) override {
        if ((graph.segmentSampleTime + count) % graph.engine->blockSize() == 0)
            _clock->advance(std::chrono::milliseconds(1));
    }

private:
    std::shared_ptr<platform::ManualClock> _clock;
};

TEST(RenderJobTest, ElapsedIsTheStartsShareOfTheClockAlone) {
    TempFolder folder;
    const auto clock = std::make_shared<platform::ManualClock>();
    const auto host = EngineHost::make(clock);
    NRTJob job = sineJob(folder / "timed.wav");
    job.duration = 0.1;  // 10 blocks
    job.build = [&](SynthesisEngine& engine) {
        clock->advance(std::chrono::seconds(5));
        engine.add(std::make_shared<ClockMover>(clock));
    };
    const NRTResult result = host->renderJob(job, 7);
    EXPECT_EQ(result.jobIndex, 7);
    EXPECT_EQ(result.outputURL, job.outputURL);
    EXPECT_EQ(result.elapsed, static_cast<double>(10 * 1'000'000) / 1e9);
}

// A watcher blocked in next() learns of the cancel the stream's destruction
// makes, and only then lets the two begun jobs go on: the destruction cancels
// before it waits, and waits for what had begun.
TEST(RenderJobTest, DestroyingTheStreamCancelsWaitsForBegunRendersAndLeavesNoThread) {
    DrainedMainExecutor main;
    TempFolder folder;
    const auto host = EngineHost::make();
    Rendezvous bothBuilding(3);
    Gate goOn;
    std::atomic<int> lateBuilds{0};
    std::vector<std::shared_ptr<JobProbe>> probes;
    std::vector<NRTJob> jobs;
    for (int i = 0; i < 4; ++i) {
        NRTJob job = sineJob(folder / ("job" + std::to_string(i) + ".wav"));
        probes.push_back(std::make_shared<JobProbe>(jobFrames(job)));
        job.build = [&, i, probe = probes.back()](SynthesisEngine& engine) {
            if (i >= 2) {
                lateBuilds.fetch_add(1);
                return;
            }
            if (!bothBuilding.arriveAndWait() || !goOn.wait()) throw std::runtime_error("a hang");
            engine.add(probe);
        };
        jobs.push_back(std::move(job));
    }

    const std::size_t threadsBefore = threadCount();
    auto stream = std::make_unique<NRTResultStream>(host->renderConcurrent(jobs, 2));
    ASSERT_TRUE(bothBuilding.arriveAndWait());
    // The stream outlives the watcher's call: it cannot be destroyed before
    // the begun jobs go on, which the watcher lets them do once next() returns.
    NRTResultStream* const watched = stream.get();
    std::thread watcher([&] {
        EXPECT_EQ(watched->next(), std::nullopt);
        goOn.open();
    });
    stream.reset();
    EXPECT_TRUE(probes[0]->ended()) << "the begun renders ended before the destruction returned";
    EXPECT_TRUE(probes[1]->ended());
    watcher.join();

    EXPECT_EQ(lateBuilds.load(), 0) << "no job started after the cancel";
    EXPECT_TRUE(std::filesystem::exists(jobs[0].outputURL));
    EXPECT_TRUE(std::filesystem::exists(jobs[1].outputURL));
    EXPECT_FALSE(std::filesystem::exists(jobs[2].outputURL));
    EXPECT_TRUE(waitForThreadCount(threadsBefore)) << "threads before: " << threadsBefore << ", now " << threadCount();
}

}  // namespace
}  // namespace fuzzmoor::test
