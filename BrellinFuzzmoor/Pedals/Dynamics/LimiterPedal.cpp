/*
 * Multiplies the input by Boost and passes the product to a look-ahead limiter, with all three
 * knobs feeding the graph as live nodes.
 */
#include "BrellinFuzzmoor/Pedals/Dynamics/LimiterPedal.h"

#include "BrellinFuzzmoor/Pedals/PedalType.h"
#include "BrellinSynth/Generators/Dynamics/LookAheadLimiter.h"
#include "BrellinSynth/Generators/Math/GeneratorOperators.h"

#include <memory>

namespace fuzzmoor {

LimiterPedal::LimiterPedal(int inputBus, int outputBus)
    : Pedal({.name = PedalType::limiter.rawValue(), .inputBus = inputBus, .outputBus = outputBus, .initialMix = 1.0}) {}

std::string LimiterPedal::summary() const {
    return "Brick-wall limiter with an input boost to push level safely to the ceiling.";
}

std::vector<PedalKnob> LimiterPedal::effectKnobs() const {
    return {{"Boost", boost.node(), boostRange},
            {"Ceiling", ceiling.node(), ceilingRange},
            {"Release", release.node(), releaseRange}};
}

brellin::ValidGeneratorInput LimiterPedal::effect(const brellin::ValidGeneratorInput& input) {
    using brellin::operator*;
    // Boost comes first, so it decides how hard the limiter works: a 0.2 peak boosted by 4 is 0.8,
    // under a 0.95 ceiling, while by 12 it is 2.4 and must be cut to about 0.4 of that.
    return std::make_shared<brellin::LookAheadLimiter>(brellin::LookAheadLimiter::Parameters{
        .in = input * boost.node(),
        .maxAmp = ceiling.node(),
        .releaseTime = release.node(),
        .lookAhead = lookAheadTime,
        .sampleRate = sampleRate(),
    });
}

}  // namespace fuzzmoor
