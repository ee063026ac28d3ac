#pragma once
// A pedal kind as a node on the engine against a fused loop of its
// arithmetic, per 512-frame block at 48 kHz, warm, at its defaults, on the
// board's test loop played into the engine's input (PluckedString.h):
//
// - BM_Node<Loop>: processBlock with the pedal added, reading the input bus
//   and writing output bus 0 (and 1, a widener's right side): the input copy,
//   the block clear, the pedal's wet graph and the stage every pedal shares.
// - BM_Fused<Loop>: the kind's arithmetic written out as one loop inside the
//   shared stage (PedalStageLoop.h), plus the input copy and the output clear
//   the block does.
//
// A Loop names the kind (`type`, its registry name; a kind the registry does
// not list makes its pedal in `static make()`), may set the pedal's controls
// before it joins the engine (`static void configure(Pedal&)`; the kind's
// defaults otherwise), reads the knobs as the graph reads them once a block
// (`begin()`, or `begin(block)` where the block needs a look at its input
// before its first sample), runs one sample (`wet(dry)`, `wet(i, dry)` where
// it needs the sample's place in the block, or a widener's
// `wet(dry, left, right)`), or the whole block where its arithmetic runs
// fastest in stretches (`wetBlock(dry, wet)`, 512 samples each: a delay line
// walked in runs, as its generator walks it), and may close the block
// (`end`); the stage starts at the kind's own mix. Before timing, the node's
// first blocks must agree with the loop's sample for sample (within float
// rounding), so the two do the same work: 24 blocks, or the loop's own
// `checkedBlocks` where its kind sounds late (a delay's echoes).
//
//   BENCHMARK(bench::BM_Node<FuzzLoop>)->Name("BM_FuzzNode");
//   BENCHMARK(bench::BM_Fused<FuzzLoop>)->Name("BM_FuzzFused");
//   ... in the summary: bench::printNodeRatio(r, "Fuzz", "Fuzz");
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "bench/BenchSupport.h"
#include "bench/MedianReporter.h"
#include "bench/PedalStageLoop.h"
#include "bench/PluckedString.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace brellin::bench {

namespace pedalnode {

inline constexpr int inputBus = 2;  // after the two outputs
inline constexpr int outputBus = 0;
// Silent blocks before anything is compared: the add lands and every node settles.
inline constexpr int settleBlocks = 8;
inline constexpr int checkedBlocks = 24;
inline constexpr double blockNanoseconds = 1e9 * applicationBlockSize / applicationSampleRate;

/// The blocks compared before timing.
template <class Loop>
inline constexpr int checkedBlocksOf() {
    if constexpr (requires { Loop::checkedBlocks; })
        return Loop::checkedBlocks;
    else
        return checkedBlocks;
}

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

/// A widener's loop gives both sides of a sample: `wet(dry, left, right)`.
template <class Loop>
inline constexpr bool widens = requires(Loop& loop, double x, double& l, double& r) { loop.wet(x, l, r); };

/// The loop's pedal: the registry's, or Loop::make() for a kind the registry
/// does not list.
template <class Loop>
std::shared_ptr<fuzzmoor::Pedal> makeNodePedal() {
    if constexpr (requires { Loop::make(); })
        return Loop::make();
    else
        return fuzzmoor::PedalRegistry::makePedal(Loop::type);
}

/// A loop that gives a block's wet samples at once: `wetBlock(dry, wet)`.
template <class Loop>
inline constexpr bool blockwise = requires(Loop& loop, const float* dry, double* wet) { loop.wetBlock(dry, wet); };

/// The mix a kind's stage starts at.
template <class Loop>
double initialMix() {
    return makeNodePedal<Loop>()->mix();
}

/// A kind's loop inside the shared stage, with the buses a block touches: one
/// side, or a widener's two, each through a stage of its own against the one
/// dry input.
template <class Loop>
struct FusedPedal {
    Loop loop;
    StageState stage{.mix = initialMix<Loop>()};
    StageState stageRight{.mix = initialMix<Loop>()};
    std::vector<float> inBus = std::vector<float>(applicationBlockSize);
    std::vector<float> outBus = std::vector<float>(applicationBlockSize);
    std::vector<float> outBusRight = std::vector<float>(widens<Loop> ? applicationBlockSize : 0);
    std::vector<double> wetLeft = std::vector<double>(widens<Loop> || blockwise<Loop> ? applicationBlockSize : 0);
    std::vector<double> wetRight = std::vector<double>(widens<Loop> ? applicationBlockSize : 0);

    void render(const float* input) {
        std::copy(input, input + applicationBlockSize, inBus.begin());
        std::fill(outBus.begin(), outBus.end(), 0.0f);
        if constexpr (requires(const float* block) { loop.begin(block); })
            loop.begin(inBus.data());
        else
            loop.begin();
        if constexpr (widens<Loop>) {
            std::fill(outBusRight.begin(), outBusRight.end(), 0.0f);
            for (std::size_t i = 0; i < inBus.size(); ++i) loop.wet(inBus[i], wetLeft[i], wetRight[i]);
            fusedStage(inBus.data(), outBus.data(), stage,
                       [this](int i, double) { return wetLeft[static_cast<std::size_t>(i)]; });
            fusedStage(inBus.data(), outBusRight.data(), stageRight,
                       [this](int i, double) { return wetRight[static_cast<std::size_t>(i)]; });
        } else if constexpr (blockwise<Loop>) {
            loop.wetBlock(inBus.data(), wetLeft.data());
            fusedStage(inBus.data(), outBus.data(), stage,
                       [this](int i, double) { return wetLeft[static_cast<std::size_t>(i)]; });
        } else {
            fusedStage(inBus.data(), outBus.data(), stage, [this](int i, double dry) {
                if constexpr (requires { loop.wet(i, dry); })
                    return loop.wet(i, dry);
                else
                    return loop.wet(dry);
            });
        }
        if constexpr (requires { loop.end(); }) loop.end();
    }
    /// What the block added into side 0 (left) or 1 (right).
    const std::vector<float>& out(int side) const { return side == 0 ? outBus : outBusRight; }
};

}  // namespace pedalnode

template <class Loop>
void BM_Node(benchmark::State& state) {
    using namespace pedalnode;
    auto engine = startedApplicationEngine();
    auto pedal = makeNodePedal<Loop>();
    if constexpr (requires { Loop::configure(*pedal); }) Loop::configure(*pedal);
    pedal->setInputBus(inputBus);
    pedal->setOutputBus(outputBus);
    if constexpr (widens<Loop>) pedal->setOutputBusRight(outputBus + 1);
    engine->add(pedal);
    // The loop hears the settling silence too: a gain that moves in silence
    // (a compressor's makeup) starts the comparison where the node's does.
    const std::vector<float> silence(applicationBlockSize, 0.0f);
    auto reference = std::make_unique<FusedPedal<Loop>>();
    for (int b = 0; b < settleBlocks; ++b) {
        processBlock(*engine, silence.data());
        reference->render(silence.data());
    }
    for (int b = 0; b < checkedBlocksOf<Loop>(); ++b) {
        processBlock(*engine, inputBlock(b));
        reference->render(inputBlock(b));
        for (int side = 0; side < (widens<Loop> ? 2 : 1); ++side) {
            const float* bus = engine->audioBus(outputBus + side);
            const std::vector<float>& fused = reference->out(side);
            for (int i = 0; i < applicationBlockSize; ++i)
                if (std::abs(bus[i] - fused[static_cast<std::size_t>(i)]) > 1e-6f) {
                    state.SkipWithError("the pedal node does not sound as its fused loop");
                    engine->stop();
                    return;
                }
        }
    }
    int block = checkedBlocksOf<Loop>() % testLoopBlocks;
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
    using namespace pedalnode;
    auto reference = std::make_unique<FusedPedal<Loop>>();
    int block = 0;
    for (int b = 0; b < checkedBlocksOf<Loop>(); ++b) reference->render(inputBlock(block++));
    block %= testLoopBlocks;
    for (auto _ : state) {
        reference->render(inputBlock(block));
        block = (block + 1) % testLoopBlocks;
        benchmark::DoNotOptimize(reference->outBus[applicationBlockSize - 1]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * applicationBlockSize);
}

/// "<type> node / fused loop: ratio (aim ...)" and the node's share of the
/// block's period, for the benchmarks named BM_<name>Node and BM_<name>Fused.
inline void printNodeRatio(const MedianReporter& r, const char* type, const char* name, const char* aim) {
    const std::string node = std::string("BM_") + name + "Node";
    const std::string fused = std::string("BM_") + name + "Fused";
    const std::string label = std::string(type) + " node / fused loop";
    r.printRatioWithRange(label.c_str(), node, fused, aim);
    if (const auto ns = r.cpu(node))
        std::printf("%s: %.0f ns a block, %.2f%% of the %.2f ms budget\n", type, *ns,
                    100.0 * *ns / pedalnode::blockNanoseconds, pedalnode::blockNanoseconds * 1e-6);
}

}  // namespace brellin::bench
