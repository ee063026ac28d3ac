// What a whole pedal board costs per 512-frame block at 48 kHz, warm: a feed
// from input channel 0 into the head bus, three identity pedals, a parallel
// section with an identity pedal in each lane, three identity pedals more, and
// the board's output stage on outputs 0 and 1. Eight pedals, a splitter, a
// merger and the stage, in engine order, rendered by processBlock.
//
// - Board: the whole board's block; the summary gives its share of the
//   10.67 ms period.
// - PartFeed, PartPedal, PartSplitter, PartMerger, PartOutputMaster: each
//   node's graph alone, pulled root by root as the engine's tree pulls it,
//   after clearing the buses it writes as the engine clears them, without the
//   tree and without the block's bookkeeping.
// - EmptyEngine: processBlock on an engine without nodes, the block's fixed
//   cost (the input copy, the event intake, the load figures).
// The summary gives the board over the sum of its parts (the pedal eight
// times): what the node tree and the block's bookkeeping add.
//
// Before timing, every output is checked: the board gives 0.8 x 2 x the input
// (both lanes summed), and each part what its node passes on.
#include "BrellinFuzzmoor/Board/BoardOutputMaster.h"
#include "BrellinFuzzmoor/Board/BranchChain.h"
#include "BrellinFuzzmoor/Board/HardwareInputPassThrough.h"
#include "BrellinFuzzmoor/Board/Merger.h"
#include "BrellinFuzzmoor/Board/ParallelSection.h"
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Board/Splitter.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Graph/SynthGraph.h"
#include "bench/BenchSupport.h"
#include "bench/BlockInputs.h"
#include "bench/BoardBenchSupport.h"
#include "bench/MedianReporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace {

using namespace brellin;
using namespace brellin::bench;
using fuzzmoor::BoardOutputMaster;

constexpr int pedalCount = 8;
constexpr double masterGain = 0.8;

/// Passes its input as the wet signal: only the shared mix (at 1), bypass and
/// level act, as in the test kinds' identity pedal.
std::shared_ptr<fuzzmoor::Pedal> identityPedal() {
    return std::make_shared<fuzzmoor::Pedal>(
        fuzzmoor::Pedal::Parameters{.name = "Identity", .inputBus = 0, .outputBus = 0, .initialMix = 1.0});
}

/// The board's engine has one input channel: the buses after it are the
/// allocator's, so a second channel would overwrite the board's own buses.
BlockInputs guitarInput() { return BlockInputs({sineBlock(196.0, 0.4)}); }

/// The parts alone read a second bus (the merger's other lane, the output
/// stage's tail), which nothing allocates there.
BlockInputs partInputs() { return BlockInputs({sineBlock(196.0, 0.4), noiseFloatBlock(1, 0.3)}); }

/// Whether `bus` holds `gain` x the sum of `inputs`, within 1e-5.
bool holds(const float* bus, const std::vector<const float*>& inputs, double gain) {
    std::vector<float> expected(applicationBlockSize, 0.0f);
    for (int i = 0; i < applicationBlockSize; ++i) {
        double sum = 0.0;
        for (const float* in : inputs) sum += in[i];
        expected[i] = static_cast<float>(gain * sum);
    }
    return blocksAgree(bus, expected.data(), 1e-5);
}

// ---- The board ---------------------------------------------------------------

/// The board on a started application engine, with its feed and output stage.
class BoardOnEngine {
public:
    BoardOnEngine()
        : _engine(startedApplicationEngine()), _board(std::make_shared<fuzzmoor::PedalBoard>(_engine, nullptr)) {
        _feed = std::make_shared<fuzzmoor::HardwareInputPassThrough>(fuzzmoor::MutablePassThrough::Parameters{
            .inputBusIndex = BlockInputs::busOf(0), .outputBusIndex = static_cast<int>(_board->headBus().index)});
        _engine->add(_feed, NodePosition::tail(_engine->mainGroup()));
        _board->setHeadInputNode(_feed);
        for (int k = 0; k < 3; ++k) _board->add(identityPedal());
        const auto section = _board->split();
        section->branchA->add(identityPedal());
        section->branchB->add(identityPedal());
        _board->merge(*section);
        for (int k = 0; k < 3; ++k) _board->add(identityPedal());
        _master = std::make_shared<BoardOutputMaster>(
            BoardOutputMaster::Buses{.boardOutputBus = static_cast<int>(_board->outputBus().index),
                                     .boardOutputBusRight = std::nullopt,
                                     .dryInputBus = static_cast<int>(_board->headBus().index),
                                     .outputLeftBus = 0,
                                     .outputRightBus = 1});
        _engine->add(_master, NodePosition::after(_board->tailNode()));
        _board->setOutputMaster(_master);
    }
    ~BoardOnEngine() {
        _board->teardown();
        _engine->remove(_master);
        _engine->remove(_feed);
        _engine->stop();
    }
    BoardOnEngine(const BoardOnEngine&) = delete;
    BoardOnEngine& operator=(const BoardOnEngine&) = delete;

    SynthesisEngine& engine() { return *_engine; }

private:
    std::shared_ptr<SynthesisEngine> _engine;
    std::shared_ptr<fuzzmoor::PedalBoard> _board;
    std::shared_ptr<fuzzmoor::HardwareInputPassThrough> _feed;
    std::shared_ptr<BoardOutputMaster> _master;
};

void BM_Board(benchmark::State& state) {
    const BlockInputs inputs = guitarInput();
    BoardOnEngine rig;
    SynthesisEngine& engine = rig.engine();
    for (int block = 0; block < boardWarmBlocks; ++block) engine.processBlock(inputs.spans());
    for (const int side : {0, 1})
        if (!holds(std::as_const(engine).audioBus(side), {inputs.channel(0)}, masterGain * 2.0)) {
            state.SkipWithError("the board does not give 0.8 x 2 x its input");
            return;
        }
    timeBlocks(state, [&] { engine.processBlock(inputs.spans()); }, engine.audioBus(0));
}
BENCHMARK(BM_Board);

void BM_EmptyEngine(benchmark::State& state) {
    const BlockInputs inputs = guitarInput();
    auto engine = startedApplicationEngine();
    timeBlocks(state, [&] { engine->processBlock(inputs.spans()); }, engine->audioBus(0));
    engine->stop();
}
BENCHMARK(BM_EmptyEngine);

// ---- The parts alone ---------------------------------------------------------

/// One node's graph on a started engine's buses, pulled root by root with no
/// node tree around it. The input channels sit in their buses once; the
/// buses the node writes are cleared before each block.
class PulledPart {
public:
    PulledPart(const std::shared_ptr<SynthesizerBase>& node, const BlockInputs& inputs, std::vector<int> outputs)
        : _engine(startedApplicationEngine()), _node(node), _outputs(std::move(outputs)) {
        for (std::size_t k = 0; k < inputs.channelCount(); ++k)
            std::memcpy(_engine->audioBus(BlockInputs::busOf(static_cast<int>(k))), inputs.channel(k),
                        sizeof(float) * applicationBlockSize);
        _node->rebuildGraph();
    }
    ~PulledPart() { _engine->stop(); }
    PulledPart(const PulledPart&) = delete;
    PulledPart& operator=(const PulledPart&) = delete;

    void render() {
        _engine->advanceSegmentSerial();
        for (const int bus : _outputs) std::memset(_engine->audioBus(bus), 0, sizeof(float) * applicationBlockSize);
        const SynthGraph graph(_engine.get(), 0, applicationBlockSize);
        for (const auto& root : _node->outputGenerators()) (void)root->calculatedSamples(graph, applicationBlockSize);
    }
    const float* bus(int index) const { return std::as_const(*_engine).audioBus(index); }

private:
    std::shared_ptr<SynthesisEngine> _engine;
    std::shared_ptr<SynthesizerBase> _node;
    std::vector<int> _outputs;
};

/// Times `node` alone once its warm outputs hold `gain` x the sum of the
/// input channels `summed`.
void timePart(benchmark::State& state, const std::shared_ptr<SynthesizerBase>& node, std::vector<int> outputs,
              std::vector<int> summed, double gain) {
    const BlockInputs inputs = partInputs();
    PulledPart part(node, inputs, outputs);
    for (int block = 0; block < boardWarmBlocks; ++block) part.render();
    std::vector<const float*> expected;
    for (const int k : summed) expected.push_back(inputs.channel(static_cast<std::size_t>(k)));
    for (const int bus : outputs)
        if (!holds(part.bus(bus), expected, gain)) {
            state.SkipWithError("the part does not pass on what its node should");
            return;
        }
    timeBlocks(state, [&] { part.render(); }, part.bus(outputs.front()));
}

const int inBus = BlockInputs::busOf(0);
const int otherInBus = BlockInputs::busOf(1);

void BM_PartFeed(benchmark::State& state) {
    timePart(state,
             std::make_shared<fuzzmoor::HardwareInputPassThrough>(
                 fuzzmoor::MutablePassThrough::Parameters{.inputBusIndex = inBus, .outputBusIndex = firstScratchBus}),
             {firstScratchBus}, {0}, 1.0);
}
BENCHMARK(BM_PartFeed);

void BM_PartPedal(benchmark::State& state) {
    auto pedal = identityPedal();
    pedal->setInputBus(inBus);
    pedal->setOutputBus(firstScratchBus);
    timePart(state, pedal, {firstScratchBus}, {0}, 1.0);
}
BENCHMARK(BM_PartPedal);

void BM_PartSplitter(benchmark::State& state) {
    timePart(state, std::make_shared<fuzzmoor::Splitter>(inBus, firstScratchBus, firstScratchBus + 1),
             {firstScratchBus, firstScratchBus + 1}, {0}, 1.0);
}
BENCHMARK(BM_PartSplitter);

void BM_PartMerger(benchmark::State& state) {
    timePart(state, std::make_shared<fuzzmoor::Merger>(inBus, otherInBus, firstScratchBus), {firstScratchBus},
             {0, 1}, 1.0);
}
BENCHMARK(BM_PartMerger);

void BM_PartOutputMaster(benchmark::State& state) {
    timePart(state,
             std::make_shared<BoardOutputMaster>(BoardOutputMaster::Buses{.boardOutputBus = otherInBus,
                                                                          .boardOutputBusRight = std::nullopt,
                                                                          .dryInputBus = inBus,
                                                                          .outputLeftBus = 0,
                                                                          .outputRightBus = 1}),
             {0, 1}, {1}, masterGain);
}
BENCHMARK(BM_PartOutputMaster);

}  // namespace

int main(int argc, char** argv) {
    return brellin::bench::runWithSummary(argc, argv, [](const brellin::bench::MedianReporter& r) {
        const auto board = r.cpu("BM_Board");
        const auto feed = r.cpu("BM_PartFeed");
        const auto pedal = r.cpu("BM_PartPedal");
        const auto splitter = r.cpu("BM_PartSplitter");
        const auto merger = r.cpu("BM_PartMerger");
        const auto master = r.cpu("BM_PartOutputMaster");
        const auto empty = r.cpu("BM_EmptyEngine");
        const double period = 1e9 * brellin::bench::applicationBlockSize / brellin::bench::applicationSampleRate;
        if (board) std::printf("Board block: %.0f ns, %.3f%% of the %.2f ms period\n", *board, 100.0 * *board / period,
                               period * 1e-6);
        if (!board || !feed || !pedal || !splitter || !merger || !master) return;
        const double parts = *feed + pedalCount * *pedal + *splitter + *merger + *master;
        std::printf("Sum of the parts alone (feed + %d pedals + splitter + merger + output stage): %.0f ns\n",
                    pedalCount, parts);
        std::printf("Board / sum of its parts: %.3f (node tree and block bookkeeping: %.0f ns", *board / parts,
                    *board - parts);
        if (empty) std::printf(", of which an empty engine's block: %.0f ns", *empty);
        std::printf(")\n");
    });
}
