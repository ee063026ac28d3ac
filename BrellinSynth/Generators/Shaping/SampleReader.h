#pragma once
// How the shapers read an input: a generator sample by sample, with a
// stand-in value past the end of a short pull (and throughout a pull without
// a channel); anything else once per block as its scalar.
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <algorithm>

namespace brellin {

struct SampleReader {
    const double* samples = nullptr;
    int length = 0;
    double scalar = 0.0;
    bool perSample = false;

    double at(int i, double pastEnd = 0.0) const { return perSample ? (i < length ? samples[i] : pastEnd) : scalar; }

    static SampleReader read(const ValidGeneratorInput& input, bool isGenerator, const SynthGraph& graph, int count) {
        const InputSamples read = input.readAllowingShortPull(graph, count, isGenerator);
        SampleReader reader;
        if (read.isScalar) {
            reader.scalar = read.scalar;
            return reader;
        }
        reader.perSample = true;
        reader.samples = read.pulledChannel(0);
        reader.length = reader.samples != nullptr ? std::min(count, read.pulled.length) : 0;
        return reader;
    }
};

}  // namespace brellin
