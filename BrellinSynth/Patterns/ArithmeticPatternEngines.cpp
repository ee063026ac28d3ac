/*
 * Each step draws one source value, folds it into stored state and returns the result; reset()
 * rewinds the source and that state together.
 */
#include "BrellinSynth/Patterns/ArithmeticPatternEngines.h"

namespace brellin {

PatternStep<double> AccumulatePatternEngine::nextStep() {
    const std::optional<double> v = _pattern.next();
    if (!v) return std::nullopt;
    _total = *v + _total;
    return _total;
}

void AccumulatePatternEngine::reset() {
    _pattern.reset();
    _total = _initial;
}

PatternStep<double> DifferencePatternEngine::nextStep() {
    const std::optional<double> v = _pattern.next();
    if (!v) return std::nullopt;
    // A source of 3, 5, 4 gives 3, 2, -1.
    const double result = _hasPrevious ? *v - _previous : *v;
    _previous = *v;
    _hasPrevious = true;
    return result;
}

void DifferencePatternEngine::reset() {
    _pattern.reset();
    _previous = 0.0;
    _hasPrevious = false;
}

PatternStep<double> SmoothPatternEngine::nextStep() {
    const std::optional<double> v = _pattern.next();
    if (!v) return std::nullopt;
    // The previous output feeds back, not the previous input: with both factors 0.5, 4 then 8
    // gives 4 then 6.
    const double result = _hasPrevious ? _previous * _coefficient + *v * _complement : *v;
    _previous = result;
    _hasPrevious = true;
    return result;
}

void SmoothPatternEngine::reset() {
    _pattern.reset();
    _previous = 0.0;
    _hasPrevious = false;
}

}  // namespace brellin
