// What the freeze and capture reverbs cost as nodes on the engine, per
// 512-frame block at 48 kHz, warm, on the board's test loop (PluckedString.h):
// FreezVerb frozen (its chain holding, its wash open) and TunedVerb captured
// (two 4096/1024 chains whose hops land in the same block, and the room).
//
// - BM_FreezVerbNode, BM_TunedVerbNode: processBlock with the pedal added,
//   10 000 blocks a run: the mean block. BM_<Kind>NodeBlocks: the same, each
//   block timed, for the worst one. Both as shares of the 10.67 ms a block
//   lasts. Aim: mean at most 3 %, worst at most 10 %.
// - BM_FreezeChainAlone and BM_FreeVerbAlone: FreezVerb's two parts pulled
//   alone as generators (its 2048/512 chain holding a frozen frame, and the
//   wash's reverb at the pedal's settings on the test loop). FreezVerb's mean
//   block is also given over their sum.
//
// Run with --benchmark_repetitions=15 --benchmark_enable_random_interleaving=true
// for the ranges; note the machine's load (uptime) with the figures.
#include "BrellinFuzzmoor/Pedals/Freeze/FreezVerbPedal.h"
#include "BrellinFuzzmoor/Pedals/Freeze/TunedVerbPedal.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinSynth/Generators/Reverb/FreeVerb.h"
#include "BrellinSynth/Generators/Spectral/SpectralChain.h"
#include "BrellinSynth/Generators/Spectral/SpectralFreeze.h"
#include "bench/BenchSupport.h"
#include "bench/GeneratorPuller.h"
#include "bench/MedianReporter.h"
#include "bench/PedalNodeBench.h"
#include "bench/PluckedString.h"
#include "bench/WorstBlock.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace brellin;

constexpr int blockSize = bench::applicationBlockSize;
constexpr int timedBlocks = 10000;
constexpr int warmBlocks = 64;

/// The pedal as a node reading the test loop on the engine's input, its
/// footswitch pressed once it is warm, then timed: the run as a whole (the
/// mean), or block by block for the worst one (apart, as the clock reads
/// weigh the mean down).
void runNode(benchmark::State& state, const char* type, bool eachBlock) {
    using namespace bench::pedalnode;
    auto engine = bench::startedApplicationEngine();
    std::shared_ptr<fuzzmoor::Pedal> pedal = fuzzmoor::PedalRegistry::makePedal(type);
    pedal->setInputBus(inputBus);
    pedal->setOutputBus(outputBus);
    if (pedal->channelKind() == fuzzmoor::PedalChannelKind::widener) pedal->setOutputBusRight(outputBus + 1);
    engine->add(pedal);
    int block = 0;
    for (; block < warmBlocks; ++block) {
        if (block == warmBlocks / 2) pedal->effectButtons()[0].press();
        processBlock(*engine, inputBlock(block));
    }
    const auto render = [&] {
        processBlock(*engine, inputBlock(block++));
        benchmark::DoNotOptimize(engine->audioBus(outputBus)[blockSize - 1]);
    };
    if (eachBlock) {
        bench::WorstBlock worst(type);
        for (auto _ : state) worst.time(render);
    } else {
        for (auto _ : state) render();
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
    engine->stop();
}

void BM_FreezVerbNode(benchmark::State& state) { runNode(state, "FreezVerb", false); }
BENCHMARK(BM_FreezVerbNode)->Iterations(timedBlocks);

void BM_TunedVerbNode(benchmark::State& state) { runNode(state, "TunedVerb", false); }
BENCHMARK(BM_TunedVerbNode)->Iterations(timedBlocks);

void BM_FreezVerbNodeBlocks(benchmark::State& state) { runNode(state, "FreezVerb", true); }
BENCHMARK(BM_FreezVerbNodeBlocks)->Iterations(timedBlocks);

void BM_TunedVerbNodeBlocks(benchmark::State& state) { runNode(state, "TunedVerb", true); }
BENCHMARK(BM_TunedVerbNodeBlocks)->Iterations(timedBlocks);

const fuzzmoor::FreezVerbPedal& freezDefaults() {
    static const fuzzmoor::FreezVerbPedal pedal(0, 0);
    return pedal;
}

void BM_FreezeChainAlone(benchmark::State& state) {
    auto freeze = std::make_shared<SpectralFreeze>(fuzzmoor::FreezVerbPedal::fftSize);
    auto chain = std::make_shared<SpectralChain::Audio>(
        SpectralChain::Parameters{.input = bench::testLoopBlocksSource(),
                                  .fftSize = fuzzmoor::FreezVerbPedal::fftSize,
                                  .hopSize = fuzzmoor::FreezVerbPedal::hopSize,
                                  .stages = {SpectralStage::mono(freeze)}});
    bench::GeneratorPuller puller(chain);
    for (int b = 0; b < warmBlocks; ++b) {
        if (b == warmBlocks / 2) freeze->requestFreeze();
        puller.next();
    }
    if (!freeze->isFrozen()) return state.SkipWithError("the chain did not freeze");
    for (auto _ : state) {
        const BlockResult out = puller.next();
        benchmark::DoNotOptimize(out.channel(0)[blockSize - 1]);
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_FreezeChainAlone);

void BM_FreeVerbAlone(benchmark::State& state) {
    const auto& d = freezDefaults();
    bench::runPulled(state,
                     std::make_shared<FreeVerb::Audio>(FreeVerb::Parameters{.source = bench::testLoopBlocksSource(),
                                                                            .roomSize = d.verb.value(),
                                                                            .damping = 1.0 - d.tone.value(),
                                                                            .mix = fuzzmoor::FreezVerbPedal::verbMix,
                                                                            .spread = fuzzmoor::FreezVerbPedal::stereoSpread,
                                                                            .sampleRate = bench::applicationSampleRate}),
                     warmBlocks);
}
BENCHMARK(BM_FreeVerbAlone);

}  // namespace

int main(int argc, char** argv) {
    return bench::runWithSummary(argc, argv, [](const bench::MedianReporter& r) {
        for (const std::string name : {"FreezVerb", "TunedVerb"}) {
            if (const auto mean = r.cpu("BM_" + name + "Node"))
                bench::printBlockShares(name + " node", *mean, bench::WorstBlock::runs(name),
                                        "mean at most 3%, worst at most 10%");
        }
        const auto node = r.cpu("BM_FreezVerbNode");
        const auto chain = r.cpu("BM_FreezeChainAlone");
        const auto verb = r.cpu("BM_FreeVerbAlone");
        if (node && chain && verb)
            std::printf("FreezVerb node / its parts alone (chain %.1f us + reverb %.1f us): %.3f\n", *chain / 1e3,
                        *verb / 1e3, *node / (*chain + *verb));
    });
}
