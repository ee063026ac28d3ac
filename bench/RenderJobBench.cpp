// Render jobs against renders built by hand, and batches against a loop.
//
// - One job: renderJob of the 20-generator graph (5 s of 48 kHz stereo into a
//   CAF file, control block 1, the offline driver's suggestion) against the
//   same graph on an engine and offline driver built by hand with the job's
//   values, engine made, built, rendered, stopped and let go each iteration.
//   Aim: at most 1.05 (CPU time of the calling thread, which renders both).
// - Batches of 3 and 8 such jobs (2 s each) through renderConcurrent with the
//   limit at the job count, against a loop of renderJob over the same jobs.
//   The speed-up is the loop's wall time over the batch's. Aim: at least 0.8 x
//   min(jobs, cores).
//
// For the figures: --benchmark_repetitions=15 --benchmark_enable_random_interleaving=true
#include "BrellinSynth/Drivers/NRTDriver.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Host/EngineHost.h"
#include "BrellinSynth/Host/NRTJob.h"
#include "Platform/Uuid.h"
#include "bench/MedianReporter.h"
#include "bench/TwentyGeneratorGraph.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace brellin;
using brellin::bench::twentyGeneratorGraph;

std::filesystem::path scratchFile(const std::string& stem) {
    return std::filesystem::temp_directory_path() / (stem + "-" + platform::Uuid::random().toString() + ".caf");
}

NRTJob graphJob(const std::filesystem::path& path, double seconds) {
    return NRTJob{
        .outputURL = path,
        .format = AudioFileFormat::cafFloat32,
        .duration = seconds,
        .blockSize = 512,
        .sampleRate = 48000.0,
        .numOutputChannels = 2,
        .numInputChannels = 1,
        .inputURL = std::nullopt,
        .inputStartOffset = 0.0,
        .build = [](SynthesisEngine& engine) { engine.add(twentyGeneratorGraph()); },
    };
}

void BM_RenderJob(benchmark::State& state) {
    const auto host = EngineHost::make();
    const NRTJob job = graphJob(scratchFile("render-job"), 5.0);
    for (auto _ : state) benchmark::DoNotOptimize(host->renderJob(job, 0).elapsed);
    std::filesystem::remove(job.outputURL);
}
BENCHMARK(BM_RenderJob)->Unit(benchmark::kMillisecond);

void BM_HandBuiltRender(benchmark::State& state) {
    const std::filesystem::path path = scratchFile("hand-built");
    for (auto _ : state) {
        auto engine = SynthesisEngine::make(SynthesisEngineConfig{
            .blockSize = 512,
            .controlBlockSize = std::nullopt,
            .sampleRate = 48000.0,
            .numOutputChannels = 2,
            .numInputChannels = 1,
            .numAudioBuses = 128,
            .numControlBuses = 4096,
            .eventQueueCapacity = 1024,
            .maxEventsPerBlock = 256,
            .driver = std::make_unique<NRTDriver>(path, 5.0, AudioFileFormat::cafFloat32),
        });
        engine->add(twentyGeneratorGraph());
        engine->start();
        engine->stop();
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_HandBuiltRender)->Unit(benchmark::kMillisecond);

std::vector<NRTJob> batch(int count) {
    std::vector<NRTJob> jobs;
    for (int i = 0; i < count; ++i) jobs.push_back(graphJob(scratchFile("batch"), 2.0));
    return jobs;
}

void removeAll(const std::vector<NRTJob>& jobs) {
    for (const NRTJob& job : jobs) std::filesystem::remove(job.outputURL);
}

void BM_ConcurrentJobs(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const auto host = EngineHost::make();
    const std::vector<NRTJob> jobs = batch(count);
    for (auto _ : state) {
        NRTResultStream results = host->renderConcurrent(jobs, count);
        int delivered = 0;
        while (results.next()) ++delivered;
        if (delivered != count) state.SkipWithError("a job failed");
    }
    removeAll(jobs);
}
BENCHMARK(BM_ConcurrentJobs)->Arg(3)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SerialJobs(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const auto host = EngineHost::make();
    const std::vector<NRTJob> jobs = batch(count);
    for (auto _ : state)
        for (int i = 0; i < count; ++i) host->renderJob(jobs[static_cast<std::size_t>(i)], i);
    removeAll(jobs);
}
BENCHMARK(BM_SerialJobs)->Arg(3)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return brellin::bench::runWithSummary(argc, argv, [](const brellin::bench::MedianReporter& r) {
        r.printRatioWithRange("renderJob / engine built by hand (CPU)", "BM_RenderJob", "BM_HandBuiltRender",
                              "at most 1.05");
        const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
        for (const int jobs : {3, 8}) {
            const std::string concurrent = "BM_ConcurrentJobs/" + std::to_string(jobs);
            const std::string serial = "BM_SerialJobs/" + std::to_string(jobs);
            const std::optional<double> a = r.real(serial);
            const std::optional<double> b = r.real(concurrent);
            if (!a || !b || *b <= 0.0) continue;
            const auto [low, high] = r.realRatioRange(serial, concurrent, *a / *b);
            std::printf("%d jobs: speed-up %.2f (%.2f to %.2f) on %d cores (aim: at least %.1f)\n", jobs, *a / *b,
                        low, high, cores, 0.8 * std::min(jobs, cores));
        }
    });
}
