/*
 * Supplies both halves of the safety switch, the control and the signal path it selects, over a
 * node the caller passes in. The struct holds settings only, so each apply() call builds a new
 * limiter.
 */
#include "BrellinFuzzmoor/Pedals/Dynamics/SafetyLimiter.h"

#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "BrellinSynth/Generators/Dynamics/LookAheadLimiter.h"
#include "BrellinSynth/Generators/Routing/Select.h"

namespace fuzzmoor {

// These values reach apply() as the selector's index, so they must match the order of its inputs.
std::vector<PedalSwitch::Option> SafetyLimiter::options() const { return {{"Off", offValue}, {"On", onValue}}; }

PedalSwitch SafetyLimiter::control(const std::shared_ptr<brellin::UIParamNode>& node) const {
    return PedalSwitch({.label = "Safety", .node = node, .options = options()});
}

brellin::ValidGeneratorInput SafetyLimiter::apply(const brellin::ValidGeneratorInput& compressed,
                                                  const std::shared_ptr<brellin::UIParamNode>& node,
                                                  double sampleRate) const {
    // Built whatever the switch says, so that both inputs exist when the selector changes over.
    auto limited = std::make_shared<brellin::LookAheadLimiter>(brellin::LookAheadLimiter::Parameters{
        .in = compressed, .maxAmp = ceiling, .releaseTime = releaseTime, .lookAhead = lookAheadTime,
        .sampleRate = sampleRate});
    // The switch's value is the index: Off (0) the plain signal, On (1) the limited one.
    return std::make_shared<brellin::Select::Audio>(node, std::vector<brellin::ValidGeneratorInput>{compressed, limited});
}

}  // namespace fuzzmoor
