#pragma once
// Pulls one generator block after block on an engine of its own, as a
// synthesizer's render would: a new segment serial each block, one
// application block each pull. For benchmarks that time a generator alone.
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Graph/Generator.h"
#include "BrellinSynth/Graph/SynthGraph.h"
#include "bench/BenchSupport.h"

#include <memory>
#include <utility>

namespace brellin::bench {

class Puller {
public:
    explicit Puller(std::shared_ptr<Generator> generator)
        : _engine(SynthesisEngine::make(applicationConfig())),
          _graph(_engine.get(), 0, applicationBlockSize),
          _generator(std::move(generator)) {}

    BlockResult next() {
        _engine->advanceSegmentSerial();
        return _generator->calculatedSamples(_graph, applicationBlockSize);
    }

private:
    std::shared_ptr<SynthesisEngine> _engine;
    SynthGraph _graph;
    std::shared_ptr<Generator> _generator;
};

}  // namespace brellin::bench
