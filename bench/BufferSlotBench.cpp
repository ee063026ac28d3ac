// What a buffer slot costs a generator's block, in ns per acquire, against a
// bare relaxed atomic load and compare (the least a lock-free "anything new?"
// can cost).
//
// "NothingPending": the common block, one comparison of the ring's counters.
// "OnePendingSwap": one post waiting, so the acquire pops it and pushes the
// retired buffer into the kill queue. Posts come from the main thread, one
// per slot between two blocks, so a batch of slots each gets one post and the
// kill queue is emptied, both untimed; "per_acquire" is the time of one.
#include "BrellinSynth/Buffers/BrellinBuffer.h"
#include "BrellinSynth/Buffers/RTBufferSlot.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

using namespace brellin;

constexpr int batch = 128;  // at most half the kill queue: no push is refused

void BufferSlotAcquireNothingPending(benchmark::State& state) {
    auto engine = SynthesisEngine::make(bench::applicationConfig());
    RTBufferSlot slot(std::make_shared<BrellinBuffer>(64, 1));
    for (auto _ : state) {
        slot.acquire(*engine);
        benchmark::DoNotOptimize(slot.currentBuffer());
    }
}

void BufferSlotAcquireOnePendingSwap(benchmark::State& state) {
    auto engine = SynthesisEngine::make(bench::applicationConfig());
    auto buffer = std::make_shared<BrellinBuffer>(64, 1);
    std::vector<std::unique_ptr<RTBufferSlot>> slots;
    for (int i = 0; i < batch; ++i) slots.push_back(std::make_unique<RTBufferSlot>(buffer));
    std::int64_t refused = 0;
    for (auto _ : state) {
        engine->bufferSwapKillQueue().drain();
        for (auto& slot : slots) refused += slot->swap(buffer, *engine) ? 0 : 1;
        // Timed by hand: pausing the library's timer costs more than a batch.
        const auto start = std::chrono::steady_clock::now();
        for (auto& slot : slots) {
            slot->acquire(*engine);
            benchmark::DoNotOptimize(slot->currentBuffer());
        }
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    engine->bufferSwapKillQueue().drain();
    state.counters["refused"] = static_cast<double>(refused);
    state.counters["per_acquire"] = benchmark::Counter(static_cast<double>(batch),
                                                       benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}

void RelaxedLoadAndCompare(benchmark::State& state) {
    std::atomic<std::int64_t> writeIndex{0};
    std::int64_t readIndex = 0;
    for (auto _ : state) {
        bool pending = writeIndex.load(std::memory_order_relaxed) != readIndex;
        benchmark::DoNotOptimize(pending);
        benchmark::DoNotOptimize(readIndex);
    }
}

}  // namespace

BENCHMARK(BufferSlotAcquireNothingPending);
BENCHMARK(BufferSlotAcquireOnePendingSwap)->UseManualTime();
BENCHMARK(RelaxedLoadAndCompare);
