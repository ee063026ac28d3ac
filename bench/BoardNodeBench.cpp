// What the board's own nodes cost per 512-frame block at 48 kHz, warm, each
// rendered alone by the engine's processBlock, against one hand-written loop
// of the same arithmetic:
//
// - OutputMasterNode/1 and /2: a BoardOutputMaster on a mono and on a stereo
//   tail (the dry input and the tails arrive as input channels; it adds into
//   outputs 0 and 1), against OutputMasterFused: the block steps of the same
//   lags, per side the board-bypass and rig-bypass equal-power crossfades with
//   their gains worked out once a block (a lag holds its value over the
//   block), the product of the select, master and rig gains, and the adds into
//   both outputs.
// - SplitterNode, MergerNode and CollectorNode (a StereoRouteCollector)
//   against SplitterFused, MergerFused and CollectorFused: the float buses in,
//   the lags' block steps, the products and the adds into float buses.
// - Memcpy512 and Axpy512: the memory floor, one bus copied and one bus scaled
//   into another.
// - TestLoopSourceNode: the board's TestLoopSource against the fused test loop
//   of bench/FusedTestLoop.h (plain and branch-free noise conversion).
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
#include "BrellinSynth/Generators/Filters/SmootherSupport.h"
#include "BrellinSynth/Generators/Mixing/CrossFade.h"
#include "bench/BenchSupport.h"
#include "bench/BlockInputs.h"
#include "bench/FusedTestLoop.h"
#include "bench/MedianReporter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace {

using namespace brellin;
using bench::BlockInputs;
using fuzzmoor::BoardOutputMaster;

constexpr int blockSize = bench::applicationBlockSize;
/// Long enough for every lag to reach the value it keeps.
constexpr int warmBlocks = 200;
/// Buses no input channel reaches, for the routing nodes' outputs.
constexpr int firstScratchBus = 10;
constexpr double blockStepsPerSecond = bench::applicationSampleRate / blockSize;

/// Inputs as a board sees them: a string's sine and two noises of their own.
BlockInputs boardInputs(int channels) {
    std::vector<std::vector<float>> blocks{bench::sineBlock(196.0, 0.4)};
    for (int k = 1; k < channels; ++k) blocks.push_back(bench::noiseFloatBlock(static_cast<unsigned>(k), 0.3));
    return BlockInputs(std::move(blocks));
}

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

/// A control-rate lag as a fused loop runs it: one step a block, held over the block.
class BlockLag {
public:
    double step(double target, double factor) {
        const double y = (1.0 - factor) * target + factor * _y;
        _y = smoothing::flushed(y);
        return y;
    }

private:
    double _y = 0.0;
};

/// The per-block factor of a lag of `seconds`.
double lagFactor(double seconds) { return smoothing::sixtyDecibelFactor(seconds, blockStepsPerSecond); }

/// A lag position 0...1 as a crossfade's gains.
CrossFadeGains gainsAt(double position) {
    return CrossFade::Base::gains(position * BoardOutputMaster::bipolarSpan - BoardOutputMaster::bipolarOffset);
}

// ---- The output stage --------------------------------------------------------

/// BoardOutputMaster written out by hand. Inputs: dry, left tail, right tail
/// (stereo only); outputs 0 and 1.
class FusedOutputMaster {
public:
    FusedOutputMaster(const BlockInputs& inputs, bool stereo) : _buses(inputs, 2), _stereo(stereo) {}

    void render() {
        _buses.begin();
        // The select lag's time is live, so its factor is worked out each block.
        const double select = _select.step(_selectGain, lagFactor(_crossfadeTime));
        const double volume = _volume.step(_rigVolume, _bypassFactor);
        const double mute = _mute.step(_rigMute, _bypassFactor);
        const double gain = select * _masterGain * (volume * ((mute - 1.0) * -1.0));
        const float* dry = _buses.in(0);
        if (!_stereo) {
            const Side s = side(0);
            float* left = _buses.out(0);
            float* right = _buses.out(1);
            const float* tail = _buses.in(1);
            for (int i = 0; i < blockSize; ++i) {
                const float y = static_cast<float>(s.apply(dry[i], tail[i]) * gain);
                left[i] += y;
                right[i] += y;
            }
            return;
        }
        for (int k = 0; k < 2; ++k) {
            const Side s = side(k);
            float* out = _buses.out(k);
            const float* tail = _buses.in(1 + k);
            for (int i = 0; i < blockSize; ++i) out[i] += static_cast<float>(s.apply(dry[i], tail[i]) * gain);
        }
    }
    const float* output(int k) const { return _buses.out(k); }

private:
    struct Side {
        CrossFadeGains board;
        CrossFadeGains rig;
        double apply(double dry, double tail) const {
            const double processed = board.b * dry + board.a * tail;
            return rig.b * dry + rig.a * processed;
        }
    };

    // Each side has bypass lags of its own, as the node has.
    Side side(int k) {
        return Side{gainsAt(_boardBypassLag[k].step(_boardBypass, _bypassFactor)),
                    gainsAt(_rigBypassLag[k].step(_rigBypass, _bypassFactor))};
    }

    FusedBuses _buses;
    bool _stereo;
    // The node's defaults, opaque to the optimiser.
    double _masterGain = bench::opaque(0.8);
    double _selectGain = bench::opaque(1.0);
    double _crossfadeTime = bench::opaque(0.02);
    double _boardBypass = bench::opaque(0.0);
    double _rigBypass = bench::opaque(0.0);
    double _rigVolume = bench::opaque(1.0);
    double _rigMute = bench::opaque(0.0);
    double _bypassFactor = lagFactor(bench::opaque(BoardOutputMaster::bypassLagTime));
    BlockLag _select, _volume, _mute;
    BlockLag _boardBypassLag[2], _rigBypassLag[2];
};

// ---- The routing nodes -------------------------------------------------------

/// Splitter written out by hand: input 0 into outputs A and B.
class FusedSplitter {
public:
    explicit FusedSplitter(const BlockInputs& inputs) : _buses(inputs, 2) {}

    void render() {
        _buses.begin();
        const double gainA = _lagA.step(_enabledA, _factor);
        const double gainB = _lagB.step(_enabledB, _factor);
        const float* x = _buses.in(0);
        float* a = _buses.out(0);
        float* b = _buses.out(1);
        for (int i = 0; i < blockSize; ++i) {
            const double sample = x[i];
            a[i] += static_cast<float>(sample * gainA);
            b[i] += static_cast<float>(sample * gainB);
        }
    }
    const float* output(int k) const { return _buses.out(k); }

private:
    FusedBuses _buses;
    double _enabledA = bench::opaque(1.0);
    double _enabledB = bench::opaque(1.0);
    double _factor = lagFactor(bench::opaque(fuzzmoor::Splitter::switchLagTime));
    BlockLag _lagA, _lagB;
};

/// Merger written out by hand: inputs 0 and 1 at their levels into one output.
class FusedMerger {
public:
    explicit FusedMerger(const BlockInputs& inputs) : _buses(inputs, 1) {}

    void render() {
        _buses.begin();
        const double levelA = _levelA;
        const double levelB = _levelB;
        const float* a = _buses.in(0);
        const float* b = _buses.in(1);
        float* out = _buses.out(0);
        for (int i = 0; i < blockSize; ++i) out[i] += static_cast<float>(a[i] * levelA + b[i] * levelB);
    }
    const float* output(int k) const { return _buses.out(k); }

private:
    FusedBuses _buses;
    double _levelA = bench::opaque(1.0);
    double _levelB = bench::opaque(1.0);
};

/// StereoRouteCollector written out by hand: inputs left, right and dry tap
/// into a left and a right output through the four smoothed route weights.
class FusedCollector {
public:
    explicit FusedCollector(const BlockInputs& inputs) : _buses(inputs, 2) {}

    void render() {
        _buses.begin();
        const double stereo = _stereoLag.step(_stereo, _factor);
        const double leftSolo = _leftSoloLag.step(_leftSolo, _factor);
        const double rightSolo = _rightSoloLag.step(_rightSolo, _factor);
        const double bypass = _bypassLag.step(_bypass, _factor);
        const double leftOwn = stereo + leftSolo;
        const double rightOwn = stereo + rightSolo;
        const float* l = _buses.in(0);
        const float* r = _buses.in(1);
        const float* d = _buses.in(2);
        float* left = _buses.out(0);
        float* right = _buses.out(1);
        for (int i = 0; i < blockSize; ++i) {
            const double x = l[i];
            const double y = r[i];
            const double dry = d[i] * bypass;
            left[i] += static_cast<float>(x * leftOwn + y * rightSolo + dry);
            right[i] += static_cast<float>(y * rightOwn + x * leftSolo + dry);
        }
    }
    const float* output(int k) const { return _buses.out(k); }

private:
    FusedBuses _buses;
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
class FusedTestLoopBlock {
public:
    void render() { _loop.render<branchFree>(_bus.data()); }
    const float* output(int) const { return _bus.data(); }

private:
    bench::testLoop::FusedTestLoop _loop;
    std::vector<float> _bus = std::vector<float>(blockSize);
};

// ---- Timing ------------------------------------------------------------------

bool agree(const float* a, const float* b, float tolerance) {
    for (int i = 0; i < blockSize; ++i)
        if (!(std::abs(a[i] - b[i]) <= tolerance)) return false;
    return true;
}

/// Renders the node and the fused loop side by side through the warm-up,
/// every block of `outputBuses` matching, then times the node's blocks.
template <class Fused>
void timeNode(benchmark::State& state, const std::shared_ptr<Synthesizer>& node, const BlockInputs& inputs,
              Fused& fused, std::initializer_list<int> outputBuses, float tolerance = 1e-6f) {
    NodeOnEngine rendered(node, inputs);
    for (int block = 0; block < warmBlocks; ++block) {
        rendered.render();
        fused.render();
        int k = 0;
        for (const int bus : outputBuses)
            if (!agree(rendered.bus(bus), fused.output(k++), tolerance)) {
                state.SkipWithError("the node does not sound as its fused loop");
                return;
            }
    }
    const int watched = *outputBuses.begin();
    for (auto _ : state) {
        rendered.render();
        benchmark::DoNotOptimize(rendered.bus(watched)[blockSize - 1]);
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}

template <class Fused>
void timeFused(benchmark::State& state, Fused& fused) {
    for (int block = 0; block < warmBlocks; ++block) fused.render();
    for (auto _ : state) {
        fused.render();
        benchmark::DoNotOptimize(fused.output(0)[blockSize - 1]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}

// Input channels 0, 1, 2 land on these buses.
const int bus0 = BlockInputs::busOf(0);
const int bus1 = BlockInputs::busOf(1);
const int bus2 = BlockInputs::busOf(2);

void BM_OutputMasterNode(benchmark::State& state) {
    const bool stereo = state.range(0) == 2;
    const BlockInputs inputs = boardInputs(stereo ? 3 : 2);
    auto master = std::make_shared<BoardOutputMaster>(BoardOutputMaster::Buses{
        .boardOutputBus = bus1,
        .boardOutputBusRight = stereo ? std::optional<int>(bus2) : std::nullopt,
        .dryInputBus = bus0,
        .outputLeftBus = 0,
        .outputRightBus = 1});
    FusedOutputMaster fused(inputs, stereo);
    timeNode(state, master, inputs, fused, {0, 1});
}
BENCHMARK(BM_OutputMasterNode)->Arg(1)->Arg(2);

void BM_OutputMasterFused(benchmark::State& state) {
    const bool stereo = state.range(0) == 2;
    const BlockInputs inputs = boardInputs(stereo ? 3 : 2);
    FusedOutputMaster fused(inputs, stereo);
    timeFused(state, fused);
}
BENCHMARK(BM_OutputMasterFused)->Arg(1)->Arg(2);

void BM_SplitterNode(benchmark::State& state) {
    const BlockInputs inputs = boardInputs(1);
    auto splitter = std::make_shared<fuzzmoor::Splitter>(bus0, firstScratchBus, firstScratchBus + 1);
    FusedSplitter fused(inputs);
    timeNode(state, splitter, inputs, fused, {firstScratchBus, firstScratchBus + 1});
}
BENCHMARK(BM_SplitterNode);

void BM_SplitterFused(benchmark::State& state) {
    const BlockInputs inputs = boardInputs(1);
    FusedSplitter fused(inputs);
    timeFused(state, fused);
}
BENCHMARK(BM_SplitterFused);

void BM_MergerNode(benchmark::State& state) {
    const BlockInputs inputs = boardInputs(2);
    auto merger = std::make_shared<fuzzmoor::Merger>(bus0, bus1, firstScratchBus);
    FusedMerger fused(inputs);
    timeNode(state, merger, inputs, fused, {firstScratchBus});
}
BENCHMARK(BM_MergerNode);

void BM_MergerFused(benchmark::State& state) {
    const BlockInputs inputs = boardInputs(2);
    FusedMerger fused(inputs);
    timeFused(state, fused);
}
BENCHMARK(BM_MergerFused);

void BM_CollectorNode(benchmark::State& state) {
    const BlockInputs inputs = boardInputs(3);
    auto collector = std::make_shared<fuzzmoor::StereoRouteCollector>(fuzzmoor::StereoRouteCollector::Buses{
        .inputBusLeft = bus0,
        .inputBusRight = bus1,
        .dryTapBus = bus2,
        .outputBusLeft = firstScratchBus,
        .outputBusRight = firstScratchBus + 1});
    FusedCollector fused(inputs);
    timeNode(state, collector, inputs, fused, {firstScratchBus, firstScratchBus + 1});
}
BENCHMARK(BM_CollectorNode);

void BM_CollectorFused(benchmark::State& state) {
    const BlockInputs inputs = boardInputs(3);
    FusedCollector fused(inputs);
    timeFused(state, fused);
}
BENCHMARK(BM_CollectorFused);

void BM_Memcpy512(benchmark::State& state) {
    const std::vector<float> source = bench::sineBlock(196.0, 0.4);
    std::vector<float> target(blockSize);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), sizeof(float) * blockSize);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_Memcpy512);

void BM_Axpy512(benchmark::State& state) {
    const std::vector<float> x = bench::sineBlock(196.0, 0.4);
    std::vector<float> y(blockSize, 0.0f);
    const float a = bench::opaque(0.5f);
    for (auto _ : state) {
        for (int i = 0; i < blockSize; ++i) y[i] += a * x[i];
        benchmark::DoNotOptimize(y.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_Axpy512);

void BM_TestLoopSourceNode(benchmark::State& state) {
    const BlockInputs noInputs({});
    auto source = std::make_shared<fuzzmoor::TestLoopSource>(
        fuzzmoor::TestLoopSource::Parameters{.targetBus = 0, .sampleRate = bench::applicationSampleRate});
    FusedTestLoopBlock<false> fused;
    timeNode(state, source, noInputs, fused, {0}, 0.0f);
}
BENCHMARK(BM_TestLoopSourceNode);

void BM_TestLoopFused(benchmark::State& state) {
    FusedTestLoopBlock<false> fused;
    timeFused(state, fused);
}
BENCHMARK(BM_TestLoopFused);

void BM_TestLoopFusedBranchFree(benchmark::State& state) {
    FusedTestLoopBlock<true> fused;
    timeFused(state, fused);
}
BENCHMARK(BM_TestLoopFusedBranchFree);

}  // namespace

int main(int argc, char** argv) {
    return brellin::bench::runWithSummary(argc, argv, [](const brellin::bench::MedianReporter& r) {
        r.printRatio("BoardOutputMaster mono, node / fused loop", "BM_OutputMasterNode/1", "BM_OutputMasterFused/1",
                     "at most 1.5");
        r.printRatio("BoardOutputMaster stereo, node / fused loop", "BM_OutputMasterNode/2",
                     "BM_OutputMasterFused/2", "at most 1.5");
        r.printRatio("Splitter, node / fused loop", "BM_SplitterNode", "BM_SplitterFused", "at most 3");
        r.printRatio("Merger, node / fused loop", "BM_MergerNode", "BM_MergerFused", "at most 3");
        r.printRatio("StereoRouteCollector, node / fused loop", "BM_CollectorNode", "BM_CollectorFused",
                     "at most 3");
        r.printRatio("Splitter / memcpy of 512 floats", "BM_SplitterNode", "BM_Memcpy512");
        r.printRatio("Splitter / axpy of 512 floats", "BM_SplitterNode", "BM_Axpy512");
        r.printRatio("TestLoopSource, node / fused loop", "BM_TestLoopSourceNode", "BM_TestLoopFused", "at most 2");
        r.printRatio("TestLoopSource, node / fused loop with the branch-free conversion", "BM_TestLoopSourceNode",
                     "BM_TestLoopFusedBranchFree", "at most 2");
    });
}
