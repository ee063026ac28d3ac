// What the disk recorder costs. The render side: one stereo block through
// DiskOut.Audio (the pull, the ring copy and the pass-through) against a
// memcpy of the same frames; aim at most 3x. It is timed alone, also into a
// ring no cache holds, and beside a running writer. The writer: seconds of stereo
// float at 48 kHz streamed through the ring into a WAV file as fast as the
// writer drains it, against the real-time demand of 384 kB/s; aim at least
// 20x. The closing note prints both.
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Generators/Disk/DiskOut.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "bench/BenchFolder.h"
#include "bench/BenchSupport.h"
#include "bench/MedianReporter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace brellin;

namespace {

constexpr int blockSize = bench::applicationBlockSize;
constexpr int channels = 2;
constexpr double realTimeBytesPerSecond = 48000.0 * channels * 4;  // 384 kB/s
constexpr int secondsPerWriterRun = 10;
// The application's ring.
constexpr std::int64_t ringFrames = 8192;
constexpr std::int64_t coldIterations = 8000;
constexpr std::int64_t coldRingFrames = std::int64_t{1} << 22;  // holds 8000 blocks
constexpr std::int64_t blocksPerRing = ringFrames / blockSize;
// Each iteration fills the ring once: 64 MB of file in all.
constexpr std::int64_t withWriterIterations = 1000;

const bench::BenchFolder& folder() {
    static const bench::BenchFolder instance("diskoutbench");
    return instance;
}

/// A stereo source whose block was written once: its compute costs nothing.
class StereoBlock final : public AudioGenerator {
public:
    StereoBlock() : AudioGenerator(channels) {
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < blockSize; ++i) _result.channel(c)[i] = 0.5 * std::sin(0.01 * i + c);
    }
    int outputChannelCount() const override { return channels; }
    BlockResult computeSamples(const SynthGraph& graph, int count) override {
        checkCount(count);
        return finish(graph, count);
    }
};

// The render side alone: the application's ring with the writer paused, emptied
// (one atomic store) whenever the next block would not fit, so every block
// takes the ring path and none waits. The ring's lines come back
// every 16 blocks, as the memcpy's do every block.
void BM_DiskOutRender(benchmark::State& state) {
    auto engine = SynthesisEngine::make(bench::applicationConfig());
    const SynthGraph graph(engine.get(), 0, blockSize);
    auto recorder = DiskOut::Audio::make({.source = std::make_shared<StereoBlock>(), .channelCount = channels,
                                          .url = folder().file("alone.wav"), .ringFrames = ringFrames});
    recorder->setWriterPausedForTesting(true);
    std::int64_t queued = 0;
    for (auto _ : state) {
        if (queued + blockSize > ringFrames) {
            recorder->discardRingForTesting();
            queued = 0;
        }
        engine->advanceSegmentSerial();
        const BlockResult out = recorder->calculatedSamples(graph, blockSize);
        benchmark::DoNotOptimize(out.channel(1)[blockSize - 1]);
        queued += blockSize;
    }
    recorder->discardRingForTesting();
    if (recorder->droppedFrames() != 0) state.SkipWithError("blocks were dropped: the ring path was not measured");
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_DiskOutRender);

// The same with a ring that holds the whole run, so that every block stores
// into lines no cache holds: the ring's hardest case, bound by the memory's
// write bandwidth rather than by the render.
void BM_DiskOutRenderColdRing(benchmark::State& state) {
    auto engine = SynthesisEngine::make(bench::applicationConfig());
    const SynthGraph graph(engine.get(), 0, blockSize);
    auto recorder = DiskOut::Audio::make({.source = std::make_shared<StereoBlock>(), .channelCount = channels,
                                          .url = folder().file("cold.wav"), .ringFrames = coldRingFrames});
    recorder->setWriterPausedForTesting(true);
    for (auto _ : state) {
        engine->advanceSegmentSerial();
        const BlockResult out = recorder->calculatedSamples(graph, blockSize);
        benchmark::DoNotOptimize(out.channel(1)[blockSize - 1]);
    }
    // Nothing of it needs to reach the file.
    recorder->discardRingForTesting();
    if (recorder->droppedFrames() != 0) state.SkipWithError("blocks were dropped: the ring path was not measured");
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_DiskOutRenderColdRing)->Iterations(coldIterations);

// The application's ring with the writer draining it beside the render: the
// writer's reads of freshly written lines show in the render's time. One
// iteration is the blocks the ring holds, rendered once the writer has emptied
// it (only blocks that go into the ring are timed: a dropped block costs less).
// The batch is timed by hand on the wall clock, because pausing the timer
// around each wait costs more than a block does, and lands in the block's time.
void BM_DiskOutRenderWithWriter(benchmark::State& state) {
    auto engine = SynthesisEngine::make(bench::applicationConfig());
    const SynthGraph graph(engine.get(), 0, blockSize);
    auto recorder = DiskOut::Audio::make({.source = std::make_shared<StereoBlock>(), .channelCount = channels,
                                          .url = folder().file("render.wav"), .ringFrames = ringFrames});
    std::int64_t rendered = 0;
    for (auto _ : state) {
        while (recorder->framesDrainedForTesting() < rendered) std::this_thread::yield();
        const auto start = std::chrono::steady_clock::now();
        for (std::int64_t b = 0; b < blocksPerRing; ++b) {
            engine->advanceSegmentSerial();
            const BlockResult out = recorder->calculatedSamples(graph, blockSize);
            benchmark::DoNotOptimize(out.channel(1)[blockSize - 1]);
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        rendered += blocksPerRing * blockSize;
    }
    if (recorder->droppedFrames() != 0) state.SkipWithError("blocks were dropped: the ring path was not measured");
    state.SetItemsProcessed(state.iterations() * blocksPerRing * blockSize);
}
BENCHMARK(BM_DiskOutRenderWithWriter)->UseManualTime()->Iterations(withWriterIterations);

// The same frames copied channel by channel, as a pass-through at its cheapest.
void BM_MemcpyFrames(benchmark::State& state) {
    std::vector<double> source(static_cast<std::size_t>(channels * blockSize), 0.25);
    std::vector<double> out(source.size());
    for (auto _ : state) {
        for (int c = 0; c < channels; ++c)
            std::memcpy(out.data() + c * blockSize, source.data() + c * blockSize, sizeof(double) * blockSize);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_MemcpyFrames);

// The application's recorder (8192-frame ring, stereo float WAV) fed as fast
// as the writer frees room: bytes per second of wall time, open and close included.
void BM_DiskOutWriterThroughput(benchmark::State& state) {
    auto engine = SynthesisEngine::make(bench::applicationConfig());
    const SynthGraph graph(engine.get(), 0, blockSize);
    auto source = std::make_shared<StereoBlock>();
    const std::int64_t blocks = secondsPerWriterRun * 48000 / blockSize;
    for (auto _ : state) {
        auto recorder = DiskOut::Audio::make({.source = source, .channelCount = channels,
                                              .url = folder().file("writer.wav"), .ringFrames = ringFrames});
        for (std::int64_t b = 0; b < blocks; ++b) {
            // Room for the block first, so the file receives every frame.
            while (b * blockSize + blockSize - recorder->framesDrainedForTesting() > ringFrames) std::this_thread::yield();
            engine->advanceSegmentSerial();
            benchmark::DoNotOptimize(recorder->calculatedSamples(graph, blockSize).channel(0)[0]);
        }
        recorder->close();
        if (recorder->droppedFrames() != 0 || recorder->writeError()) state.SkipWithError("the file lost frames");
    }
    state.SetBytesProcessed(state.iterations() * blocks * blockSize * channels * 4);
}
BENCHMARK(BM_DiskOutWriterThroughput)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return brellin::bench::runWithSummary(argc, argv, [](const brellin::bench::MedianReporter& r) {
        r.printRatio("DiskOut.Audio render / memcpy of the frames", "BM_DiskOutRender", "BM_MemcpyFrames", "at most 3");
        r.printRatio("DiskOut.Audio render into a ring no cache holds / memcpy of the frames",
                     "BM_DiskOutRenderColdRing", "BM_MemcpyFrames");
        // Its time is the wall time of a ring's worth of blocks.
        if (const auto beside = r.real("BM_DiskOutRenderWithWriter"), copy = r.cpu("BM_MemcpyFrames");
            beside && copy && *copy > 0.0)
            std::printf("DiskOut.Audio render beside its writer / memcpy of the frames: %.3f\n",
                        *beside / blocksPerRing / *copy);
        if (const auto writer = r.real("BM_DiskOutWriterThroughput"); writer && *writer > 0.0) {
            // One run writes secondsPerWriterRun seconds of audio.
            const double bytesPerSecond = secondsPerWriterRun * realTimeBytesPerSecond / (*writer / 1e9);
            std::printf("DiskOut writer / real-time demand of 384 kB/s: %.1f (aim: at least 20)\n",
                        bytesPerSecond / realTimeBytesPerSecond);
        }
    });
}
