#pragma once
// Pulls one generator block after block on an engine of its own, as a node's
// graph pulls it, for benchmarks that time a generator against the loop it
// stands for.
//
//   bench::GeneratorPuller puller(makeChorus());
//   const BlockResult out = puller.next();
//   BENCHMARK_CAPTURE(bench::runPulled, chorus, makeChorus(), 200);
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Graph/Generator.h"
#include "BrellinSynth/Graph/SynthGraph.h"
#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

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

}  // namespace brellin::bench
