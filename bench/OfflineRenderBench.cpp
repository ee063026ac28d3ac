// Offline render speed: a fixed graph of 20 generators rendered by the NRT
// driver into a CAF file, 5 s of 48 kHz stereo per iteration, as a multiple of
// real time ("x realtime": seconds of audio per second of wall time).
//
// - Control block 1, what an offline engine computes by default: every
//   control-rate generator recomputes on every sample.
// - Control block 64, as a device engine might run the same graph.
//
// The graph is the offline benchmarks' 20 generators (TwentyGeneratorGraph.h).
#include "BrellinSynth/Drivers/NRTDriver.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "Platform/Uuid.h"
#include "bench/TwentyGeneratorGraph.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <vector>

namespace {

using namespace brellin;
using brellin::bench::twentyGeneratorGraph;

constexpr double renderSeconds = 5.0;

void BM_OfflineRender(benchmark::State& state) {
    const int controlBlock = static_cast<int>(state.range(0));
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("offline-render-" + platform::Uuid::random().toString() + ".caf");
    auto engine = SynthesisEngine::make(SynthesisEngineConfig{
        .blockSize = 512,
        .controlBlockSize = controlBlock,
        .sampleRate = 48000.0,
        .numOutputChannels = 2,
        .numInputChannels = 1,
        .numAudioBuses = 64,
        .numControlBuses = 64,
        .eventQueueCapacity = 1024,
        .maxEventsPerBlock = 256,
        .driver = std::make_unique<NRTDriver>(path, renderSeconds, AudioFileFormat::cafFloat32),
    });

    for (auto _ : state) {
        state.PauseTiming();
        engine->add(twentyGeneratorGraph());  // stop() lets go of every node
        state.ResumeTiming();
        engine->start();  // the whole render
        state.PauseTiming();
        engine->stop();
        state.ResumeTiming();
    }
    state.counters["x realtime"] =
        benchmark::Counter(renderSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    std::filesystem::remove(path);
}
BENCHMARK(BM_OfflineRender)->ArgName("controlBlock")->Arg(1)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
