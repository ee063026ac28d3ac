// What a live parameter costs per segment: the pull after a target change
// (of a plain parameter node, and of a user-visible one pulled as the graph
// pulls it) against the ramp it computes written by hand, and the pull during
// a crossfade between two sources against a hand-written blend of two arrays.
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Engine/Parameters/ParameterNode.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

using namespace brellin;

namespace {

constexpr int blockSize = bench::applicationBlockSize;

// A source whose pulls are served from its own buffer without work, so the
// crossfade benchmark measures the blend, not the sources.
class HeldSource final : public AudioGenerator {
public:
    explicit HeldSource(double value) : AudioGenerator(1) {
        for (int i = 0; i < blockSize; ++i) _result.channel(0)[i] = value + i * 1e-6;
    }
    BlockResult computeSamples(const SynthGraph&, int) override { return _result.view(); }
};

void BM_ParameterNodeRampAfterTargetChange(benchmark::State& state) {
    auto engine = SynthesisEngine::make(bench::applicationConfig());
    auto node = std::make_shared<ParameterNode>(0.0);
    const SynthGraph graph(engine.get(), 0, blockSize);
    double target = 0.0;
    for (auto _ : state) {
        target = target > 0.5 ? 0.25 : 0.75;  // every segment ramps somewhere new
        node->setValue(target);
        engine->advanceSegmentSerial();
        BlockResult result = node->calculatedSamples(graph, blockSize);
        benchmark::DoNotOptimize(result.channel(0)[blockSize - 1]);
    }
}
BENCHMARK(BM_ParameterNodeRampAfterTargetChange);

void BM_UIParamNodeRampAfterTargetChange(benchmark::State& state) {
    auto engine = SynthesisEngine::make(bench::applicationConfig());
    auto node = std::make_shared<UIParamNode>(0.0);
    // Pulled through the generator interface, as a graph that takes it as an input does.
    const std::shared_ptr<Generator> pulled = node;
    const SynthGraph graph(engine.get(), 0, blockSize);
    double target = 0.0;
    for (auto _ : state) {
        target = target > 0.5 ? 0.25 : 0.75;
        node->update(target);
        engine->advanceSegmentSerial();
        BlockResult result = pulled->calculatedSamples(graph, blockSize);
        benchmark::DoNotOptimize(result.channel(0)[blockSize - 1]);
    }
}
BENCHMARK(BM_UIParamNodeRampAfterTargetChange);

void BM_PlainRampLoop(benchmark::State& state) {
    std::vector<double> samples(blockSize, 0.0);
    double previous = 0.0;
    double target = 0.0;
    // The segment length is only known at run time, as in the render.
    volatile int runtimeCount = blockSize;
    const int count = runtimeCount;
    for (auto _ : state) {
        target = bench::opaque(target > 0.5 ? 0.25 : 0.75);
        double* out = samples.data();
        const double span = target - previous;
        for (int i = 0; i < count; ++i) out[i] = previous + (i + 1) * span / count;
        out[count - 1] = target;
        previous = target;
        benchmark::DoNotOptimize(out[blockSize - 1]);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainRampLoop);

void BM_ParameterNodeCrossfade(benchmark::State& state) {
    auto engine = SynthesisEngine::make(bench::applicationConfig());
    auto node = std::make_shared<ParameterNode>(0.0);
    auto sourceA = std::make_shared<HeldSource>(0.25);
    auto sourceB = std::make_shared<HeldSource>(0.75);
    const SynthGraph graph(engine.get(), 0, blockSize);
    node->setSource(sourceA);
    engine->advanceSegmentSerial();
    node->calculatedSamples(graph, blockSize);
    // The longest crossfade, restarted between timing runs; the swap it takes
    // releases a box into the kill queue, which is drained off the clock.
    constexpr std::uint16_t crossfade = ParameterNode::maxCrossfadeBlocks;
    bool towardB = true;
    std::int64_t segmentsLeft = 0;
    for (auto _ : state) {
        if (segmentsLeft == 0) {
            state.PauseTiming();
            node->setSource(towardB ? std::shared_ptr<Generator>(sourceB) : sourceA, crossfade);
            towardB = !towardB;
            engine->drainReleaseQueues();
            segmentsLeft = crossfade;
            state.ResumeTiming();
        }
        engine->advanceSegmentSerial();
        BlockResult result = node->calculatedSamples(graph, blockSize);
        benchmark::DoNotOptimize(result.channel(0)[blockSize - 1]);
        --segmentsLeft;
    }
}
BENCHMARK(BM_ParameterNodeCrossfade);

void BM_PlainBlendLoop(benchmark::State& state) {
    std::vector<double> incoming(blockSize), old(blockSize), out(blockSize);
    for (int i = 0; i < blockSize; ++i) {
        incoming[i] = 0.75 + i * 1e-6;
        old[i] = 0.25 + i * 1e-6;
    }
    double w = 0.0;
    for (auto _ : state) {
        w = bench::opaque(w > 0.99 ? 0.0005 : w + 0.001);  // one weight per segment, as the node uses
        const double* __restrict in = incoming.data();
        const double* __restrict from = old.data();
        double* __restrict o = out.data();
        for (int i = 0; i < blockSize; ++i) o[i] = in[i] * w + from[i] * (1.0 - w);
        benchmark::DoNotOptimize(o[blockSize - 1]);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainBlendLoop);

}  // namespace
