/*
 * Steps the numeric series: the arithmetic one recomputes each value from its index, the geometric
 * one hands out its running product before multiplying it.
 */
#include "BrellinSynth/Patterns/ValuePatternEngines.h"

namespace brellin {

PatternStep<double> SeriesPatternEngine::nextStep() {
    if (isExhausted()) return std::nullopt;
    const double value = static_cast<double>(_index) * _step + _start;
    ++_index;
    return value;
}

PatternStep<double> GeometricPatternEngine::nextStep() {
    if (isExhausted()) return std::nullopt;
    const double value = _current;
    _current = _ratio * _current;
    ++_index;
    return value;
}

}  // namespace brellin
