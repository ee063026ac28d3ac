/*
 * Steps an index through the list and counts a cycle at each wrap, leaving the random state alone.
 */
#include "BrellinSynth/Sequencing/TemporalSequence.h"

#include <utility>

namespace brellin {

TemporalSequence::TemporalSequence(std::vector<TemporalParameter> values, std::int64_t repeats)
    : _values(std::move(values)), _repeats(repeats) {}

std::optional<double> TemporalSequence::nextValue(double elapsed, std::int64_t counter, std::uint64_t&) {
    if (isExhausted() || _values.empty()) return std::nullopt;
    const double value = _values[_index].resolve(elapsed, counter);
    // With 3 values and 2 repeats, the sixth call brings the count to 2 and ends the sequence.
    if (++_index == _values.size()) {
        _index = 0;
        ++_cycleCount;
    }
    return value;
}

void TemporalSequence::reset() {
    _index = 0;
    _cycleCount = 0;
}

}  // namespace brellin
