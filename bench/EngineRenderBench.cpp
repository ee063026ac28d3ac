// The render core at the application configuration (48000 Hz, block 512,
// 2 out / 1 in, 256 audio / 4096 control buses, queue 1024, 256 events per
// block). Each figure is per block; the period is 10.667 ms.
//
// - An empty tree against the memset of the 256 x 512 floats it clears.
// - A ParallelGroup of 1 to 8 children of adjustable cost against the same
//   children in a plain Group: where the parallel one pays off.
#include "BrellinSynth/Engine/Nodes/Group.h"
#include "BrellinSynth/Engine/Nodes/ParallelGroup.h"
#include "BrellinSynth/Buses/ScratchBuses.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

namespace {

using namespace brellin;

void reportPeriod(benchmark::State& state) {
    state.counters["ns/block"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_EmptyTreeBlock(benchmark::State& state) {
    auto engine = bench::startedApplicationEngine();
    std::span<const std::span<const float>> noInput;
    for (auto _ : state) {
        engine->processBlock(noInput);
        benchmark::ClobberMemory();
    }
    reportPeriod(state);
    engine->stop();
}
BENCHMARK(BM_EmptyTreeBlock);

void BM_MemsetReference(benchmark::State& state) {
    std::vector<float> buses(static_cast<std::size_t>(bench::applicationAudioBuses) * bench::applicationBlockSize);
    for (auto _ : state) {
        std::memset(buses.data(), 0, buses.size() * sizeof(float));
        benchmark::DoNotOptimize(buses.data());
        benchmark::ClobberMemory();
    }
    reportPeriod(state);
}
BENCHMARK(BM_MemsetReference);

/// A child whose cost is `work` sine evaluations per frame, written to its own bus.
class Costly : public Synthesizer {
public:
    Costly(int bus, int work) : _bus(bus), _work(work) {}
    void evaluate(const SynthGraph& graph, int count) override {
        float* out;
        if (graph.scratchBuses != nullptr) {
            graph.scratchBuses->markDirty(_bus);
            out = graph.scratchBuses->bus(_bus).data();
        } else {
            out = graph.engine->audioBus(_bus);
        }
        out += graph.busOffset;
        for (int k = 0; k < count; ++k) {
            float acc = 0;
            for (int w = 0; w < _work; ++w) acc += std::sin(_phase += 0.001f);
            out[k] += acc;
        }
    }

private:
    int _bus, _work;
    float _phase = 0;
};

void runGroup(benchmark::State& state, bool parallel) {
    const int children = static_cast<int>(state.range(0));
    const int work = static_cast<int>(state.range(1));
    auto engine = bench::startedApplicationEngine();
    if (parallel) {
        auto group = std::make_shared<ParallelGroup>(*engine);
        for (int i = 0; i < children; ++i) group->add(std::make_shared<Costly>(10 + i, work));
        engine->add(group);
    } else {
        auto group = std::make_shared<Group>();
        engine->add(group);
        for (int i = 0; i < children; ++i)
            engine->add(std::make_shared<Costly>(10 + i, work), NodePosition::head(group));
    }
    std::span<const std::span<const float>> noInput;
    engine->processBlock(noInput);
    for (auto _ : state) {
        engine->processBlock(noInput);
        benchmark::ClobberMemory();
    }
    reportPeriod(state);
    state.counters["fraction of period"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * engine->blockDurationNs() * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    engine->stop();
}

void BM_ParallelGroup(benchmark::State& state) { runGroup(state, true); }
void BM_PlainGroup(benchmark::State& state) { runGroup(state, false); }

void groupArgs(benchmark::internal::Benchmark* b) {
    for (int work : {0, 1, 4, 16})
        for (int children : {1, 2, 4, 8}) b->Args({children, work});
}
BENCHMARK(BM_ParallelGroup)->Apply(groupArgs)->UseRealTime();
BENCHMARK(BM_PlainGroup)->Apply(groupArgs)->UseRealTime();

}  // namespace
