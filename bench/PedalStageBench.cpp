// What the stage every pedal shares costs, at 48 kHz, block 512, warm:
// the equal-power dry/wet crossfade panned by the mix node, the bypass
// slew, the bypass crossfade and the level product, around an identity wet
// graph, reading the input bus and adding into the output bus.
//
// - PedalStageGraph/1 and /2: the pedal's graph pulled root by root, mono and
//   mono on a stereo lane (two sides); items are samples per side.
// - PedalStageFused: one hand-written loop of the same arithmetic per side:
//   two equal-power crossfades with a per-sample pan (sine and cosine each
//   sample, as the crossfade takes an audio-rate pan), one slew limiter, the
//   products, plus the bus read and the bus add.
// - PedalStageFusedConstantPans: the same loop with the trigonometry hoisted
//   out, as a constant-pan shortcut would run.
// - SinCosPerSample: the per-sample sincos alone.
// - PedalNode: the identity pedal as a node in the engine's processBlock
//   (node, block clear and input copy included), against PedalNodeFused.
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Graph/SynthGraph.h"
#include "Platform/Vector.h"
#include "bench/BenchSupport.h"
#include "bench/PedalStageLoop.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <span>
#include <vector>

namespace {

using namespace brellin;

constexpr int blockSize = bench::applicationBlockSize;
constexpr int inputBus = 2;  // after the two outputs
constexpr int leftBus = 0;
constexpr int rightBus = 1;
constexpr double mixSetting = 0.3;
constexpr double levelSetting = 0.5;

std::vector<float> guitarBlock() {
    std::vector<float> samples(blockSize);
    for (int i = 0; i < blockSize; ++i)
        samples[i] = static_cast<float>(0.4 * std::sin(2.0 * std::numbers::pi * 196.0 * i / 48000.0));
    return samples;
}

using bench::clampedPan;
using bench::StageState;

/// The stage written out by hand for one side, around the identity wet graph.
void fusedStage(const float* inBus, float* outBus, StageState& s) {
    bench::fusedStage(inBus, outBus, s, [](double dry) { return dry; });
}

/// The same with the pans taken as constants for the block.
void fusedStageConstantPans(const float* inBus, float* outBus, StageState& s) {
    constexpr double halfPi = std::numbers::pi / 2.0;
    const double step = 1.0 / (bench::pedalFadeTime * bench::applicationSampleRate);
    const platform::SineCosine m = platform::sinCos((clampedPan(s.mix * 2.0 - 1.0) + 1.0) * 0.5 * halfPi);
    const platform::SineCosine b = platform::sinCos((clampedPan(s.slew * 2.0 - 1.0) + 1.0) * 0.5 * halfPi);
    double slew = s.slew;
    for (int i = 0; i < blockSize; ++i) {
        const double dry = inBus[i];
        const double mixed = m.sine * dry + m.cosine * dry;
        const double target = s.bypass;
        slew = target > slew + step ? slew + step : (target < slew - step ? slew - step : target);
        const double switched = b.sine * dry + b.cosine * mixed;
        outBus[i] += static_cast<float>(switched * s.level);
    }
    s.slew = slew;
}

std::shared_ptr<fuzzmoor::Pedal> identityPedal(bool stereoLane) {
    auto pedal = std::make_shared<fuzzmoor::Pedal>(fuzzmoor::Pedal::Parameters{
        .name = "Identity", .inputBus = inputBus, .outputBus = leftBus, .initialMix = mixSetting});
    pedal->setLevel(levelSetting);
    if (stereoLane) pedal->setOutputBusRight(rightBus);
    return pedal;
}

/// Whether the first `count` samples of two buses agree within 1e-6.
bool agree(const float* a, const float* b) {
    for (int i = 0; i < blockSize; ++i)
        if (std::abs(a[i] - b[i]) > 1e-6f) return false;
    return true;
}

void BM_PedalStageGraph(benchmark::State& state) {
    const int sides = static_cast<int>(state.range(0));
    // Started for its buses; nothing renders it but the pulls below.
    auto engine = bench::startedApplicationEngine();
    auto pedal = identityPedal(sides == 2);
    pedal->rebuildGraph();
    const auto roots = pedal->outputGenerators();
    const std::vector<float> guitar = guitarBlock();
    std::copy(guitar.begin(), guitar.end(), engine->audioBus(inputBus));
    const SynthGraph graph(engine.get(), 0, blockSize);
    auto render = [&] {
        engine->advanceSegmentSerial();
        for (int side = 0; side < sides; ++side) std::memset(engine->audioBus(side), 0, sizeof(float) * blockSize);
        for (const auto& root : roots) (void)root->calculatedSamples(graph, blockSize);
    };
    for (int i = 0; i < 8; ++i) render();
    std::vector<float> expected(blockSize, 0.0f);
    StageState reference{.mix = mixSetting, .level = levelSetting};
    fusedStage(guitar.data(), expected.data(), reference);
    for (int side = 0; side < sides; ++side)
        if (!agree(engine->audioBus(side), expected.data())) {
            state.SkipWithError("the pedal's stage does not sound as the fused loop");
            engine->stop();
            return;
        }
    for (auto _ : state) {
        render();
        benchmark::DoNotOptimize(engine->audioBus(leftBus)[blockSize - 1]);
    }
    state.SetItemsProcessed(state.iterations() * blockSize * sides);
    engine->stop();
}
BENCHMARK(BM_PedalStageGraph)->Arg(1)->Arg(2);

void BM_PedalStageFused(benchmark::State& state) {
    const std::vector<float> guitar = guitarBlock();
    std::vector<float> outBus(blockSize);
    StageState s;
    s.mix = bench::opaque(mixSetting);
    s.level = bench::opaque(levelSetting);
    for (auto _ : state) {
        std::fill(outBus.begin(), outBus.end(), 0.0f);
        fusedStage(guitar.data(), outBus.data(), s);
        benchmark::DoNotOptimize(outBus[blockSize - 1]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_PedalStageFused);

void BM_PedalStageFusedConstantPans(benchmark::State& state) {
    const std::vector<float> guitar = guitarBlock();
    std::vector<float> outBus(blockSize);
    StageState s;
    s.mix = bench::opaque(mixSetting);
    s.level = bench::opaque(levelSetting);
    for (auto _ : state) {
        std::fill(outBus.begin(), outBus.end(), 0.0f);
        fusedStageConstantPans(guitar.data(), outBus.data(), s);
        benchmark::DoNotOptimize(outBus[blockSize - 1]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_PedalStageFusedConstantPans);

void BM_SinCosPerSample(benchmark::State& state) {
    const double start = bench::opaque(0.3);
    for (auto _ : state) {
        double sum = 0.0;
        for (int i = 0; i < blockSize; ++i) {
            const platform::SineCosine sc = platform::sinCos(start + 1e-4 * i);
            sum += sc.sine + sc.cosine;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_SinCosPerSample);

void BM_PedalNode(benchmark::State& state) {
    auto engine = bench::startedApplicationEngine();
    auto pedal = identityPedal(false);
    engine->add(pedal);
    const std::vector<float> guitar = guitarBlock();
    const std::span<const float> channel(guitar);
    const std::span<const std::span<const float>> input(&channel, 1);
    for (int i = 0; i < 8; ++i) engine->processBlock(input);  // linked in, parameters settled
    std::vector<float> expected(blockSize, 0.0f);
    StageState reference{.mix = mixSetting, .level = levelSetting};
    fusedStage(guitar.data(), expected.data(), reference);
    if (!agree(engine->audioBus(leftBus), expected.data())) {
        state.SkipWithError("the pedal node does not sound as the fused loop");
        engine->stop();
        return;
    }
    for (auto _ : state) {
        engine->processBlock(input);
        benchmark::DoNotOptimize(engine->audioBus(leftBus)[blockSize - 1]);
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
    engine->stop();
}
BENCHMARK(BM_PedalNode);

void BM_PedalNodeFused(benchmark::State& state) {
    const std::vector<float> guitar = guitarBlock();
    std::vector<float> inBus(blockSize), outBus(blockSize);
    StageState s;
    s.mix = bench::opaque(mixSetting);
    s.level = bench::opaque(levelSetting);
    for (auto _ : state) {
        std::copy(guitar.begin(), guitar.end(), inBus.begin());
        std::fill(outBus.begin(), outBus.end(), 0.0f);
        fusedStage(inBus.data(), outBus.data(), s);
        benchmark::DoNotOptimize(outBus[blockSize - 1]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_PedalNodeFused);

}  // namespace
