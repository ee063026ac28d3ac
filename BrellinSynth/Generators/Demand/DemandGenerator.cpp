/*
 * Collects values through nextValue(), so the source stays advanced afterwards, for every
 * generator that shares it; a count of 0 leaves it untouched.
 */
#include "BrellinSynth/Generators/Demand/DemandGenerator.h"

#include "Platform/Precondition.h"

namespace brellin {

std::vector<double> DemandGenerator::samples(std::int64_t count) {
    platform::precondition(count >= 0, "DemandGenerator::samples: negative count");
    std::vector<double> values;
    for (std::int64_t i = 0; i < count; ++i) {
        const std::optional<double> value = nextValue();
        if (!value) break;
        values.push_back(*value);
    }
    return values;
}

}  // namespace brellin
