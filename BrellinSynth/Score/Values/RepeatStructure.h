#pragma once
// The repeats of a score or section: the measures that begin with a forward
// repeat barline, those that end with a backward one, and the volta endings
// in the order given. The sets compare as sets, whatever order filled them.
#include "BrellinSynth/Score/Values/Ending.h"
#include "BrellinSynth/Score/Values/ValueSupport.h"

#include <cstddef>
#include <set>
#include <vector>

namespace brellin {

struct RepeatStructure {
    std::set<int> forwardRepeatMeasures;
    std::set<int> backwardRepeatMeasures;
    std::vector<Ending> endings;

    /// No repeats and no endings.
    static const RepeatStructure& none();
    bool isEmpty() const noexcept {
        return forwardRepeatMeasures.empty() && backwardRepeatMeasures.empty() && endings.empty();
    }

    friend bool operator==(const RepeatStructure&, const RepeatStructure&) = default;
    std::size_t hashValue() const noexcept;
};

}  // namespace brellin

BRELLIN_VALUE_HASH(brellin::RepeatStructure);
