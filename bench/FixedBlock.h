#pragma once
// A source whose block was written once, for benchmarks that time what a
// generator does to its input: its compute costs next to nothing.
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "bench/BenchSupport.h"

#include <algorithm>
#include <random>
#include <vector>

namespace brellin::bench {

/// Hands back the same block on every compute.
class FixedBlock final : public AudioGenerator {
public:
    explicit FixedBlock(const std::vector<double>& samples) : AudioGenerator(1) {
        std::copy(samples.begin(), samples.end(), _result.channel(0));
    }
    BlockResult computeSamples(const SynthGraph&, int count) override {
        checkCount(count);
        return _result.view();
    }
};

/// One application block of uniform noise in -1...1, the same every run.
inline std::vector<double> noiseBlock() {
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<double> block(applicationBlockSize);
    for (double& x : block) x = unit(random);
    return block;
}

}  // namespace brellin::bench
