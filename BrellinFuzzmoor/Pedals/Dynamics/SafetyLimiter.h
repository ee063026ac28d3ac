#pragma once
// The safety limiter the compressor and the sustainer share: a brick-wall
// look-ahead limiter that runs beside the compressed signal all the time,
// and a live switch that picks one of the two. Switching jumps between the
// plain signal and the limited one, which is the look-ahead late, so it can
// click; it needs no rebuild.
#include "BrellinFuzzmoor/Pedals/PedalControls.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <memory>
#include <vector>

namespace brellin {
class UIParamNode;
}

namespace fuzzmoor {

struct SafetyLimiter {
    /// The limiter's ceiling, linear.
    double ceiling;
    double lookAheadTime;
    double releaseTime;
    /// The switch's values, as saved.
    double offValue;
    double onValue;

    /// "Off" and "On": the switch's one list of options.
    std::vector<PedalSwitch::Option> options() const;
    /// The "Safety" switch over `node`: live, not tempo-dependent.
    PedalSwitch control(const std::shared_ptr<brellin::UIParamNode>& node) const;
    /// `compressed`, or its limited form while `node` is at the on value,
    /// the limiter's look-ahead counted at `sampleRate`. Graph-build only.
    brellin::ValidGeneratorInput apply(const brellin::ValidGeneratorInput& compressed,
                                       const std::shared_ptr<brellin::UIParamNode>& node, double sampleRate) const;
};

}  // namespace fuzzmoor
