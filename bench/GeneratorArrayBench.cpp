// What bundling costs: a generator array of eight one-channel elements, each
// already computed this segment, pulled for one block, against copying the
// same eight blocks of doubles with memcpy.
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Generators/Arrays/GeneratorArray.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

using namespace brellin;

namespace {

constexpr int blockSize = bench::applicationBlockSize;
constexpr int elementCount = 8;

// An element whose result for the segment is already there: every pull is the
// cache answering, as when another consumer pulled it first.
class Computed final : public AudioGenerator {
public:
    explicit Computed(double value) : AudioGenerator(1) {
        for (int i = 0; i < blockSize; ++i) _result.channel(0)[i] = value + i;
    }
    BlockResult calculatedSamples(const SynthGraph&, int) override { return _result.view(); }
    BlockResult computeSamples(const SynthGraph&, int) override { return _result.view(); }
};

void BM_GeneratorArrayPull(benchmark::State& state) {
    auto engine = SynthesisEngine::make(bench::applicationConfig());
    std::vector<std::shared_ptr<Generator>> elements;
    for (int e = 0; e < elementCount; ++e) elements.push_back(std::make_shared<Computed>(1000.0 * e));
    auto array = GeneratorArray::make(std::move(elements));
    const SynthGraph graph(engine.get(), 0, blockSize);
    for (auto _ : state) {
        engine->advanceSegmentSerial();  // the array itself computes every time
        BlockResult result = array->calculatedSamples(graph, blockSize);
        benchmark::DoNotOptimize(result.channel(elementCount - 1)[blockSize - 1]);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_GeneratorArrayPull);

void BM_MemcpyReference(benchmark::State& state) {
    std::vector<std::vector<double>> sources(elementCount, std::vector<double>(blockSize));
    std::vector<std::vector<double>> destinations(elementCount, std::vector<double>(blockSize));
    for (int e = 0; e < elementCount; ++e)
        for (int i = 0; i < blockSize; ++i) sources[e][i] = 1000.0 * e + i;
    for (auto _ : state) {
        for (int e = 0; e < elementCount; ++e)
            std::memcpy(destinations[e].data(), sources[e].data(), sizeof(double) * blockSize);
        benchmark::DoNotOptimize(destinations[elementCount - 1][blockSize - 1]);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemcpyReference);

}  // namespace
