// What the tone stack costs over the bare third-order recursion it runs:
// with its three knobs constant (the coefficients are designed once), and
// with three live knobs moved every block (three knob pulls and a redesign per
// block). 48 kHz, 512-frame blocks of noise, warm state; every side filters
// the same block.
//
// Closing note: with constant knobs the tone stack should take at most 1.5x
// the time of a plain seven-multiply third-order loop; the moving-knob figure
// is given for reference. The reference sums in the textbook order, so four
// dependent operations lie between one output and the next; the tone stack
// adds the a1 term last, leaving two (and the flush), which is why it can come
// in under 1. With moving knobs nearly all the extra time is the three live
// parameters' own pulls, not the redesign.
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "BrellinSynth/Generators/Filters/ToneStack.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "bench/BenchSupport.h"
#include "bench/FixedBlock.h"
#include "bench/MedianReporter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

using namespace brellin;

namespace {

using bench::FixedBlock;
using bench::noiseBlock;

constexpr int blockSize = bench::applicationBlockSize;

void BM_ToneStackConstantKnobs(benchmark::State& state) {
    auto engine = SynthesisEngine::make(bench::applicationConfig());
    const SynthGraph graph(engine.get(), 0, blockSize);
    auto tone = std::make_shared<ToneStack>(ToneStack::Parameters{.input = std::make_shared<FixedBlock>(noiseBlock()),
                                                                  .bass = 0.6,
                                                                  .mid = 0.4,
                                                                  .treble = 0.7,
                                                                  .model = ToneStackModel::marshall});
    for (auto _ : state) {
        engine->advanceSegmentSerial();
        const BlockResult out = tone->calculatedSamples(graph, blockSize);
        benchmark::DoNotOptimize(out.channel(0)[blockSize - 1]);
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_ToneStackConstantKnobs);

void BM_ToneStackMovingKnobs(benchmark::State& state) {
    auto engine = SynthesisEngine::make(bench::applicationConfig());
    const SynthGraph graph(engine.get(), 0, blockSize);
    auto bass = std::make_shared<UIParamNode>(0.6);
    auto mid = std::make_shared<UIParamNode>(0.4);
    auto treble = std::make_shared<UIParamNode>(0.7);
    auto tone = std::make_shared<ToneStack>(ToneStack::Parameters{.input = std::make_shared<FixedBlock>(noiseBlock()),
                                                                  .bass = bass,
                                                                  .mid = mid,
                                                                  .treble = treble,
                                                                  .model = ToneStackModel::marshall});
    double position = 0.0;
    for (auto _ : state) {
        position = position > 0.5 ? 0.2 : 0.8;  // every block turns all three somewhere new
        bass->update(position);
        mid->update(1.0 - position);
        treble->update(0.5 * position);
        engine->advanceSegmentSerial();
        const BlockResult out = tone->calculatedSamples(graph, blockSize);
        benchmark::DoNotOptimize(out.channel(0)[blockSize - 1]);
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_ToneStackMovingKnobs);

/// The reference: y = b0 x + b1 x1 + b2 x2 + b3 x3 - a1 y1 - a2 y2 - a3 y3
/// written out, with a tone stack's coefficients so the arithmetic is alike.
void BM_ThirdOrderLoop(benchmark::State& state) {
    const std::vector<double> in = noiseBlock();
    std::vector<double> out(blockSize);
    ToneStack::Coefficients c;
    {
        auto engine = SynthesisEngine::make(bench::applicationConfig());
        ToneStack design({.input = 0.0, .bass = 0.6, .mid = 0.4, .treble = 0.7, .model = ToneStackModel::marshall});
        engine->advanceSegmentSerial();
        design.calculatedSamples(SynthGraph(engine.get(), 0, blockSize), blockSize);
        c = design.coefficients();
    }
    double x1 = 0.0, x2 = 0.0, x3 = 0.0, y1 = 0.0, y2 = 0.0, y3 = 0.0;
    for (auto _ : state) {
        for (int i = 0; i < blockSize; ++i) {
            const double x = in[i];
            const double y = c.b0 * x + c.b1 * x1 + c.b2 * x2 + c.b3 * x3 - c.a1 * y1 - c.a2 * y2 - c.a3 * y3;
            x3 = x2;
            x2 = x1;
            x1 = x;
            y3 = y2;
            y2 = y1;
            y1 = y;
            out[i] = y;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_ThirdOrderLoop);

}  // namespace

int main(int argc, char** argv) {
    return brellin::bench::runWithSummary(argc, argv, [](const brellin::bench::MedianReporter& r) {
        r.printRatio("ToneStack, constant knobs / third-order loop", "BM_ToneStackConstantKnobs", "BM_ThirdOrderLoop",
                     "at most 1.5");
        r.printRatio("ToneStack, knobs moving every block / third-order loop", "BM_ToneStackMovingKnobs",
                     "BM_ThirdOrderLoop");
    });
}
