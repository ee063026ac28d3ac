#pragma once
// One of its values, picked afresh by each call (index = state modulo count).
// Without values it gives nothing and counts nothing.
#include "BrellinSynth/Sequencing/TemporalAlgorithmBase.h"
#include "BrellinSynth/Sequencing/TemporalParameter.h"

#include <vector>

namespace brellin {

class TemporalRandomPick final : public TemporalAlgorithmBase {
public:
    explicit TemporalRandomPick(std::vector<TemporalParameter> values, std::int64_t repeats = -1);

    std::optional<double> nextValue(double elapsed, std::int64_t counter, std::uint64_t& rng) override;

private:
    std::vector<TemporalParameter> _values;
};

}  // namespace brellin
