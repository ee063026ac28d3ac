#pragma once
// What the board benchmarks share: how long a node is warmed up, where the
// outputs of a node rendered alone go, and how a block is checked before the
// node is timed.
#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace brellin::bench {

/// Blocks a board node renders before it is checked and timed: long enough
/// for every lag and parameter ramp to reach the value it keeps.
inline constexpr int boardWarmBlocks = 200;

/// The first of the buses that no input channel reaches, for the outputs of a
/// node rendered alone (nothing allocates buses there).
inline constexpr int firstScratchBus = 10;

/// Whether two application blocks agree within `tolerance`, sample for sample.
inline bool blocksAgree(const float* a, const float* b, double tolerance) {
    for (int i = 0; i < applicationBlockSize; ++i)
        if (!(std::abs(static_cast<double>(a[i]) - static_cast<double>(b[i])) <= tolerance)) return false;
    return true;
}

/// Times `render` once per iteration, one application block each; `written`
/// is a block the render writes, kept live for the optimiser.
template <class Render>
void timeBlocks(benchmark::State& state, Render&& render, const float* written) {
    for (auto _ : state) {
        render();
        benchmark::DoNotOptimize(written);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * applicationBlockSize);
}

}  // namespace brellin::bench
