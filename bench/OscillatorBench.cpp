// What the sine oscillator costs over the table read it stands for:
// OscSin.Audio (linear, shared 32768-frame table) over one 512-frame block,
// with a constant frequency and with a frequency per sample from a generator,
// against a bare two-tap table-read loop of each kind in the same program.
// The closing note prints the two ratios (aim: at most 1.5).
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Buffers/BrellinBuffer.h"
#include "BrellinSynth/Generators/Oscillators/OscSin.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "bench/BenchSupport.h"
#include "bench/MedianReporter.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace brellin;

namespace {

constexpr int blockSize = bench::applicationBlockSize;
constexpr double sampleRate = 48000.0;
constexpr double lfoRate = 5.3;

// A vibrato-like sweep of frequencies, the same every block.
double sweptFrequency(int i) { return 200.0 + 0.5 * i; }

// Hands back one block filled when built: the frequency costs nothing to
// compute, so the timing is the oscillator's.
class FixedBlock final : public AudioGenerator {
public:
    FixedBlock() : AudioGenerator(1) {
        for (int i = 0; i < blockSize; ++i) _result.channel(0)[i] = sweptFrequency(i);
    }
    BlockResult computeSamples(const SynthGraph&, int count) override {
        checkCount(count);
        return _result.view();
    }
};

void runOscillator(benchmark::State& state, ValidGeneratorInput freq) {
    auto engine = SynthesisEngine::make(bench::applicationConfig());
    const SynthGraph graph(engine.get(), 0, blockSize);
    auto osc = std::make_shared<OscSin::Audio>(
        OscSin::Parameters{.freq = std::move(freq), .interpolation = TableInterpolation::linear});
    for (auto _ : state) {
        engine->advanceSegmentSerial();
        const BlockResult out = osc->calculatedSamples(graph, blockSize);
        benchmark::DoNotOptimize(out.channel(0)[blockSize - 1]);
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}

void BM_OscSinConstant(benchmark::State& state) { runOscillator(state, lfoRate); }
BENCHMARK(BM_OscSinConstant);

void BM_OscSinGenerator(benchmark::State& state) { runOscillator(state, std::make_shared<FixedBlock>()); }
BENCHMARK(BM_OscSinGenerator);

// The read written by hand: two taps, the mask, one wrap per sample.
template <bool PerSample>
void runTwoTapLoop(benchmark::State& state) {
    const BrellinBuffer& table = *OscSin::sharedSineTable();
    const double* frames = table.data();
    const std::int64_t mask = table.count() - 1;
    const double n = static_cast<double>(table.count());
    std::vector<double> freq(blockSize);
    for (int i = 0; i < blockSize; ++i) freq[static_cast<std::size_t>(i)] = sweptFrequency(i);
    std::vector<double> out(blockSize);
    double p = 0.0;
    for (auto _ : state) {
        const double f = bench::opaque(lfoRate);
        const double constantIncrement = f * n / sampleRate;
        for (int j = 0; j < blockSize; ++j) {
            const auto i = static_cast<std::int64_t>(p);
            const double t = p - static_cast<double>(i);
            const double a = frames[i & mask];
            out[static_cast<std::size_t>(j)] = a + (frames[(i + 1) & mask] - a) * t;
            p += PerSample ? freq[static_cast<std::size_t>(j)] * n / sampleRate : constantIncrement;
            if (p >= n) p -= n;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}

void BM_TwoTapLoopConstant(benchmark::State& state) { runTwoTapLoop<false>(state); }
BENCHMARK(BM_TwoTapLoopConstant);

void BM_TwoTapLoopPerSample(benchmark::State& state) { runTwoTapLoop<true>(state); }
BENCHMARK(BM_TwoTapLoopPerSample);

}  // namespace

int main(int argc, char** argv) {
    return brellin::bench::runWithSummary(argc, argv, [](const brellin::bench::MedianReporter& r) {
        r.printRatio("OscSin.Audio (constant) / two-tap loop", "BM_OscSinConstant", "BM_TwoTapLoopConstant", "at most 1.5");
        r.printRatio("OscSin.Audio (generator) / two-tap loop", "BM_OscSinGenerator", "BM_TwoTapLoopPerSample",
                     "at most 1.5");
    });
}
