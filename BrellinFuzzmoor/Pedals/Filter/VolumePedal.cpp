/*
 * Uses the pedal position, once smoothed, directly as a linear gain on the input, so a position of
 * 0.5 halves the amplitude, about 6 dB down.
 */
#include "BrellinFuzzmoor/Pedals/Filter/VolumePedal.h"

#include "BrellinSynth/Generators/Filters/Lag.h"
#include "BrellinSynth/Generators/Math/GeneratorOperators.h"

#include <memory>

namespace fuzzmoor {

VolumePedal::VolumePedal(int inputBus, int outputBus)
    : Pedal({.name = "Volume", .inputBus = inputBus, .outputBus = outputBus, .initialMix = 1.0}) {}

std::string VolumePedal::summary() const { return "Foot-controlled volume — sweep from silence to unity gain."; }

std::vector<PedalKnob> VolumePedal::effectKnobs() const { return {{"Position", position.node(), positionRange}}; }

brellin::ValidGeneratorInput VolumePedal::effect(const brellin::ValidGeneratorInput& input) {
    using brellin::operator*;
    // Without the lag, a sudden change of position would step the gain and could click.
    auto gain = std::make_shared<brellin::Lag::Control>(
        brellin::Lag::Parameters{.in = position.node(), .time = smoothingTime});
    return input * gain;
}

}  // namespace fuzzmoor
