// The framework's overhead on the simplest real graph: N synthesizers, each a
// constant written by an Out.Audio into one shared bus, rendered with
// processBlock at the application configuration (48000 Hz, block 512, 2 out /
// 1 in, 256 audio / 4096 control buses, queue 1024, 256 events per block).
//
// The reference does by hand what that render must do at the least: clear the
// 256 x 512 bus floats, then for each synthesizer convert its 512 doubles to
// float and add them into the bus. The ratio of the two times is the cost of
// the tree walk, the pull cache and the bus generator around that arithmetic.
// Each figure is per block; the period is 10.667 ms.
#include "BrellinSynth/Graph/ConstantGeneratorInput.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Engine/Nodes/Synthesizer.h"
#include "BrellinSynth/Generators/Bus/Out.h"
#include "Platform/Vector.h"
#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

namespace {

using namespace brellin;

constexpr int blockSize = bench::applicationBlockSize;
constexpr int audioBuses = bench::applicationAudioBuses;
constexpr int targetBus = 3;  // the first bus after the two outputs and the input

/// A test synthesizer: one constant into one bus, its only root pulled per segment.
class ConstantToBus final : public Synthesizer {
public:
    explicit ConstantToBus(double value)
        : _out(Out::Audio::make(targetBus, std::make_shared<ConstantGeneratorInput>(value))) {}

    void evaluate(const SynthGraph& graph, int count) override { _out->calculatedSamples(graph, count); }

private:
    std::shared_ptr<Out::Audio> _out;
};

/// Times the benchmark loop itself, to report the share of the block period it takes.
class PeriodShare {
public:
    explicit PeriodShare(double blockDurationNs) : _periodNs(blockDurationNs), _start(Clock::now()) {}
    void report(benchmark::State& state) const {
        const double elapsedNs = std::chrono::duration<double, std::nano>(Clock::now() - _start).count();
        state.counters["ns/block"] = benchmark::Counter(elapsedNs, benchmark::Counter::kAvgIterations);
        state.counters["period share"] = benchmark::Counter(elapsedNs / _periodNs, benchmark::Counter::kAvgIterations);
    }

private:
    using Clock = std::chrono::steady_clock;
    double _periodNs;
    Clock::time_point _start;
};

void BM_OutAudioSynthesizers(benchmark::State& state) {
    const int synthesizers = static_cast<int>(state.range(0));
    auto engine = bench::startedApplicationEngine();
    std::span<const std::span<const float>> noInput;
    // A block applies at most 256 events: add in batches that fit, rendering between.
    for (int i = 0; i < synthesizers; ++i) {
        engine->add(std::make_shared<ConstantToBus>(0.001 * (i % 7)));
        if (i % 200 == 199) engine->processBlock(noInput);
    }
    engine->processBlock(noInput);
    if (engine->synthesizerCount() != synthesizers) state.SkipWithError("not every synthesizer reached the tree");
    const PeriodShare share(engine->blockDurationNs());
    for (auto _ : state) {
        engine->processBlock(noInput);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(engine->audioBus(targetBus)[blockSize - 1]);
    share.report(state);
    engine->stop();
}
BENCHMARK(BM_OutAudioSynthesizers)->Arg(100)->Arg(1000);

void BM_HandWrittenReference(benchmark::State& state) {
    const int synthesizers = static_cast<int>(state.range(0));
    std::vector<float> buses(static_cast<std::size_t>(audioBuses) * blockSize);
    std::vector<float> conversion(blockSize);
    // One block of doubles per synthesizer, as each constant keeps its own.
    std::vector<std::vector<double>> sources;
    for (int i = 0; i < synthesizers; ++i) sources.emplace_back(blockSize, 0.001 * (i % 7));
    float* const bus = buses.data() + static_cast<std::size_t>(targetBus) * blockSize;
    const PeriodShare share(1e9 * blockSize / bench::applicationSampleRate);
    for (auto _ : state) {
        std::memset(buses.data(), 0, buses.size() * sizeof(float));
        for (const std::vector<double>& source : sources) {
            platform::vec::convertToFloat(source.data(), conversion.data(), blockSize);
            platform::vec::addInto(conversion.data(), bus, blockSize);
        }
        benchmark::DoNotOptimize(buses.data());
        benchmark::ClobberMemory();
    }
    share.report(state);
}
BENCHMARK(BM_HandWrittenReference)->Arg(100)->Arg(1000);

}  // namespace
