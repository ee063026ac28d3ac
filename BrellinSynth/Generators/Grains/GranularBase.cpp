/*
 * Seeds each generator's random state and supplies one block of live input, pulled or constant.
 */
#include "BrellinSynth/Generators/Grains/GranularBase.h"

#include "BrellinSynth/Random/SeedTicks.h"

#include <algorithm>

namespace brellin {

GranularBase::GranularBase(std::optional<std::uint64_t> seed) : _random(seed.has_value() ? *seed : seedTicks()) {}

const double* GranularBase::liveInputBlock(const ValidGeneratorInput& input, bool isGenerator, const SynthGraph& graph,
                                           int count, std::vector<double>& held) {
    if (isGenerator) {
        const InputSamples read = input.read(graph, count, true);
        // Falling back to `held` gives silence only while it still holds zeros; this path never
        // writes it. It needs at least `count` entries.
        if (const double* x = read.pulledChannel(0)) return x;
        return held.data();
    }
    std::fill_n(held.data(), count, input.floatValue(graph));
    return held.data();
}

}  // namespace brellin
