/*
 * Keeps a position in a list of parameters and a count of finished passes, which together decide
 * the next value and when the sequence is spent.
 */
#pragma once
// Its values in order, the whole list `repeats` times (negative: for ever).
#include "BrellinSynth/Sequencing/TemporalAlgorithm.h"
#include "BrellinSynth/Sequencing/TemporalParameter.h"

#include <cstddef>
#include <vector>

namespace brellin {

class TemporalSequence final : public TemporalAlgorithm {
public:
    explicit TemporalSequence(std::vector<TemporalParameter> values, std::int64_t repeats = -1);

    std::optional<double> nextValue(double elapsed, std::int64_t counter, std::uint64_t& rng) override;
    void reset() override;
    bool isExhausted() const override { return _repeats >= 0 && _cycleCount >= _repeats; }

private:
    std::vector<TemporalParameter> _values;
    // Counted in whole passes, not in single values as TemporalAlgorithmBase does.
    std::int64_t _repeats;
    // Stays below the size of a list that has values.
    std::size_t _index = 0;
    std::int64_t _cycleCount = 0;
};

}  // namespace brellin
