#pragma once
// What the benchmarks that time engine blocks share: the time per block as a
// counter, the engine's own share of a block (an empty one), and one block
// with its allocations counted. Includes the allocation counter, which
// defines the program's allocation functions: one per program.
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "bench/AllocationCounter.h"
#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <span>

namespace brellin::bench {

inline const std::span<const std::span<const float>> noInput;

inline void reportPeriod(benchmark::State& state) {
    state.counters["ns/block"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

/// One block, its allocations added to `allocations` (the control side's
/// work around it, on the same thread, is not counted).
inline void countedBlock(SynthesisEngine& engine, std::int64_t& allocations) {
    countAllocationsHere(true);
    const auto before = allocationCount();
    engine.processBlock(noInput);
    countAllocationsHere(false);
    allocations += static_cast<std::int64_t>(allocationCount() - before);
}

/// processBlock with no node: the engine's own share of every block.
inline void timeEmptyBlocks(benchmark::State& state) {
    auto engine = startedApplicationEngine();
    for (auto _ : state) {
        engine->processBlock(noInput);
        benchmark::ClobberMemory();
    }
    reportPeriod(state);
    engine->stop();
}

}  // namespace brellin::bench
