// What a trigger sender costs the render over the pushes it makes: a
// SendTrigger.Audio block of 512 frames with 1, 16 and 256 rising edges,
// against a fused loop that passes the same trigger through, finds the same
// edges and pushes the same events onto the engine's trigger ring, signalling
// the listener's wake after each, in the same program (aim: at most 1.3).
//
// The engine took the listener's wake when it started; the listener's own
// waiting thread has stopped since, so the signal finds nobody asleep and
// stays one atomic add. Each timed iteration renders as many blocks as the
// ring holds events (at most 64), then the benchmark drains the ring
// untimed, as the listener's drain would between wakes: every push finds
// room, and what is timed is the render's side alone. "futex_wakes" counts
// the wakes the signal issued during the run: 0 while nobody sleeps;
// "dropped" counts pushes the ring refused: 0.
//
//   SendTriggerBench --benchmark_repetitions=15 --benchmark_enable_random_interleaving=true
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Engine/Core/TriggerListener.h"
#include "BrellinSynth/Generators/Triggers/SendTrigger.h"
#include "BrellinSynth/Graph/TriggerEvent.h"
#include "BrellinSynth/Queues/SPSCQueue.h"
#include "Platform/WakeSignal.h"
#include "bench/BenchSupport.h"
#include "bench/FixedBlock.h"
#include "bench/MedianReporter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace brellin;

namespace {

constexpr int blockSize = bench::applicationBlockSize;

/// A trigger block with `edges` rising edges spread evenly; its first sample is
/// 0, so the block repeated rises as often in every block.
std::vector<double> triggerBlock(int edges) {
    std::vector<double> t(blockSize, 0.0);
    const int spacing = blockSize / edges;
    for (int e = 0; e < edges; ++e) t[static_cast<std::size_t>(e * spacing + spacing / 2)] = 1.0;
    return t;
}

std::vector<double> valueBlock() {
    std::vector<double> v(blockSize);
    for (int i = 0; i < blockSize; ++i) v[static_cast<std::size_t>(i)] = 0.001 * i;
    return v;
}

/// An engine started with a listener's wake whose waiter has gone.
class StoppedListener {
public:
    StoppedListener() : engine(SynthesisEngine::make(bench::applicationConfig())) {
        _listener = TriggerListener::make(engine);
        _listener->start();
        wake = _listener->wakeSource();
        engine->start();
        _listener->stop();  // the engine keeps signalling the wake it took; nobody sleeps on it
    }
    ~StoppedListener() {
        engine->stop();
        _listener->detach();
    }

    /// Empties the ring, as the listener's drain does.
    void drain() {
        SPSCQueue<TriggerEvent>& ring = engine->triggerQueue();
        while (ring.dequeue()) {
        }
    }

    std::shared_ptr<SynthesisEngine> engine;
    std::shared_ptr<platform::WakeSignal> wake;

private:
    std::shared_ptr<TriggerListener> _listener;
};

/// Blocks per timed iteration: as many as the ring holds the events of.
int blocksPerIteration(int edges) { return std::min(64, 1024 / edges); }

void report(benchmark::State& state, StoppedListener& rig, std::uint32_t wakesBefore, std::uint64_t dropped, int blocks) {
    state.counters["futex_wakes"] = static_cast<double>(rig.wake->wakeCount() - wakesBefore);
    state.counters["dropped"] = static_cast<double>(dropped);
    state.SetItemsProcessed(state.iterations() * blocks * blockSize);
    state.counters["per_block"] = benchmark::Counter(static_cast<double>(blocks),
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

void BM_SendTriggerAudio(benchmark::State& state) {
    const int edges = static_cast<int>(state.range(0));
    const int blocks = blocksPerIteration(edges);
    StoppedListener rig;
    auto sender = SendTrigger::Audio::make({.trigger = std::make_shared<bench::FixedBlock>(triggerBlock(edges)),
                                            .id = 7,
                                            .value = std::make_shared<bench::FixedBlock>(valueBlock())});
    SynthGraph graph(rig.engine.get(), 0, blockSize);
    const std::uint32_t wakes = rig.wake->wakeCount();
    const std::uint64_t dropped = rig.engine->droppedTriggerCount();
    std::int64_t time = 0;
    for (auto _ : state) {
        for (int b = 0; b < blocks; ++b) {
            rig.engine->advanceSegmentSerial();
            graph.segmentSampleTime = time;
            time += blockSize;
            const BlockResult out = sender->calculatedSamples(graph, blockSize);
            benchmark::DoNotOptimize(out.channel(0)[blockSize - 1]);
            benchmark::ClobberMemory();
        }
        state.PauseTiming();
        rig.drain();
        state.ResumeTiming();
    }
    report(state, rig, wakes, rig.engine->droppedTriggerCount() - dropped, blocks);
}

/// The same block by hand: the trigger copied through, each rising edge found
/// sample by sample and its event pushed, then the wake signalled.
void BM_FusedPushAndSignal(benchmark::State& state) {
    const int edges = static_cast<int>(state.range(0));
    const int blocks = blocksPerIteration(edges);
    StoppedListener rig;
    const std::vector<double> t = triggerBlock(edges);
    const std::vector<double> v = valueBlock();
    std::vector<double> out(blockSize);
    SPSCQueue<TriggerEvent>& ring = rig.engine->triggerQueue();
    const std::uint32_t wakes = rig.wake->wakeCount();
    std::uint64_t dropped = 0;
    std::int64_t time = 0;
    double previous = 0.0;
    for (auto _ : state) {
        for (int b = 0; b < blocks; ++b) {
            benchmark::DoNotOptimize(t.data());
            for (int i = 0; i < blockSize; ++i) {
                const double x = t[static_cast<std::size_t>(i)];
                out[static_cast<std::size_t>(i)] = x;
                if (x > 0.0 && previous <= 0.0) {
                    if (ring.enqueue(TriggerEvent{7, v[static_cast<std::size_t>(i)], time}))
                        rig.engine->signalTrigger();
                    else
                        ++dropped;
                }
                previous = x;
            }
            time += blockSize;
            benchmark::DoNotOptimize(out.data());
            benchmark::ClobberMemory();
        }
        state.PauseTiming();
        rig.drain();
        state.ResumeTiming();
    }
    report(state, rig, wakes, dropped, blocks);
}

BENCHMARK(BM_SendTriggerAudio)->Arg(1)->Arg(16)->Arg(256);
BENCHMARK(BM_FusedPushAndSignal)->Arg(1)->Arg(16)->Arg(256);

}  // namespace

int main(int argc, char** argv) {
    return bench::runWithSummary(argc, argv, [](const bench::MedianReporter& r) {
        for (const char* edges : {"1", "16", "256"}) {
            const std::string label = std::string("SendTrigger.Audio / fused push and signal, ") + edges + " edges";
            r.printRatioWithRange(label.c_str(), std::string("BM_SendTriggerAudio/") + edges,
                                  std::string("BM_FusedPushAndSignal/") + edges, "at most 1.3");
        }
    });
}
