#pragma once
// A volta bracket: the ending's number and the measures it spans. One that
// breaks its rules stops the program, so readers of outside data test the
// rules before they build one.
#include "BrellinSynth/Score/Values/ValueSupport.h"

#include <cstddef>

namespace brellin {

class Ending {
public:
    /// number >= 1, startMeasure >= 1 and stopMeasure >= startMeasure.
    Ending(int number, int startMeasure, int stopMeasure);

    int number() const noexcept { return _number; }
    int startMeasure() const noexcept { return _startMeasure; }
    int stopMeasure() const noexcept { return _stopMeasure; }

    friend bool operator==(const Ending&, const Ending&) = default;
    std::size_t hashValue() const noexcept {
        return ValueHasher().add(_number).add(_startMeasure).add(_stopMeasure).value();
    }

private:
    int _number;
    int _startMeasure;
    int _stopMeasure;
};

}  // namespace brellin

BRELLIN_VALUE_HASH(brellin::Ending);
