// What a trigger costs the render thread: one push into the engine's trigger
// ring and one signal of the listener's wake, against a bare atomic increment.
//
// "Listening": the listener's waiter sleeps on the wake and its queue drains
// the ring as it goes, so the signal often pays for a futex wake. "NoSleeper":
// the listener stopped after the engine started, so the engine still signals
// the wake it took at start but nobody sleeps on it; the benchmark empties the
// ring itself, untimed, so pushes never meet a full ring.
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Graph/TriggerEvent.h"
#include "BrellinSynth/Engine/Core/TriggerListener.h"
#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

namespace {

using namespace brellin;

struct ListenedEngine {
    ListenedEngine() : engine(SynthesisEngine::make(bench::applicationConfig())) {
        listener = TriggerListener::make(engine);
        listener->addHandler(std::nullopt, [](const TriggerEvent& event, TriggerContext&) {
            benchmark::DoNotOptimize(event.value);
        });
        listener->start();
        engine->start();
    }
    ~ListenedEngine() {
        engine->stop();
        listener->detach();
    }

    std::shared_ptr<SynthesisEngine> engine;
    std::shared_ptr<TriggerListener> listener;
};

void TriggerPushAndSignalListening(benchmark::State& state) {
    ListenedEngine rig;
    SynthesisEngine& engine = *rig.engine;
    std::int64_t refused = 0;
    std::int64_t time = 0;
    for (auto _ : state) {
        refused += engine.triggerQueue().enqueue(TriggerEvent{1, 0.5, time++}) ? 0 : 1;
        engine.signalTrigger();
    }
    state.counters["refused"] = static_cast<double>(refused);
}

void TriggerPushAndSignalNoSleeper(benchmark::State& state) {
    ListenedEngine rig;
    rig.listener->stop();
    SynthesisEngine& engine = *rig.engine;
    SPSCQueue<TriggerEvent>& ring = engine.triggerQueue();
    // A ring's worth per iteration, emptied untimed: the pause is paid once
    // per 1024 triggers. "per_trigger" is the time of one.
    const std::int64_t batch = ring.capacity();
    std::int64_t time = 0;
    for (auto _ : state) {
        for (std::int64_t i = 0; i < batch; ++i) {
            ring.enqueue(TriggerEvent{1, 0.5, time++});
            engine.signalTrigger();
        }
        state.PauseTiming();
        while (ring.dequeue()) {
        }
        state.ResumeTiming();
    }
    state.counters["per_trigger"] = benchmark::Counter(static_cast<double>(batch),
                                                       benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}

void AtomicFetchAdd(benchmark::State& state) {
    std::atomic<std::uint64_t> counter{0};
    for (auto _ : state) counter.fetch_add(1, std::memory_order_seq_cst);
    benchmark::DoNotOptimize(counter.load());
}

}  // namespace

BENCHMARK(TriggerPushAndSignalListening);
BENCHMARK(TriggerPushAndSignalNoSleeper);
BENCHMARK(AtomicFetchAdd);
