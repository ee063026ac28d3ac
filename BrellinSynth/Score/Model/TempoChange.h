#pragma once
// A new tempo from the start of a measure.
#include "BrellinSynth/Score/Values/ValueSupport.h"

#include <cstddef>

namespace brellin {

class TempoChange {
public:
    /// measure >= 1 (1-based) and bpm > 0, else the program stops.
    TempoChange(int measure, double bpm);

    int measure() const noexcept { return _measure; }
    /// Quarter notes per minute.
    double bpm() const noexcept { return _bpm; }

    friend bool operator==(const TempoChange&, const TempoChange&) = default;
    std::size_t hashValue() const noexcept { return ValueHasher().add(_measure).add(_bpm).value(); }

private:
    int _measure;
    double _bpm;
};

}  // namespace brellin

BRELLIN_VALUE_HASH(brellin::TempoChange);
