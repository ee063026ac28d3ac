/*
 * Supplies the defaults a generator inherits for integer, smoothing and single-channel reads, each
 * derived from its own float value, rate or pull.
 */
#include "BrellinSynth/Graph/Generator.h"

#include "BrellinSynth/Graph/GeneratorHelpers.h"
#include "Platform/Precondition.h"

namespace brellin {

namespace {
alignas(64) const double zeros[blockResultCapacity] = {};
}

const double* zeroSamples() { return zeros; }

std::int64_t Generator::intValue(const SynthGraph& graph) { return saturatingInt64(floatValue(graph)); }

bool Generator::needsInterpolation() const { return rate() == ProcessingRate::control; }

const double* Generator::sampleBlock(const SynthGraph& graph, int count, double previousValue) {
    (void)previousValue;
    const BlockResult result = calculatedSamples(graph, count);
    // A result without channels has no pointer to hand out, so the shared zeros, sized for the
    // largest block, stand in.
    if (result.empty()) return zeroSamples();
    return result.channel(0);
}

}  // namespace brellin
