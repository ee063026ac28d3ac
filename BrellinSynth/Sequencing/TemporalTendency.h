#pragma once
// A tendency mask: one draw of a distribution whose parameters may move with
// the elapsed time (envelopes) or the counter (functions).
#include "BrellinSynth/Random/DistributionKind.h"
#include "BrellinSynth/Sequencing/TemporalAlgorithmBase.h"
#include "BrellinSynth/Sequencing/TemporalParameter.h"

#include <optional>

namespace brellin {

class TemporalTendency final : public TemporalAlgorithmBase {
public:
    TemporalTendency(DistributionKind distribution, TemporalParameter parX, TemporalParameter parY,
                     std::optional<TemporalParameter> parA = std::nullopt,
                     std::optional<TemporalParameter> parB = std::nullopt, std::int64_t repeats = -1);

    std::optional<double> nextValue(double elapsed, std::int64_t counter, std::uint64_t& rng) override;

private:
    DistributionKind _distribution;
    TemporalParameter _parX;
    TemporalParameter _parY;
    std::optional<TemporalParameter> _parA;
    std::optional<TemporalParameter> _parB;
};

}  // namespace brellin
