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
    /// Resolves the parameters (and starts the walk) first: the path of
    /// varying bounds and of the first value.
    TemporalDraw drawResolved(double elapsed, std::int64_t counter, std::uint64_t& rng);
    /// One move of the walk: the single home of its arithmetic, so both paths
    /// yield the same bits.
    double walk(double lo, double hi, double stepMagnitude, std::uint64_t& rng);

    TemporalParameter _lo;
    TemporalParameter _hi;
    TemporalParameter _stepSize;
    std::optional<double> _explicitStart;
    // What a draw with constant bounds reads, side by side: resolving three
    // parameters per value cost a stack frame and three tests.
    double _current = 0.0;
    double _loValue;
    double _hiValue;
    double _stepMagnitude;
    bool _initialised = false;
    bool _constantBounds;
};

}  // namespace brellin
