// What the per-segment cache and the mul/add stage cost: a pull served from the
// cache against one that computes a trivial generator, and the stage over one
// block of doubles against the plain loop it stands for.
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/ConstantGeneratorInput.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace brellin;

namespace {

// Each benchmark sets up its state outside the timed loop. Whether a pull computes or is served
// from the cache depends on the engine's segment: the cached benchmark stays in one segment, while
// the computed one advances it before each pull. The stage benchmarks rework one buffer in place
// pass after pass, and each is paired with a plain loop that uses the same factors.
constexpr int blockSize = bench::applicationBlockSize;

// Fills the block with a value that moves once per compute: about the least a
// compute can do per sample.
class Counter final : public AudioGenerator {
public:
    Counter() : AudioGenerator(1) {}
    BlockResult computeSamples(const SynthGraph&, int count) override {
        checkCount(count);
        double* out = _result.channel(0);
        const double value = _next;
        for (int i = 0; i < count; ++i) out[i] = value;
        // Moving the value on at each compute makes successive results differ: the first block is
        // all 0.0, the second all 1.0.
        _next += 1.0;
        return _result.view();
    }

private:
    double _next = 0.0;
};

void BM_CachedPull(benchmark::State& state) {
    auto engine = SynthesisEngine::make(bench::applicationConfig());
    auto generator = std::make_shared<Counter>();
    const SynthGraph graph(engine.get(), 0, blockSize);
    // This untimed pull computes the segment's result. The engine is not advanced afterwards, so
    // the timed pulls find it in the cache.
    generator->calculatedSamples(graph, blockSize);
    for (auto _ : state) {
        BlockResult result = generator->calculatedSamples(graph, blockSize);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_CachedPull);

void BM_ComputedPull(benchmark::State& state) {
    auto engine = SynthesisEngine::make(bench::applicationConfig());
    auto generator = std::make_shared<Counter>();
    const SynthGraph graph(engine.get(), 0, blockSize);
    for (auto _ : state) {
        // Without a new segment the pull below would be answered from the cache. The advance sits
        // inside the timed loop, so its cost is part of the figure.
        engine->advanceSegmentSerial();
        BlockResult result = generator->calculatedSamples(graph, blockSize);
        benchmark::DoNotOptimize(result.channel(0)[blockSize - 1]);
    }
}
BENCHMARK(BM_ComputedPull);

void BM_MulAddStageConstants(benchmark::State& state) {
    auto engine = SynthesisEngine::make(bench::applicationConfig());
    const SynthGraph graph(engine.get(), 0, blockSize);
    const MulAddSpec stage(0.999, 1e-6);
    ResultBuffer buffer(1);
    for (auto _ : state) {
        stage.apply(buffer.view(), graph, blockSize);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MulAddStageConstants);

void BM_PlainMulAddLoop(benchmark::State& state) {
    std::vector<double> samples(blockSize, 0.0);
    const double mul = bench::opaque(0.999);
    const double add = bench::opaque(1e-6);
    for (auto _ : state) {
        double* s = samples.data();
        // Repeated passes over the same samples settle instead of growing or fading out: s * 0.999
        // + 1e-6 tends to 1e-6 / (1 - 0.999) = 0.001.
        for (int i = 0; i < blockSize; ++i) s[i] = s[i] * mul + add;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainMulAddLoop);

void BM_MulAddStageGeneratorMul(benchmark::State& state) {
    auto engine = SynthesisEngine::make(bench::applicationConfig());
    const SynthGraph graph(engine.get(), 0, blockSize);
    const MulAddSpec stage(std::make_shared<ConstantGeneratorInput>(0.999), 0.0);
    ResultBuffer buffer(1);
    for (auto _ : state) {
        stage.apply(buffer.view(), graph, blockSize);  // the operand comes from the cache
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MulAddStageGeneratorMul);

void BM_PlainVectorMultiplyLoop(benchmark::State& state) {
    // Zero times 0.999 stays zero, so repeated passes cannot sink the samples into slow subnormal
    // numbers.
    std::vector<double> samples(blockSize, 0.0);
    std::vector<double> mul(blockSize, 0.999);
    for (auto _ : state) {
        // __restrict promises the compiler that the two blocks do not overlap, so it may vectorise
        // without checking for it.
        double* __restrict s = samples.data();
        const double* __restrict m = mul.data();
        for (int i = 0; i < blockSize; ++i) s[i] *= m[i];
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainVectorMultiplyLoop);

}  // namespace
