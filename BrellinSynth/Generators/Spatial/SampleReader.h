#pragma once
// Reading an input sample by sample when it may be a generator (pulled once
// per block, followed per sample) or anything else (read once per block as a
// value), through one reader for both.
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <algorithm>

namespace brellin {

/// One sample at a time of an input read once per block: a pulled channel (0
/// past a short pull's end), or a value for the whole block (0 for a
/// generator that gave no channel).
struct SampleReader {
    const double* samples = nullptr;
    int length = 0;
    double constant = 0.0;

    static SampleReader of(const InputSamples& in) {
        if (in.isScalar) return {nullptr, 0, in.scalar};
        const double* samples = in.pulledChannel(0);
        return {samples, samples != nullptr ? std::min(in.count, in.pulled.length) : 0, 0.0};
    }
    double operator[](int i) const { return samples != nullptr ? (i < length ? samples[i] : 0.0) : constant; }
};

/// Reads `input` for a compute of `count`: pulled when it is a generator, else
/// once as its value.
inline SampleReader readSamples(const ValidGeneratorInput& input, bool isGenerator, const SynthGraph& graph,
                                int count) {
    return SampleReader::of(input.readAllowingShortPull(graph, count, isGenerator));
}

}  // namespace brellin
