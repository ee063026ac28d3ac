#include "BrellinSynth/Patterns/ValuePatternEngines.h"

namespace brellin {

std::optional<double> SeriesPatternEngine::next() {
    if (isExhausted()) return std::nullopt;
    const double value = static_cast<double>(_index) * _step + _start;
    ++_index;
    return value;
}

std::optional<double> GeometricPatternEngine::next() {
    if (isExhausted()) return std::nullopt;
    const double value = _current;
    _current = _ratio * _current;
    ++_index;
    return value;
}

}  // namespace brellin
