#pragma once
// A generator of two inputs, each a FixedBlock, against a fused loop of its
// per-sample rule over the same two blocks, for benchmarks that time what
// the generator costs over the rule it stands for. `Fused` keeps the rule's
// state and has `render(const double* a, const double* b, double* out)`,
// which writes one application block.
//
//   if (!bench::ruleMatches<FusedMax>(makeMax(), x, t)) return state.SkipWithError("...");
//   bench::runFusedRule<FusedMax>(state, x, t);
//   bench::runPulled(state, makeMax(), 0);
#include "bench/FixedBlock.h"
#include "bench/GeneratorPuller.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <utility>
#include <vector>

namespace brellin::bench {

/// Whether `generator`, pulled block after block, gives `Fused`'s samples
/// over the first 8 blocks, bit for bit.
template <class Fused>
bool ruleMatches(std::shared_ptr<Generator> generator, const std::vector<double>& a, const std::vector<double>& b) {
    GeneratorPuller puller(std::move(generator));
    std::vector<double> out(applicationBlockSize);
    Fused fused;
    for (int block = 0; block < 8; ++block) {
        const BlockResult pulled = puller.next();
        fused.render(a.data(), b.data(), out.data());
        for (int i = 0; i < applicationBlockSize; ++i)
            if (pulled.channel(0)[i] != out[static_cast<std::size_t>(i)]) return false;
    }
    return true;
}

/// Times `Fused` rendering one block of `a` and `b` an iteration.
template <class Fused>
void runFusedRule(benchmark::State& state, const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> out(applicationBlockSize);
    Fused fused;
    for (auto _ : state) {
        benchmark::DoNotOptimize(a.data());
        fused.render(a.data(), b.data(), out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * applicationBlockSize);
}

}  // namespace brellin::bench
