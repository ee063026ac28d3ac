// The voice pool's bookkeeping and a voice's sample-exact gate.
//
// - A note-on and a note-off on a 16-voice pool whose voices all sound, so
//   every note-on steals (the note-off names a note nobody holds: a full scan
//   that frees nothing), per strategy, against a fused loop over a plain array
//   of the same states applying the same rules, its amplitudes 16 atomics.
//   Aim: at most 1.3 for oldest and round robin, 1.5 for quietest.
// - A stamped switch rendering a 512-frame block with 4 changes posted from
//   the rendering thread itself, against a fused step loop filling the block
//   from the same 4 changes. Aim: at most 1.3.
//
// For the figures: --benchmark_repetitions=15 --benchmark_enable_random_interleaving=true
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Engine/Nodes/Group.h"
#include "BrellinSynth/Engine/Nodes/SynthesizerBase.h"
#include "BrellinSynth/Engine/Parameters/LiveParam.h"
#include "BrellinSynth/Generators/Routing/StampedSwitch.h"
#include "BrellinSynth/Graph/SynthGraph.h"
#include "BrellinSynth/Voices/VoicePool.h"
#include "bench/BenchSupport.h"
#include "bench/MedianReporter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace {

using namespace brellin;
using namespace brellin::bench;

constexpr int voiceCount = 16;

VoiceStealStrategy strategyOf(const benchmark::State& state) { return static_cast<VoiceStealStrategy>(state.range(0)); }

/// A distinct level per voice, none of them the quietest by index.
double levelOf(int voice) { return 0.05 + 0.9 * static_cast<double>((voice * 7 + 3) % voiceCount) / voiceCount; }

class LevelVoice final : public SynthesizerBase {
public:
    LiveParam gain{this, "gain", 0.5};
};

void BM_PoolNotePair(benchmark::State& state) {
    const auto engine = SynthesisEngine::make(applicationConfig());
    const auto group = std::make_shared<Group>();
    engine->add(group, NodePosition::tail(engine->mainGroup()));
    const auto pool = VoicePool<LevelVoice>::make({.voiceCount = voiceCount,
                                                   .group = group,
                                                   .engine = *engine,
                                                   .stealStrategy = strategyOf(state),
                                                   .factory = [] { return std::make_shared<LevelVoice>(); }});
    for (int i = 0; i < voiceCount; ++i) {
        pool->voices()[static_cast<std::size_t>(i)]->gain.set(levelOf(i));
        pool->noteOn(i);
    }
    int note = voiceCount;
    for (auto _ : state) {
        benchmark::DoNotOptimize(pool->noteOn(note).get());
        pool->noteOff(-1);
        note = (note + 1) & 127;
    }
}
BENCHMARK(BM_PoolNotePair)->ArgName("strategy")->Arg(0)->Arg(1)->Arg(2);

/// The same states in a plain array, each rule written out in one loop.
class FusedBooks {
public:
    explicit FusedBooks(VoiceStealStrategy strategy) : _strategy(strategy) {
        for (int i = 0; i < voiceCount; ++i) {
            _states[i].index = i;
            _amplitude[i].store(levelOf(i), std::memory_order_relaxed);
        }
    }

    int noteOn(int n) {
        const std::uint64_t serial = ++_counter;
        int chosen = -1;
        for (int i = 0; i < voiceCount; ++i)
            if (!_states[i].isActive) {
                chosen = i;
                break;
            }
        if (chosen < 0) {
            if (_strategy == VoiceStealStrategy::roundRobin) {
                chosen = _turn;
                _turn = (_turn + 1) % voiceCount;
            } else if (_strategy == VoiceStealStrategy::quietest) {
                double lowest = 0.0;
                for (int i = 0; i < voiceCount; ++i) {
                    if (!_states[i].isActive) continue;
                    const double a = _amplitude[i].load(std::memory_order_relaxed);
                    if (a != a) continue;
                    if (chosen < 0 || a < lowest) {
                        chosen = i;
                        lowest = a;
                    }
                }
            }
            if (chosen < 0) {
                chosen = 0;
                for (int i = 1; i < voiceCount; ++i)
                    if (_states[i].triggerSerial < _states[chosen].triggerSerial) chosen = i;
            }
        }
        _states[chosen] = {.index = chosen, .isActive = true, .note = n, .triggerSerial = serial};
        return chosen;
    }

    void noteOff(int n) {
        for (int i = 0; i < voiceCount; ++i)
            if (_states[i].isActive && _states[i].note == n) _states[i] = {.index = i};
    }

private:
    VoiceStealStrategy _strategy;
    std::array<VoiceState, voiceCount> _states{};
    std::array<std::atomic<double>, voiceCount> _amplitude{};
    std::uint64_t _counter = 0;
    int _turn = 0;
};

void BM_FusedNotePair(benchmark::State& state) {
    FusedBooks books(strategyOf(state));
    for (int i = 0; i < voiceCount; ++i) books.noteOn(i);
    int note = voiceCount;
    for (auto _ : state) {
        benchmark::DoNotOptimize(books.noteOn(note));
        books.noteOff(-1);
        note = (note + 1) & 127;
    }
}
BENCHMARK(BM_FusedNotePair)->ArgName("strategy")->Arg(0)->Arg(1)->Arg(2);

constexpr std::array<int, 4> changeFrames = {64, 200, 333, 480};

void BM_StampedSwitchBlock(benchmark::State& state) {
    const auto engine = SynthesisEngine::make(applicationConfig());
    StampedSwitch gate({.initial = 0.0, .capacity = 16});
    SynthGraph graph(engine.get(), 0, applicationBlockSize);
    std::int64_t start = 0;
    for (auto _ : state) {
        for (std::size_t k = 0; k < changeFrames.size(); ++k)
            gate.post(static_cast<double>(k & 1), start + changeFrames[k]);
        engine->advanceSegmentSerial();
        graph.segmentSampleTime = start;
        const BlockResult out = gate.calculatedSamples(graph, applicationBlockSize);
        benchmark::DoNotOptimize(out.channel(0)[applicationBlockSize - 1]);
        start += applicationBlockSize;
    }
}
BENCHMARK(BM_StampedSwitchBlock);

void BM_FusedStepBlock(benchmark::State& state) {
    std::array<double, applicationBlockSize> out{};
    double value = 0.0;
    for (auto _ : state) {
        int cursor = 0;
        for (std::size_t k = 0; k < changeFrames.size(); ++k) {
            std::fill(out.begin() + cursor, out.begin() + changeFrames[k], value);
            value = static_cast<double>(k & 1);
            cursor = changeFrames[k];
        }
        std::fill(out.begin() + cursor, out.end(), value);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FusedStepBlock);

}  // namespace

int main(int argc, char** argv) {
    return runWithSummary(argc, argv, [](const MedianReporter& r) {
        r.printRatioWithRange("oldest: pool / fused", "BM_PoolNotePair/strategy:0", "BM_FusedNotePair/strategy:0",
                              "at most 1.3");
        r.printRatioWithRange("round robin: pool / fused", "BM_PoolNotePair/strategy:1",
                              "BM_FusedNotePair/strategy:1", "at most 1.3");
        r.printRatioWithRange("quietest: pool / fused", "BM_PoolNotePair/strategy:2", "BM_FusedNotePair/strategy:2",
                              "at most 1.5");
        r.printRatioWithRange("stamped switch block / fused step loop", "BM_StampedSwitchBlock", "BM_FusedStepBlock",
                              "at most 1.3");
    });
}
