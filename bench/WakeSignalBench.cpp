// WakeSignal::signal() with nobody waiting against a bare atomic increment:
// the difference is the sleeper check.
#include "Platform/WakeSignal.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>

namespace {

void WakeSignalSignalNoWaiter(benchmark::State& state) {
    platform::WakeSignal signal;
    for (auto _ : state) signal.signal();
    benchmark::DoNotOptimize(signal.take());
}

void AtomicFetchAdd(benchmark::State& state) {
    std::atomic<std::uint64_t> counter{0};
    for (auto _ : state) counter.fetch_add(1, std::memory_order_seq_cst);
    benchmark::DoNotOptimize(counter.load());
}

}  // namespace

BENCHMARK(WakeSignalSignalNoWaiter);
BENCHMARK(AtomicFetchAdd);
