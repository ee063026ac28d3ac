/*
 * Follows the input's amplitude and turns it into the centre frequency of a filter on that same
 * input. The envelope only steers the filter and is not heard itself.
 */
#include "BrellinFuzzmoor/Pedals/Filter/AutoWahPedal.h"

#include "BrellinSynth/Generators/Dynamics/AmplitudeFollower.h"
#include "BrellinSynth/Generators/Filters/SVF.h"
#include "BrellinSynth/Generators/Math/Clip.h"
#include "BrellinSynth/Generators/Math/GeneratorOperators.h"
#include "BrellinSynth/Generators/Math/LinExp.h"
#include "BrellinSynth/Generators/Routing/ChannelSelect.h"

#include <memory>

namespace fuzzmoor {

AutoWahPedal::AutoWahPedal(int inputBus, int outputBus)
    : Pedal({.name = "Auto-Wah", .inputBus = inputBus, .outputBus = outputBus, .initialMix = 1.0}) {}

std::string AutoWahPedal::summary() const {
    return "Touch-sensitive wah that sweeps a resonant filter from your playing dynamics.";
}

std::vector<PedalKnob> AutoWahPedal::effectKnobs() const {
    return {{"Sensitivity", sensitivity.node(), sensitivityRange},
            {"Resonance", resonance.node(), resonanceRange},
            {"Range", range.node(), rangeRange}};
}

brellin::ValidGeneratorInput AutoWahPedal::effect(const brellin::ValidGeneratorInput& input) {
    using brellin::operator*;
    auto envelope = std::make_shared<brellin::AmplitudeFollower::Audio>(
        brellin::AmplitudeFollower::Parameters{.in = input, .attack = attackTime, .release = releaseTime});
    // With Sensitivity at 2, an envelope of 0.25 gives 0.5, and anything from 0.5 up stays at 1,
    // so loud playing cannot push the sweep past Range. Sensitivity at 0 holds the filter at
    // freqLo.
    auto level = std::make_shared<brellin::Clip::Audio>(
        brellin::Clip::Parameters{.in = envelope * sensitivity.node(), .lo = envFloor, .hi = envCeiling});
    // Equal steps in level give equal frequency ratios: with Range at 2400 Hz, a level of 0.5
    // lands on the square root of 200 x 2400, about 693 Hz, not the midpoint of 1300. Both ends
    // must stay above zero for this.
    auto centre = std::make_shared<brellin::LinExp::Audio>(brellin::LinExp::Parameters{
        .in = level,
        .inLo = envFloor,
        .inHi = envCeiling,
        .outLo = freqLo,
        .outHi = range.node(),
    });
    auto filter = std::make_shared<brellin::SVF::Audio>(
        brellin::SVF::Parameters{.input = input, .freq = centre, .q = resonance.node()});
    return filter->bandpass();
}

}  // namespace fuzzmoor
