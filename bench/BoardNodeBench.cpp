// What the board's own nodes cost per 512-frame block at 48 kHz, warm, each
// rendered alone by the engine's processBlock (BM_<case>Node) against one
// hand-written loop of the same arithmetic (BM_<case>Fused):
//
// - OutputMasterMono, OutputMasterStereo: a BoardOutputMaster on a mono and
//   on a stereo tail (the dry input and the tails arrive as input channels; it
//   adds into outputs 0 and 1). The fused loop steps the same lags once a
//   block, works out each side's board-bypass and rig-bypass equal-power
//   gains once a block (a lag holds its value over the block), and adds the
//   crossfaded sides times select x master x rig into both outputs.
// - Splitter, Merger, Collector (a StereoRouteCollector): the float buses in,
//   the lags' block steps, the products and the adds into float buses.
// - TestLoopSource: the board's test loop against the fused test loop of
//   bench/FusedTestLoop.h; TestLoopSourceFusedBranchFree is its branch-free
//   noise conversion.
// - Memcpy512 and Axpy512: the memory floor, one bus copied and one bus scaled
//   into another.
//
// Each fused loop also does the bus work that processBlock does around a
// node: it copies the input channels into their buses and clears the buses
// the node writes. Before timing, every block of the warm-up must match the
// fused loop's within 1e-6 (the test loop's bit for bit), so both sides do the
// same work. A ratio is the node's time over its fused loop's.
#include "BrellinFuzzmoor/Board/BoardOutputMaster.h"
#include "BrellinFuzzmoor/Board/Merger.h"
#include "BrellinFuzzmoor/Board/Splitter.h"
#include "BrellinFuzzmoor/Board/StereoRouteCollector.h"
#include "BrellinFuzzmoor/Board/TestLoopSource.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "bench/BenchSupport.h"
#include "bench/BlockInputs.h"
#include "bench/BoardBenchSupport.h"
#include "bench/FusedTestLoop.h"
#include "bench/MedianReporter.h"
#include "bench/OutputMasterLoop.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace brellin;
using bench::BlockInputs;
using bench::firstScratchBus;
using fuzzmoor::BoardOutputMaster;

constexpr int blockSize = bench::applicationBlockSize;

/// Inputs as a board sees them: a string's sine and two noises of their own.
BlockInputs boardInputs(int channels) {
    std::vector<std::vector<float>> blocks{bench::sineBlock(196.0, 0.4)};
    for (int k = 1; k < channels; ++k) blocks.push_back(bench::noiseFloatBlock(static_cast<unsigned>(k), 0.3));
    return BlockInputs(std::move(blocks));
}

/// A hand-written reference: one block per render, its output buses after it.
class FusedLoop {
public:
    virtual ~FusedLoop() = default;
    virtual void render() = 0;
    virtual const float* output(int k) const = 0;
};

/// A node alone on an application engine, rendered block by block.
class NodeOnEngine {
public:
    NodeOnEngine(const std::shared_ptr<Synthesizer>& node, const BlockInputs& inputs)
        : _engine(bench::startedApplicationEngine()), _inputs(inputs) {
        _engine->add(node, NodePosition::tail(_engine->mainGroup()));  // renders from the next block on
    }
    ~NodeOnEngine() { _engine->stop(); }
    NodeOnEngine(const NodeOnEngine&) = delete;
    NodeOnEngine& operator=(const NodeOnEngine&) = delete;

    void render() { _engine->processBlock(_inputs.spans()); }
    const float* bus(int index) const { return std::as_const(*_engine).audioBus(index); }

private:
    std::shared_ptr<SynthesisEngine> _engine;
    const BlockInputs& _inputs;
};

/// The buses a fused loop works on, and the part of processBlock it repeats
/// each block: the input channels copied in, the written buses cleared.
class FusedBuses {
public:
    FusedBuses(const BlockInputs& inputs, int outputs)
        : _inputs(inputs),
          _in(inputs.channelCount(), std::vector<float>(blockSize)),
          _out(static_cast<std::size_t>(outputs), std::vector<float>(blockSize)) {}

    void begin() {
        for (std::size_t k = 0; k < _in.size(); ++k)
            std::memcpy(_in[k].data(), _inputs.channel(k), sizeof(float) * blockSize);
        for (std::vector<float>& bus : _out) std::memset(bus.data(), 0, sizeof(float) * blockSize);
    }
    const float* in(int k) const { return _in[static_cast<std::size_t>(k)].data(); }
    float* out(int k) { return _out[static_cast<std::size_t>(k)].data(); }
    const float* out(int k) const { return _out[static_cast<std::size_t>(k)].data(); }

private:
    const BlockInputs& _inputs;
    std::vector<std::vector<float>> _in;
    std::vector<std::vector<float>> _out;
};

/// A fused loop on buses of its own: each render does processBlock's bus
/// work, then the loop's block.
class FusedBusLoop : public FusedLoop {
public:
    void render() final {
        _buses.begin();
        block(_buses);
    }
    const float* output(int k) const final { return _buses.out(k); }

protected:
    FusedBusLoop(const BlockInputs& inputs, int outputs) : _buses(inputs, outputs) {}
    virtual void block(FusedBuses& buses) = 0;

private:
    FusedBuses _buses;
};

using bench::BlockLag;
using bench::lagFactor;

// ---- The output stage --------------------------------------------------------

/// BoardOutputMaster written out by hand (bench/OutputMasterLoop.h). Inputs:
/// dry, left tail, right tail (stereo only); outputs 0 and 1.
class FusedOutputMaster final : public FusedBusLoop {
public:
    FusedOutputMaster(const BlockInputs& inputs, bool stereo) : FusedBusLoop(inputs, 2), _stereo(stereo) {}

private:
    void block(FusedBuses& buses) override {
        _stage.render(buses.in(0), buses.in(1), _stereo ? buses.in(2) : nullptr, buses.out(0), buses.out(1));
    }

    bool _stereo;
    bench::OutputMasterLoop _stage;
};

// ---- The routing nodes -------------------------------------------------------

/// Splitter written out by hand: input 0 into outputs A and B.
class FusedSplitter final : public FusedBusLoop {
public:
    explicit FusedSplitter(const BlockInputs& inputs) : FusedBusLoop(inputs, 2) {}

private:
    void block(FusedBuses& buses) override {
        const double gainA = _lagA.step(_enabledA, _factor);
        const double gainB = _lagB.step(_enabledB, _factor);
        const float* x = buses.in(0);
        float* a = buses.out(0);
        float* b = buses.out(1);
        for (int i = 0; i < blockSize; ++i) {
            const double sample = x[i];
            a[i] += static_cast<float>(sample * gainA);
            b[i] += static_cast<float>(sample * gainB);
        }
    }

    double _enabledA = bench::opaque(1.0);
    double _enabledB = bench::opaque(1.0);
    double _factor = lagFactor(bench::opaque(fuzzmoor::Splitter::switchLagTime));
    BlockLag _lagA, _lagB;
};

/// Merger written out by hand: inputs 0 and 1 at their levels into one output.
class FusedMerger final : public FusedBusLoop {
public:
    explicit FusedMerger(const BlockInputs& inputs) : FusedBusLoop(inputs, 1) {}

private:
    void block(FusedBuses& buses) override {
        const double levelA = _levelA;
        const double levelB = _levelB;
        const float* a = buses.in(0);
        const float* b = buses.in(1);
        float* out = buses.out(0);
        for (int i = 0; i < blockSize; ++i) out[i] += static_cast<float>(a[i] * levelA + b[i] * levelB);
    }

    double _levelA = bench::opaque(1.0);
    double _levelB = bench::opaque(1.0);
};

/// StereoRouteCollector written out by hand: inputs left, right and dry tap
/// into a left and a right output through the four smoothed route weights.
class FusedCollector final : public FusedBusLoop {
public:
    explicit FusedCollector(const BlockInputs& inputs) : FusedBusLoop(inputs, 2) {}

private:
    void block(FusedBuses& buses) override {
        const Weights w = stepWeights();
        const double leftOwn = w.stereo + w.leftSolo;
        const double rightOwn = w.stereo + w.rightSolo;
        const double leftSolo = w.leftSolo;
        const double rightSolo = w.rightSolo;
        const double bypass = w.bypass;
        const float* l = buses.in(0);
        const float* r = buses.in(1);
        const float* d = buses.in(2);
        float* left = buses.out(0);
        float* right = buses.out(1);
        for (int i = 0; i < blockSize; ++i) {
            const double x = l[i];
            const double y = r[i];
            const double dry = d[i] * bypass;
            left[i] += static_cast<float>(x * leftOwn + y * rightSolo + dry);
            right[i] += static_cast<float>(y * rightOwn + x * leftSolo + dry);
        }
    }

    struct Weights {
        double stereo, leftSolo, rightSolo, bypass;
    };
    Weights stepWeights() {
        return {_stereoLag.step(_stereo, _factor), _leftSoloLag.step(_leftSolo, _factor),
                _rightSoloLag.step(_rightSolo, _factor), _bypassLag.step(_bypass, _factor)};
    }

    double _stereo = bench::opaque(1.0);
    double _leftSolo = bench::opaque(0.0);
    double _rightSolo = bench::opaque(0.0);
    double _bypass = bench::opaque(0.0);
    double _factor = lagFactor(bench::opaque(fuzzmoor::StereoRouteCollector::routeLagTime));
    BlockLag _stereoLag, _leftSoloLag, _rightSoloLag, _bypassLag;
};

// ---- The test loop -----------------------------------------------------------

static_assert(fuzzmoor::TestLoopSource::arpeggioPitches == bench::testLoop::pitches);
static_assert(fuzzmoor::TestLoopSource::pluckRate == bench::testLoop::clickRate);
static_assert(fuzzmoor::TestLoopSource::exciterSeed == bench::testLoop::seed);
static_assert(fuzzmoor::TestLoopSource::feedback == bench::testLoop::feedback);
static_assert(fuzzmoor::TestLoopSource::damping == bench::testLoop::coefficient);
static_assert(fuzzmoor::TestLoopSource::initialAmplitude == bench::testLoop::level);

/// The fused test loop on a bus of its own.
template <bool branchFree>
class FusedTestLoopBlock final : public FusedLoop {
public:
    void render() override { _loop.render<branchFree>(_bus.data()); }
    const float* output(int) const override { return _bus.data(); }

private:
    bench::testLoop::FusedTestLoop _loop;
    std::vector<float> _bus = std::vector<float>(blockSize);
};

// ---- Timing ------------------------------------------------------------------

/// Renders the node and the fused loop side by side through the warm-up,
/// every block of `outputBuses` matching, then times the node's blocks.
void timeNode(benchmark::State& state, const std::shared_ptr<Synthesizer>& node, const BlockInputs& inputs,
              FusedLoop& fused, const std::vector<int>& outputBuses, double tolerance) {
    NodeOnEngine rendered(node, inputs);
    for (int block = 0; block < bench::boardWarmBlocks; ++block) {
        rendered.render();
        fused.render();
        for (std::size_t k = 0; k < outputBuses.size(); ++k)
            if (!bench::blocksAgree(rendered.bus(outputBuses[k]), fused.output(static_cast<int>(k)), tolerance)) {
                state.SkipWithError("the node does not sound as its fused loop");
                return;
            }
    }
    bench::timeBlocks(state, [&] { rendered.render(); }, rendered.bus(outputBuses.front()));
}

void timeFused(benchmark::State& state, FusedLoop& fused) {
    for (int block = 0; block < bench::boardWarmBlocks; ++block) fused.render();
    bench::timeBlocks(state, [&] { fused.render(); }, fused.output(0));
}

/// One node against its fused loop: registered as BM_<name>Node and
/// BM_<name>Fused, checked on `outputs` within `tolerance`.
struct NodeCase {
    std::string name;
    int inputChannels;
    std::function<std::shared_ptr<Synthesizer>()> node;
    std::function<std::unique_ptr<FusedLoop>(const BlockInputs&)> fused;
    std::vector<int> outputs;
    double tolerance;
    const char* aim;
};

// Input channels 0, 1, 2 land on these buses.
const int bus0 = BlockInputs::busOf(0);
const int bus1 = BlockInputs::busOf(1);
const int bus2 = BlockInputs::busOf(2);

NodeCase outputMasterCase(bool stereo) {
    return {stereo ? "OutputMasterStereo" : "OutputMasterMono",
            stereo ? 3 : 2,
            [stereo] {
                return std::make_shared<BoardOutputMaster>(BoardOutputMaster::Buses{
                    .boardOutputBus = bus1,
                    .boardOutputBusRight = stereo ? std::optional<int>(bus2) : std::nullopt,
                    .dryInputBus = bus0,
                    .outputLeftBus = 0,
                    .outputRightBus = 1});
            },
            [stereo](const BlockInputs& inputs) { return std::make_unique<FusedOutputMaster>(inputs, stereo); },
            {0, 1},
            1e-6,
            "at most 1.5"};
}

std::vector<NodeCase> nodeCases() {
    const int a = firstScratchBus;
    const int b = firstScratchBus + 1;
    return {
        outputMasterCase(false),
        outputMasterCase(true),
        {"Splitter", 1, [=] { return std::make_shared<fuzzmoor::Splitter>(bus0, a, b); },
         [](const BlockInputs& inputs) { return std::make_unique<FusedSplitter>(inputs); }, {a, b}, 1e-6,
         "at most 3"},
        {"Merger", 2, [=] { return std::make_shared<fuzzmoor::Merger>(bus0, bus1, a); },
         [](const BlockInputs& inputs) { return std::make_unique<FusedMerger>(inputs); }, {a}, 1e-6, "at most 3"},
        {"Collector", 3,
         [=] {
             return std::make_shared<fuzzmoor::StereoRouteCollector>(fuzzmoor::StereoRouteCollector::Buses{
                 .inputBusLeft = bus0, .inputBusRight = bus1, .dryTapBus = bus2, .outputBusLeft = a,
                 .outputBusRight = b});
         },
         [](const BlockInputs& inputs) { return std::make_unique<FusedCollector>(inputs); }, {a, b}, 1e-6,
         "at most 3"},
        // The test loop writes the same floats as its fused loop, bit for bit.
        {"TestLoopSource", 0,
         [] {
             return std::make_shared<fuzzmoor::TestLoopSource>(fuzzmoor::TestLoopSource::Parameters{
                 .targetBus = 0, .sampleRate = bench::applicationSampleRate});
         },
         [](const BlockInputs&) { return std::make_unique<FusedTestLoopBlock<false>>(); }, {0}, 0.0, "at most 2"},
    };
}

void registerNodeCases() {
    for (const NodeCase& c : nodeCases()) {
        benchmark::RegisterBenchmark(("BM_" + c.name + "Node").c_str(), [c](benchmark::State& state) {
            const BlockInputs inputs = boardInputs(c.inputChannels);
            const std::unique_ptr<FusedLoop> fused = c.fused(inputs);
            timeNode(state, c.node(), inputs, *fused, c.outputs, c.tolerance);
        });
        benchmark::RegisterBenchmark(("BM_" + c.name + "Fused").c_str(), [c](benchmark::State& state) {
            const BlockInputs inputs = boardInputs(c.inputChannels);
            const std::unique_ptr<FusedLoop> fused = c.fused(inputs);
            timeFused(state, *fused);
        });
    }
}

// ---- The memory floor --------------------------------------------------------

/// One bus copied into another.
class MemcpyFloor final : public FusedLoop {
public:
    void render() override { std::memcpy(_target.data(), _source.data(), sizeof(float) * blockSize); }
    const float* output(int) const override { return _target.data(); }

private:
    std::vector<float> _source = bench::sineBlock(196.0, 0.4);
    std::vector<float> _target = std::vector<float>(blockSize);
};

/// One bus scaled and added into another.
class AxpyFloor final : public FusedLoop {
public:
    void render() override {
        for (int i = 0; i < blockSize; ++i) _y[i] += _gain * _x[i];
    }
    const float* output(int) const override { return _y.data(); }

private:
    std::vector<float> _x = bench::sineBlock(196.0, 0.4);
    std::vector<float> _y = std::vector<float>(blockSize);
    float _gain = bench::opaque(0.5f);
};

/// Fused loops timed on their own: the test loop's branch-free form and the floor.
void registerReferences() {
    benchmark::RegisterBenchmark("BM_TestLoopSourceFusedBranchFree", [](benchmark::State& state) {
        FusedTestLoopBlock<true> fused;
        timeFused(state, fused);
    });
    benchmark::RegisterBenchmark("BM_Memcpy512", [](benchmark::State& state) {
        MemcpyFloor floor;
        timeFused(state, floor);
    });
    benchmark::RegisterBenchmark("BM_Axpy512", [](benchmark::State& state) {
        AxpyFloor floor;
        timeFused(state, floor);
    });
}

}  // namespace

int main(int argc, char** argv) {
    registerNodeCases();
    registerReferences();
    return brellin::bench::runWithSummary(argc, argv, [](const brellin::bench::MedianReporter& r) {
        for (const NodeCase& c : nodeCases())
            r.printRatio((c.name + ", node / fused loop").c_str(), "BM_" + c.name + "Node", "BM_" + c.name + "Fused",
                         c.aim);
        r.printRatio("TestLoopSource, node / fused loop with the branch-free conversion", "BM_TestLoopSourceNode",
                     "BM_TestLoopSourceFusedBranchFree", "at most 2");
        for (const char* node : {"BM_SplitterNode", "BM_MergerNode", "BM_CollectorNode"}) {
            r.printRatio((std::string(node + 3) + " / memcpy of 512 floats").c_str(), node, "BM_Memcpy512");
            r.printRatio((std::string(node + 3) + " / axpy of 512 floats").c_str(), node, "BM_Axpy512");
        }
    });
}
