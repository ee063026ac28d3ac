#include "BrellinSynth/Score/Values/RepeatStructure.h"

namespace brellin {

const RepeatStructure& RepeatStructure::none() {
    static const RepeatStructure empty;
    return empty;
}

std::size_t RepeatStructure::hashValue() const noexcept {
    // Sets iterate in order, so equal sets feed equal sequences however they
    // were filled.
    ValueHasher hasher;
    for (const std::set<int>* measures : {&forwardRepeatMeasures, &backwardRepeatMeasures}) {
        hasher.add(measures->size());
        for (const int measure : *measures) hasher.add(measure);
    }
    hasher.add(endings.size());
    for (const Ending& ending : endings) hasher.add(ending.hashValue());
    return hasher.value();
}

}  // namespace brellin
