// What the range-mapping generators cost over the arithmetic they stand for:
// LinExp.Audio over one 512-frame block against a bare libm loop of the same
// formula, in the same program. The closing note prints the ratio of the two
// (aim: at most 1.2).
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Generators/Math/LinExp.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "bench/BenchSupport.h"
#include "bench/MedianReporter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace brellin;

namespace {

constexpr int blockSize = bench::applicationBlockSize;
constexpr double inLo = 0.0;
constexpr double inHi = 1.0;
constexpr double outLo = 20.0;
constexpr double outHi = 2000.0;

// A knob sweep across the input range, the same every block.
double sweep(int i) { return static_cast<double>(i) / (blockSize - 1); }

// Hands back one block filled when built: the input costs nothing to compute,
// so the timing is the mapping's.
class FixedBlock final : public AudioGenerator {
public:
    FixedBlock() : AudioGenerator(1) {
        for (int i = 0; i < blockSize; ++i) _result.channel(0)[i] = sweep(i);
    }
    BlockResult computeSamples(const SynthGraph&, int count) override {
        checkCount(count);
        return _result.view();
    }
};

void BM_LinExpAudio(benchmark::State& state) {
    auto engine = SynthesisEngine::make(bench::applicationConfig());
    const SynthGraph graph(engine.get(), 0, blockSize);
    auto map = LinExp::Audio::make(
        {.in = std::make_shared<FixedBlock>(), .inLo = inLo, .inHi = inHi, .outLo = outLo, .outHi = outHi});
    for (auto _ : state) {
        engine->advanceSegmentSerial();
        const BlockResult out = map->calculatedSamples(graph, blockSize);
        benchmark::DoNotOptimize(out.channel(0)[blockSize - 1]);
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_LinExpAudio);

// The same formula written by hand, bound terms formed once per block as the
// generator forms them.
void BM_LinExpLibmLoop(benchmark::State& state) {
    std::vector<double> in(blockSize);
    std::vector<double> out(blockSize);
    for (int i = 0; i < blockSize; ++i) in[static_cast<std::size_t>(i)] = sweep(i);
    for (auto _ : state) {
        const double lo = bench::opaque(inLo), hi = bench::opaque(inHi);
        const double oLo = bench::opaque(outLo), oHi = bench::opaque(outHi);
        const double span = hi - lo;
        const double logRatio = std::log(oHi / oLo);
        for (int i = 0; i < blockSize; ++i)
            out[static_cast<std::size_t>(i)] = std::exp((in[static_cast<std::size_t>(i)] - lo) / span * logRatio) * oLo;
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_LinExpLibmLoop);

}  // namespace

int main(int argc, char** argv) {
    return brellin::bench::runWithSummary(argc, argv, [](const brellin::bench::MedianReporter& r) {
        r.printRatio("LinExp.Audio / libm loop", "BM_LinExpAudio", "BM_LinExpLibmLoop", "at most 1.2");
    });
}
