#pragma once
// A bounded random walk: each value moves from the last by up to |step|,
// then is held within [lo, hi] (lower bound first, so with lo above hi the
// walk sits on hi). Without a start it begins at the bounds' midpoint.
#include "BrellinSynth/Sequencing/TemporalAlgorithmBase.h"
#include "BrellinSynth/Sequencing/TemporalParameter.h"

#include <optional>

namespace brellin {

class TemporalBrownian final : public TemporalAlgorithmBase {
public:
    TemporalBrownian(TemporalParameter lo, TemporalParameter hi, TemporalParameter stepSize,
                     std::optional<double> start = std::nullopt, std::int64_t repeats = -1);

    std::optional<double> nextValue(double elapsed, std::int64_t counter, std::uint64_t& rng) override;
    TemporalDraw draw(double elapsed, std::int64_t counter, std::uint64_t& rng) override;
    void reset() override;

private:
    TemporalParameter _lo;
    TemporalParameter _hi;
    TemporalParameter _stepSize;
    std::optional<double> _explicitStart;
    double _current = 0.0;
    bool _initialised = false;
};

}  // namespace brellin
