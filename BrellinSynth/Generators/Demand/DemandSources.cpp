#include "BrellinSynth/Generators/Demand/DemandSources.h"

#include <utility>

namespace brellin {

DemandSequence::DemandSequence(std::vector<double> values, std::int64_t repeats)
    : _values(std::move(values)), _repeats(repeats) {}

std::optional<double> DemandSequence::nextValue() {
    if (isExhausted() || _values.empty()) return std::nullopt;
    const double value = _values[static_cast<std::size_t>(_index)];
    if (++_index == static_cast<std::int64_t>(_values.size())) {
        _index = 0;
        ++_cycleCount;
    }
    return value;
}

void DemandSequence::reset() {
    _index = 0;
    _cycleCount = 0;
}

bool DemandSequence::isExhausted() const { return _repeats >= 0 && _cycleCount >= _repeats; }

}  // namespace brellin
