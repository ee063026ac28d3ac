// What an envelope segment costs per sample: a prepared parametric curve over
// one block of fractions, against the bare std::exp loop at its heart.
#include "BrellinSynth/Envelopes/EnvelopeCurve.h"
#include "BrellinSynth/Envelopes/EnvelopeSegmentCurve.h"
#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

using namespace brellin;

namespace {

constexpr int blockSize = bench::applicationBlockSize;
constexpr double curvature = -4.0;

std::vector<double> blockOfFractions() {
    std::vector<double> fractions(blockSize);
    for (int i = 0; i < blockSize; ++i) fractions[i] = static_cast<double>(i) / static_cast<double>(blockSize - 1);
    return fractions;
}

void BM_ParametricSegmentCurve(benchmark::State& state) {
    const std::vector<double> fractions = blockOfFractions();
    std::vector<double> out(blockSize);
    // Prepared once per segment, as an envelope generator does; the
    // constructor lives in another file, so nothing here folds the curve away.
    const EnvelopeSegmentCurve curve(EnvelopeCurve::custom(curvature));
    const double start = 0.1;
    const double delta = 0.8;
    for (auto _ : state) {
        for (int i = 0; i < blockSize; ++i) out[i] = curve.value(start, delta, fractions[i]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_ParametricSegmentCurve);

void BM_PlainExpLoop(benchmark::State& state) {
    const std::vector<double> fractions = blockOfFractions();
    std::vector<double> out(blockSize);
    const double p = bench::opaque(curvature);
    for (auto _ : state) {
        for (int i = 0; i < blockSize; ++i) out[i] = std::exp(fractions[i] * p);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_PlainExpLoop);

}  // namespace
