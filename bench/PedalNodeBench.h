#pragma once
// A pedal kind as a node on the engine against a hand-written loop of the
// same arithmetic with the stage every pedal shares, per 512-frame block at
// 48 kHz, warm, at the kind's defaults, on the board's test loop played into
// the engine's input (PluckedString.h): the two benchmark bodies and the
// closing note each pedal family's program uses.
//
// A reference is a type with `type` (the kind's registry name), `sides` (1, or
// 2 for a widener), a default constructor, render(input) for one block and
// out(side), what that block added into the side's output bus (a bus the
// reference clears first, as the engine does).
//
//   BENCHMARK(runNode<FusedPedal<FuzzLoop>>)->Name("BM_FuzzNode");
//   BENCHMARK(runFused<FusedPedal<FuzzLoop>>)->Name("BM_FuzzFused");
//
// Before timing, both sides play the same silent blocks (the add lands and
// every node settles) and then the first blocks of the loop, which must agree
// sample for sample within float rounding, so the two do the same work.
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "bench/BenchSupport.h"
#include "bench/MedianReporter.h"
#include "bench/PluckedString.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace brellin::bench::pedal_node {

inline constexpr int blockSize = applicationBlockSize;
inline constexpr int inputBus = 2;  // after the two outputs
inline constexpr int settleBlocks = 8;
inline constexpr int checkedBlocks = 24;
inline constexpr double blockNanoseconds = 1e9 * applicationBlockSize / applicationSampleRate;

/// The test loop as the driver hands it to the engine.
inline const std::vector<float>& inputSignal() {
    static const std::vector<float> samples(testLoop().samples().begin(), testLoop().samples().end());
    return samples;
}

inline const float* inputBlock(int b) {
    return inputSignal().data() + static_cast<std::size_t>(b % testLoopBlocks) * blockSize;
}

inline void processBlock(SynthesisEngine& engine, const float* samples) {
    const std::span<const float> channel(samples, blockSize);
    engine.processBlock(std::span<const std::span<const float>>(&channel, 1));
}

template <class Reference>
void runNode(benchmark::State& state) {
    auto engine = startedApplicationEngine();
    auto pedal = fuzzmoor::PedalRegistry::makePedal(Reference::type);
    pedal->setInputBus(inputBus);
    pedal->setOutputBus(0);
    if constexpr (Reference::sides == 2) pedal->setOutputBusRight(1);
    engine->add(pedal);
    auto reference = std::make_unique<Reference>();
    const std::vector<float> silence(blockSize, 0.0f);
    for (int b = 0; b < settleBlocks; ++b) {
        processBlock(*engine, silence.data());
        reference->render(silence.data());
    }
    for (int b = 0; b < checkedBlocks; ++b) {
        processBlock(*engine, inputBlock(b));
        reference->render(inputBlock(b));
        for (int side = 0; side < Reference::sides; ++side) {
            const float* bus = engine->audioBus(side);
            const std::vector<float>& fused = reference->out(side);
            for (int i = 0; i < blockSize; ++i)
                if (std::abs(bus[i] - fused[static_cast<std::size_t>(i)]) > 1e-6f) {
                    state.SkipWithError("the pedal node does not sound as its fused loop");
                    engine->stop();
                    return;
                }
        }
    }
    int block = checkedBlocks;
    for (auto _ : state) {
        processBlock(*engine, inputBlock(block));
        block = (block + 1) % testLoopBlocks;
        benchmark::DoNotOptimize(engine->audioBus(0)[blockSize - 1]);
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
    engine->stop();
}

template <class Reference>
void runFused(benchmark::State& state) {
    auto reference = std::make_unique<Reference>();
    int block = 0;
    for (int b = 0; b < settleBlocks + checkedBlocks; ++b) reference->render(inputBlock(block++));
    for (auto _ : state) {
        reference->render(inputBlock(block));
        block = (block + 1) % testLoopBlocks;
        benchmark::DoNotOptimize(reference->out(0)[blockSize - 1]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}

/// A kind and the names of its two benchmarks.
struct Kind {
    const char* type;
    std::string node;
    std::string fused;
};

/// Each kind's ratio (aim: at most 1.5) and its share of the block's budget.
inline void printKinds(const MedianReporter& r, const std::vector<Kind>& kinds) {
    for (const Kind& kind : kinds) {
        const std::string label = std::string(kind.type) + " node / fused loop";
        r.printRatio(label.c_str(), kind.node, kind.fused, "at most 1.5");
        if (const auto ns = r.cpu(kind.node))
            std::printf("%s: %.0f ns a block, %.2f%% of the %.2f ms budget\n", kind.type, *ns,
                        100.0 * *ns / blockNanoseconds, blockNanoseconds * 1e-6);
    }
}

}  // namespace brellin::bench::pedal_node
