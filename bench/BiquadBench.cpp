// What a cookbook low-pass costs over the bare Direct Form I loop it runs:
// on the constant path (the design cached), and on the modulated path with
// its frequency from a live parameter node moved every block (two designs per
// block and the coefficients stepped sample by sample). 48 kHz, 512-sample
// blocks of noise, warm state; every side filters the same block.
//
// Closing note: the constant path should take at most 1.5x the time of the
// five-multiply loop, and the modulated path at most 3x.
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "BrellinSynth/Generators/Filters/RBJBiquads.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "bench/BenchSupport.h"
#include "bench/DirectFormI.h"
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
constexpr double sampleRate = bench::applicationSampleRate;

void BM_RBJLowPassConstant(benchmark::State& state) {
    auto engine = SynthesisEngine::make(bench::applicationConfig());
    const SynthGraph graph(engine.get(), 0, blockSize);
    auto lp = std::make_shared<RBJLowPass::Audio>(
        RBJLowPass::Parameters{.input = std::make_shared<FixedBlock>(noiseBlock()), .freq = 1200.0, .q = 0.707});
    for (auto _ : state) {
        engine->advanceSegmentSerial();
        const BlockResult out = lp->calculatedSamples(graph, blockSize);
        benchmark::DoNotOptimize(out.channel(0)[blockSize - 1]);
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_RBJLowPassConstant);

void BM_RBJLowPassModulated(benchmark::State& state) {
    auto engine = SynthesisEngine::make(bench::applicationConfig());
    const SynthGraph graph(engine.get(), 0, blockSize);
    auto knob = std::make_shared<UIParamNode>(1200.0);
    auto lp = std::make_shared<RBJLowPass::Audio>(
        RBJLowPass::Parameters{.input = std::make_shared<FixedBlock>(noiseBlock()), .freq = knob, .q = 0.707});
    double target = 1200.0;
    for (auto _ : state) {
        target = target > 1500.0 ? 1100.0 : 1900.0;
        knob->update(target);
        engine->advanceSegmentSerial();
        const BlockResult out = lp->calculatedSamples(graph, blockSize);
        benchmark::DoNotOptimize(out.channel(0)[blockSize - 1]);
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_RBJLowPassModulated);

/// The reference: the five-multiply recurrence written out, one fixed set.
void BM_DirectFormILoop(benchmark::State& state) {
    const std::vector<double> in = noiseBlock();
    std::vector<double> out(blockSize);
    bench::DirectFormI filter{.k = RBJLowPass::design(1200.0, 0.707, sampleRate)};
    // The block length is only known at run time, as in the render.
    volatile int runtimeCount = blockSize;
    for (auto _ : state) {
        filter.run(in.data(), out.data(), runtimeCount);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_DirectFormILoop);

}  // namespace

int main(int argc, char** argv) {
    return brellin::bench::runWithSummary(argc, argv, [](const brellin::bench::MedianReporter& r) {
        r.printRatio("RBJLowPass constant / Direct Form I loop", "BM_RBJLowPassConstant", "BM_DirectFormILoop",
                     "at most 1.5");
        r.printRatio("RBJLowPass modulated by a knob / Direct Form I loop", "BM_RBJLowPassModulated",
                     "BM_DirectFormILoop", "at most 3");
    });
}
