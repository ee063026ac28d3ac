// What a whole rig costs through the session coordinator, at 48 kHz and
// block 512 (control block 64), fed from the driver's input array:
//
// - WholeRig: four boards of eight identity pedals with one A/B section each
//   (three pedals, one in each lane, three more) and a post chain of two,
//   built by Fuzzmoor::buildRig on a live input and rendered by processBlock.
//   WholeRigBlocks renders 10 000 blocks and reports the mean and the worst
//   block as fractions of the 10.67 ms period.
//   What the rig spends beyond the fused loop is, by profile, mostly the
//   buses between its synthesizers (each reads its input bus into doubles and
//   adds its result back into floats, about a quarter of the rig's time with
//   the writers' own work) and the walk over its many small nodes; the pedal
//   stages' own passes are about a quarter. Folding a board's output gains
//   (three product nodes a side) into one node measured within the noise.
//   Last measured at about 4.3 x the fused loop (medians of interleaved runs
//   pinned to one core).
// - WholeRigFused/0: the same arithmetic written out by hand in one loop: the
//   feed and the input taps, every pedal's stage (bench/PedalStageLoop.h),
//   at rest, as every node of the rig is once warm: the mix and bypass
//   crossfades and the lags worked out once a block, the products per sample),
//   the splitters, the mergers,
//   the stages' gains into the post mix, the post chain on both sides and the
//   copy to the outputs. WholeRigFused/1 works every stage's crossfades out
//   each sample instead. Before timing each must give 6.4 x the input on
//   both outputs.
// - BuildRig/<nodes>: the control side, buildRig on a stopped engine (records
//   to pedals, graphs, engine additions) and its teardown untimed, against
//   DirectAdds/<nodes>: the same number of prebuilt pedals added in a row.
//   The summary gives the ratio and the count of engine events.
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinFuzzmoor/State/ParallelSectionState.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Engine/Nodes/Group.h"
#include "BrellinSynth/Engine/Nodes/NodePosition.h"
#include "bench/BenchIdentityPedal.h"
#include "bench/BenchSupport.h"
#include "bench/BlockInputs.h"
#include "bench/BoardBenchSupport.h"
#include "bench/MedianReporter.h"
#include "Platform/Vector.h"
#include "bench/PedalStageLoop.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace brellin;
using namespace brellin::bench;

constexpr int boardCount = 4;
constexpr int postPedals = 2;
constexpr double masterGain = 0.8;
std::shared_ptr<SynthesisEngine> engineAtControlBlock64() {
    SynthesisEngineConfig config = applicationConfig();
    config.controlBlockSize = 64;
    return SynthesisEngine::make(std::move(config));
}

/// Boards of `pedalsPerBoard` identity pedals; with a section, three of them sit in an A/B section.
fuzzmoor::FuzzmoorState rigRecord(int boards, int pedalsPerBoard, bool section, int post) {
    fuzzmoor::FuzzmoorState rig;
    rig.version = fuzzmoor::presetFormatVersion;
    rig.inputSource = fuzzmoor::InputSource::liveInput(0);
    for (int b = 0; b < boards; ++b) {
        fuzzmoor::BoardState board{.id = platform::Uuid::random(), .label = "Board", .segments = {}};
        const int plain = section ? pedalsPerBoard - 2 : pedalsPerBoard;
        for (int p = 0; p < plain; ++p) {
            if (section && p == plain / 2)
                board.segments.push_back(fuzzmoor::ParallelSectionState{
                    .branchA = {identityRecord()}, .branchB = {identityRecord()}, .mode = fuzzmoor::SplitMode::both});
            board.segments.push_back(identityRecord());
        }
        rig.boards.push_back(board);
    }
    if (post > 0) {
        rig.postChain = std::vector<fuzzmoor::PedalState>{};
        for (int p = 0; p < post; ++p) rig.postChain->push_back(identityRecord());
    }
    return rig;
}

/// The rig of the render benchmarks on a started engine.
class WholeRig {
public:
    WholeRig() : _engine(engineAtControlBlock64()) {
        identityKind();
        _fuzzmoor = std::make_shared<fuzzmoor::Fuzzmoor>(_engine, fuzzmoor::InputSource::liveInput(0));
        _fuzzmoor->buildRig(rigRecord(boardCount, 8, true, postPedals));
        _engine->start();
    }
    ~WholeRig() {
        _fuzzmoor->teardown();
        _engine->stop();
    }
    WholeRig(const WholeRig&) = delete;
    WholeRig& operator=(const WholeRig&) = delete;

    SynthesisEngine& engine() { return *_engine; }

private:
    std::shared_ptr<SynthesisEngine> _engine;
    std::shared_ptr<fuzzmoor::Fuzzmoor> _fuzzmoor;
};

BlockInputs guitarInput() { return BlockInputs({sineBlock(196.0, 0.1)}); }

/// Whether both outputs hold `gain` x the input within 1e-4.
bool outputsHold(const float* left, const float* right, const float* input, double gain) {
    for (int i = 0; i < applicationBlockSize; ++i) {
        const double expected = gain * input[i];
        if (!(std::abs(left[i] - expected) <= 1e-4) || !(std::abs(right[i] - expected) <= 1e-4)) return false;
    }
    return true;
}

constexpr double wholeRigGain = boardCount * masterGain * 2.0;

void BM_WholeRig(benchmark::State& state) {
    const BlockInputs inputs = guitarInput();
    WholeRig rig;
    SynthesisEngine& engine = rig.engine();
    for (int block = 0; block < boardWarmBlocks; ++block) engine.processBlock(inputs.spans());
    if (!outputsHold(std::as_const(engine).audioBus(0), std::as_const(engine).audioBus(1), inputs.channel(0),
                     wholeRigGain)) {
        state.SkipWithError("the rig does not give 6.4 x its input");
        return;
    }
    timeBlocks(state, [&] { engine.processBlock(inputs.spans()); }, engine.audioBus(0));
}
BENCHMARK(BM_WholeRig);

void BM_WholeRigBlocks(benchmark::State& state) {
    const BlockInputs inputs = guitarInput();
    WholeRig rig;
    SynthesisEngine& engine = rig.engine();
    for (int block = 0; block < boardWarmBlocks; ++block) engine.processBlock(inputs.spans());
    constexpr int blocks = 10'000;
    const double period = 1e9 * applicationBlockSize / applicationSampleRate;
    for (auto _ : state) {
        double total = 0.0;
        double worst = 0.0;
        for (int block = 0; block < blocks; ++block) {
            const auto begin = std::chrono::steady_clock::now();
            engine.processBlock(inputs.spans());
            const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - begin).count();
            total += ns;
            worst = std::max(worst, ns);
        }
        state.counters["mean_of_period"] = total / blocks / period;
        state.counters["worst_of_period"] = worst / period;
    }
}
BENCHMARK(BM_WholeRigBlocks)->Iterations(1)->Unit(benchmark::kMillisecond);

/// One pedal's shared stage at rest: the mix and bypass crossfades' gains
/// worked out once a block, then per sample the wet and dry products and the
/// level, added into the output bus. The wet signal is the dry one.
struct Stage {
    double mix = opaque(1.0);
    double bypass = opaque(0.0);
    double level = opaque(1.0);
};

template <class Wet>
void restingStage(const float* in, float* out, const Stage& s, Wet&& wet) {
    constexpr double halfPi = 1.5707963267948966;
    const platform::SineCosine m = platform::sinCos(s.mix * halfPi);
    const platform::SineCosine b = platform::sinCos(s.bypass * halfPi);
    const double wetGain = b.cosine * m.sine * s.level;
    const double dryGain = (b.sine + b.cosine * m.cosine) * s.level;
    for (int i = 0; i < applicationBlockSize; ++i) {
        const double dry = in[i];
        out[i] += static_cast<float>(wetGain * wet(dry) + dryGain * dry);
    }
}

/// The whole rig written out by hand, with its lags settled.
class FusedRig {
public:
    /// `perSample`: every stage works its crossfades out each sample, as
    /// bench/PedalStageLoop.h does for a stage that is moving.
    explicit FusedRig(bool perSample)
        : _perSample(perSample), _feed(applicationBlockSize), _a(applicationBlockSize), _b(applicationBlockSize), _lane(applicationBlockSize),
          _mixLeft(applicationBlockSize), _mixRight(applicationBlockSize), _post(applicationBlockSize),
          _left(applicationBlockSize), _right(applicationBlockSize),
          _stages(static_cast<std::size_t>(boardCount * 8 + 2 * postPedals)),
          _moving(_stages.size()) {}

    void render(const float* input) {
        // The feed writer and the taps (input mute settled at 0: gain 1).
        const double tap = 1.0 - _inputMute;
        for (int i = 0; i < applicationBlockSize; ++i) _feed[i] = static_cast<float>(input[i] * tap);
        std::fill(_mixLeft.begin(), _mixLeft.end(), 0.0f);
        std::fill(_mixRight.begin(), _mixRight.end(), 0.0f);
        std::size_t index = 0;
        const double gainA = _enableA;
        const double gainB = _enableB;
        const double outGain = _select * _masterGain * _rigVolume * (1.0 - _rigMute);
        for (int b = 0; b < boardCount; ++b) {
            const float* in = _feed.data();
            in = threeStages(in, index);
            // The splitter, a pedal in each lane, the merger.
            for (int i = 0; i < applicationBlockSize; ++i) {
                _a[i] = static_cast<float>(in[i] * gainA);
                _b[i] = static_cast<float>(in[i] * gainB);
            }
            std::fill(_post.begin(), _post.end(), 0.0f);
            stage(_a.data(), _post.data(), index++);
            std::fill(_a.begin(), _a.end(), 0.0f);
            stage(_b.data(), _a.data(), index++);
            for (int i = 0; i < applicationBlockSize; ++i)
                _lane[i] = static_cast<float>(_post[i] * _levelA + _a[i] * _levelB);
            in = _lane.data();
            in = threeStages(in, index);
            // The output stage: board and rig bypass settled off, the gains into the post mix.
            for (int i = 0; i < applicationBlockSize; ++i) {
                const double dry = _feed[i];
                const double processed = _boardBypass * dry + (1.0 - _boardBypass) * in[i];
                const float y = static_cast<float>((_rigBypass * dry + (1.0 - _rigBypass) * processed) * outGain);
                _mixLeft[i] += y;
                _mixRight[i] += y;
            }
        }
        // The post chain on both sides, then its output node.
        for (auto* side : {&_mixLeft, &_mixRight}) {
            const float* in = side->data();
            for (int p = 0; p < postPedals; ++p) {
                std::fill(_post.begin(), _post.end(), 0.0f);
                stage(in, _post.data(), index++);
                std::swap(_post, _a);
                in = _a.data();
            }
            std::memcpy(side == &_mixLeft ? _left.data() : _right.data(), in, sizeof(float) * applicationBlockSize);
        }
    }
    const float* left() const { return _left.data(); }
    const float* right() const { return _right.data(); }

private:
    /// Three pedals in series from `in`; the result is in _lane.
    const float* threeStages(const float* in, std::size_t& index) {
        for (int p = 0; p < 3; ++p) {
            std::fill(_a.begin(), _a.end(), 0.0f);
            stage(in, _a.data(), index++);
            std::swap(_a, _lane);
            in = _lane.data();
        }
        return in;
    }

    void stage(const float* in, float* out, std::size_t index) {
        if (_perSample)
            fusedStage(in, out, _moving[index], [](double dry) { return dry; });
        else
            restingStage(in, out, _stages[index], [](double dry) { return dry; });
    }

    bool _perSample;
    std::vector<float> _feed, _a, _b, _lane, _mixLeft, _mixRight, _post, _left, _right;
    std::vector<Stage> _stages;
    std::vector<StageState> _moving;
    // The nodes' values, opaque to the optimiser.
    double _inputMute = opaque(0.0);
    double _enableA = opaque(1.0);
    double _enableB = opaque(1.0);
    double _levelA = opaque(1.0);
    double _levelB = opaque(1.0);
    double _select = opaque(1.0);
    double _masterGain = opaque(masterGain);
    double _rigVolume = opaque(1.0);
    double _rigMute = opaque(0.0);
    double _boardBypass = opaque(0.0);
    double _rigBypass = opaque(0.0);
};

void BM_WholeRigFused(benchmark::State& state) {
    const BlockInputs inputs = guitarInput();
    FusedRig rig(state.range(0) != 0);
    for (int block = 0; block < boardWarmBlocks; ++block) rig.render(inputs.channel(0));
    if (!outputsHold(rig.left(), rig.right(), inputs.channel(0), wholeRigGain)) {
        state.SkipWithError("the fused loop does not give 6.4 x its input");
        return;
    }
    timeBlocks(state, [&] { rig.render(inputs.channel(0)); }, rig.left());
}
BENCHMARK(BM_WholeRigFused)->Arg(0)->Arg(1);

// ---- The control side ------------------------------------------------------------

/// One board of identity pedals: its tap, pedals and output stage, plus the feed writer.
int pedalsForNodes(int nodes) { return nodes - 3; }

void BM_BuildRig(benchmark::State& state) {
    identityKind();
    auto engine = engineAtControlBlock64();
    auto fuzzmoor = std::make_shared<fuzzmoor::Fuzzmoor>(engine, fuzzmoor::InputSource::liveInput(0));
    const fuzzmoor::FuzzmoorState record = rigRecord(1, pedalsForNodes(static_cast<int>(state.range(0))), false, 0);
    for (auto _ : state) {
        fuzzmoor->buildRig(record);
        state.PauseTiming();
        fuzzmoor->teardown();
        state.ResumeTiming();
    }
    state.counters["engine_events"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_BuildRig)->Arg(50)->Arg(100)->Arg(150)->Unit(benchmark::kMicrosecond);

void BM_DirectAdds(benchmark::State& state) {
    auto engine = engineAtControlBlock64();
    const int nodes = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::shared_ptr<IdentityPedal>> pedals;
        for (int k = 0; k < nodes; ++k) pedals.push_back(std::make_shared<IdentityPedal>(BlockInputs::busOf(0), 0));
        state.ResumeTiming();
        std::shared_ptr<Synthesizer> previous;
        for (const auto& pedal : pedals) {
            if (previous)
                engine->add(pedal, NodePosition::after(previous));
            else
                engine->add(pedal, NodePosition::tail(engine->mainGroup()));
            previous = pedal;
        }
        state.PauseTiming();
        for (const auto& pedal : pedals) engine->remove(pedal);
        state.ResumeTiming();
    }
    state.counters["engine_events"] = static_cast<double>(nodes);
}
BENCHMARK(BM_DirectAdds)->Arg(50)->Arg(100)->Arg(150)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return brellin::bench::runWithSummary(argc, argv, [](const brellin::bench::MedianReporter& r) {
        const double period = 1e9 * applicationBlockSize / applicationSampleRate;
        const auto rig = r.cpu("BM_WholeRig");
        const auto fused = r.cpu("BM_WholeRigFused/0");
        const auto perSample = r.cpu("BM_WholeRigFused/1");
        if (rig) std::printf("Whole rig block: %.0f ns, %.3f%% of the %.2f ms period\n", *rig, 100.0 * *rig / period, period * 1e-6);
        if (rig && fused)
            std::printf("Whole rig / hand-fused loop of the same arithmetic at rest: %.3f (goal at most 2)\n", *rig / *fused);
        if (rig && perSample)
            std::printf("Whole rig / hand-fused loop with every crossfade worked out each sample: %.3f\n", *rig / *perSample);
        for (const char* nodes : {"50", "100", "150"}) {
            const auto build = r.cpu(std::string("BM_BuildRig/") + nodes);
            const auto direct = r.cpu(std::string("BM_DirectAdds/") + nodes);
            if (build && direct)
                std::printf("buildRig of %s nodes / %s direct adds: %.2f (%s engine additions each)\n", nodes, nodes,
                            *build / *direct, nodes);
        }
    });
}
