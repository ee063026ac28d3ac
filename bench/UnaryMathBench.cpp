// What the unary math generators cost over their arithmetic: Tanh.Audio and
// Exp.Audio pulled for one 512-frame block, each against a bare libm loop
// over the same input in the same program. The ratio of the medians is the
// figure (target: at most 1.2).
//
// The input is a generator whose block is already computed, so only the
// unary generator's own pull, compute and output are timed.
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Generators/Math/UnaryMath.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace brellin;

namespace {

constexpr int blockSize = bench::applicationBlockSize;

// A sine-ish signal spanning the ranges a drive stage feeds tanh and an
// envelope feeds exp: about -4 ... 4.
double inputSample(int i) { return 4.0 * std::sin(0.0123 * i) + 0.001 * (i % 7); }

class Computed final : public AudioGenerator {
public:
    Computed() : AudioGenerator(1) {
        for (int i = 0; i < blockSize; ++i) _result.channel(0)[i] = inputSample(i);
    }
    BlockResult calculatedSamples(const SynthGraph&, int) override { return _result.view(); }
    BlockResult computeSamples(const SynthGraph&, int) override { return _result.view(); }
};

template <class G>
void runGenerator(benchmark::State& state) {
    auto engine = SynthesisEngine::make(bench::applicationConfig());
    auto generator = std::make_shared<G>(std::make_shared<Computed>());
    const SynthGraph graph(engine.get(), 0, blockSize);
    for (auto _ : state) {
        engine->advanceSegmentSerial();  // a fresh segment: the generator computes every time
        const BlockResult result = generator->calculatedSamples(graph, blockSize);
        benchmark::DoNotOptimize(result.channel(0)[blockSize - 1]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}

template <double (*F)(double)>
void runLibmLoop(benchmark::State& state) {
    std::vector<double> in(blockSize);
    std::vector<double> out(blockSize);
    for (int i = 0; i < blockSize; ++i) in[i] = inputSample(i);
    for (auto _ : state) {
        benchmark::DoNotOptimize(in.data());
        for (int i = 0; i < blockSize; ++i) out[i] = F(in[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}

double libmTanh(double x) { return std::tanh(x); }
double libmExp(double x) { return std::exp(x); }

void BM_TanhAudio(benchmark::State& state) { runGenerator<Tanh::Audio>(state); }
void BM_TanhLibmReference(benchmark::State& state) { runLibmLoop<libmTanh>(state); }
void BM_ExpAudio(benchmark::State& state) { runGenerator<Exp::Audio>(state); }
void BM_ExpLibmReference(benchmark::State& state) { runLibmLoop<libmExp>(state); }

BENCHMARK(BM_TanhAudio);
BENCHMARK(BM_TanhLibmReference);
BENCHMARK(BM_ExpAudio);
BENCHMARK(BM_ExpLibmReference);

}  // namespace
