#pragma once
// What the pedal benchmarks share that time a kind as a node on the engine
// against its arithmetic written out by hand, per 512-frame block at 48 kHz,
// warm, on the board's test loop played into the engine's input:
//
// - BM_Node<Loop>: the engine's processBlock with the kind, made by the
//   registry from Loop::type at its defaults, reading the input bus and
//   writing output bus 0: the input copy, the block clear, the wet graph and
//   the stage every pedal shares.
// - BM_Fused<Loop>: the kind's loop inside the stage loop (PedalStageLoop.h),
//   with the same input copy and output clear.
//
// A loop names its kind (`static constexpr const char* type`) and offers
// `begin()` or `begin(const float* block)` (the knobs read as the graph reads
// them once a block, and whatever the block needs before its first sample),
// `wet(dry)` or `wet(i, dry)` for one sample, and optionally `end()`.
// Before timing, the node's first blocks must agree with the loop's within
// float rounding of the bus, so the two do the same work.
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "bench/BenchSupport.h"
#include "bench/PedalStageLoop.h"
#include "bench/PluckedString.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <span>
#include <vector>

namespace brellin::bench::pedalnode {

inline constexpr int inputBus = 2;  // after the two outputs
inline constexpr int outputBus = 0;
/// Silent blocks before anything is compared: the add lands and every node settles.
inline constexpr int settleBlocks = 8;
inline constexpr int checkedBlocks = 24;
inline constexpr double blockNanoseconds = 1e9 * applicationBlockSize / applicationSampleRate;

/// The test loop as the driver hands it to the engine.
inline const std::vector<float>& inputSignal() {
    static const std::vector<float> samples(testLoop().samples().begin(), testLoop().samples().end());
    return samples;
}

inline const float* inputBlock(int b) {
    return inputSignal().data() + static_cast<std::size_t>(b % testLoopBlocks) * applicationBlockSize;
}

inline void processBlock(SynthesisEngine& engine, const float* samples) {
    const std::span<const float> channel(samples, applicationBlockSize);
    engine.processBlock(std::span<const std::span<const float>>(&channel, 1));
}

/// A kind's loop inside the shared stage, with the buses a block touches.
template <class Loop>
struct FusedPedal {
    Loop loop;
    StageState stage;
    std::vector<float> inBus = std::vector<float>(applicationBlockSize);
    std::vector<float> outBus = std::vector<float>(applicationBlockSize);

    void render(const float* input) {
        std::copy(input, input + applicationBlockSize, inBus.begin());
        std::fill(outBus.begin(), outBus.end(), 0.0f);
        if constexpr (requires(const float* block) { loop.begin(block); })
            loop.begin(inBus.data());
        else
            loop.begin();
        fusedStage(inBus.data(), outBus.data(), stage, [this](int i, double dry) {
            if constexpr (requires { loop.wet(i, dry); })
                return loop.wet(i, dry);
            else
                return loop.wet(dry);
        });
        if constexpr (requires { loop.end(); }) loop.end();
    }
};

template <class Loop>
void BM_Node(benchmark::State& state) {
    auto engine = startedApplicationEngine();
    auto pedal = fuzzmoor::PedalRegistry::makePedal(Loop::type);
    pedal->setInputBus(inputBus);
    pedal->setOutputBus(outputBus);
    engine->add(pedal);
    const std::vector<float> silence(applicationBlockSize, 0.0f);
    auto reference = std::make_unique<FusedPedal<Loop>>();
    // The pedal renders from the block after the one its add lands in; the
    // loop takes as many silent blocks, so their smoothers stand alike.
    for (int b = 0; b < settleBlocks; ++b) {
        processBlock(*engine, silence.data());
        if (b > 0) reference->render(silence.data());
    }
    for (int b = 0; b < checkedBlocks; ++b) {
        processBlock(*engine, inputBlock(b));
        reference->render(inputBlock(b));
        const float* bus = engine->audioBus(outputBus);
        for (int i = 0; i < applicationBlockSize; ++i)
            if (!(std::abs(bus[i] - reference->outBus[i]) <= 1e-6f)) {
                state.SkipWithError("the pedal node does not sound as its fused loop");
                engine->stop();
                return;
            }
    }
    int block = checkedBlocks;
    for (auto _ : state) {
        processBlock(*engine, inputBlock(block));
        block = (block + 1) % testLoopBlocks;
        benchmark::DoNotOptimize(engine->audioBus(outputBus)[applicationBlockSize - 1]);
    }
    state.SetItemsProcessed(state.iterations() * applicationBlockSize);
    engine->stop();
}

template <class Loop>
void BM_Fused(benchmark::State& state) {
    auto reference = std::make_unique<FusedPedal<Loop>>();
    int block = 0;
    for (int b = 0; b < checkedBlocks; ++b) reference->render(inputBlock(block++));
    for (auto _ : state) {
        reference->render(inputBlock(block));
        block = (block + 1) % testLoopBlocks;
        benchmark::DoNotOptimize(reference->outBus[applicationBlockSize - 1]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * applicationBlockSize);
}

}  // namespace brellin::bench::pedalnode
