#pragma once
// Pulls one generator block after block on an engine of its own, as a node's
// graph pulls it, for benchmarks that time a generator against the loop it
// stands for.
//
//   bench::GeneratorPuller puller(makeChorus());
//   const BlockResult out = puller.next();
//   BENCHMARK_CAPTURE(bench::runPulled, chorus, makeChorus(), 200);
//
// and its reference, a `Fused` loop whose `render(const double* in)` writes one
// block into its `out`, checked and timed on the same test loop:
//
//   if (!bench::pulledMatches<FusedChorus>(makeChorus(), 24, 1e-12)) return state.SkipWithError("...");
//   bench::runFusedBlocks<FusedChorus>(state, 200);
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Graph/Generator.h"
#include "BrellinSynth/Graph/SynthGraph.h"
#include "bench/BenchSupport.h"
#include "bench/PluckedString.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <memory>
#include <utility>

namespace brellin::bench {

class GeneratorPuller {
public:
    explicit GeneratorPuller(std::shared_ptr<Generator> generator)
        : _engine(SynthesisEngine::make(applicationConfig())),
          _graph(_engine.get(), 0, applicationBlockSize),
          _generator(std::move(generator)) {}

    /// The next application block: a new segment, one pull.
    BlockResult next() {
        _engine->advanceSegmentSerial();
        return _generator->calculatedSamples(_graph, applicationBlockSize);
    }

private:
    std::shared_ptr<SynthesisEngine> _engine;
    SynthGraph _graph;
    std::shared_ptr<Generator> _generator;
};

/// Times one block a pull after `warmBlocks` untimed ones.
inline void runPulled(benchmark::State& state, std::shared_ptr<Generator> generator, int warmBlocks) {
    GeneratorPuller puller(std::move(generator));
    for (int b = 0; b < warmBlocks; ++b) puller.next();
    for (auto _ : state) {
        const BlockResult out = puller.next();
        benchmark::DoNotOptimize(out.channel(0)[applicationBlockSize - 1]);
    }
    state.SetItemsProcessed(state.iterations() * applicationBlockSize);
}

/// Whether `generator`, pulled block after block on the test loop, gives what
/// `Fused` renders from it over the first `blocks` blocks, within `tolerance`.
template <class Fused>
bool pulledMatches(std::shared_ptr<Generator> generator, int blocks, double tolerance) {
    GeneratorPuller puller(std::move(generator));
    auto fused = std::make_unique<Fused>();
    TestLoopCursor cursor;
    for (int b = 0; b < blocks; ++b) {
        const BlockResult out = puller.next();
        fused->render(cursor.next());
        for (int i = 0; i < applicationBlockSize; ++i)
            if (std::abs(out.channel(0)[i] - fused->out[static_cast<std::size_t>(i)]) > tolerance) return false;
    }
    return true;
}

/// Times `Fused` rendering one block of the test loop after `warmBlocks` untimed ones.
template <class Fused>
void runFusedBlocks(benchmark::State& state, int warmBlocks) {
    auto fused = std::make_unique<Fused>();
    TestLoopCursor cursor;
    for (int b = 0; b < warmBlocks; ++b) fused->render(cursor.next());
    for (auto _ : state) {
        fused->render(cursor.next());
        benchmark::DoNotOptimize(fused->out[applicationBlockSize - 1]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * applicationBlockSize);
}

}  // namespace brellin::bench
