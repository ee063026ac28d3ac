/*
 * Builds the wah's graph: the position node is lagged at control rate, mapped to a centre
 * frequency at audio rate, and used to tune a state-variable filter whose band-pass output is the
 * effect.
 */
#include "BrellinFuzzmoor/Pedals/Filter/WahPedal.h"

#include "BrellinSynth/Generators/Filters/Lag.h"
#include "BrellinSynth/Generators/Filters/SVF.h"
#include "BrellinSynth/Generators/Math/LinExp.h"
#include "BrellinSynth/Generators/Routing/ChannelSelect.h"

#include <memory>

namespace fuzzmoor {

WahPedal::WahPedal(int inputBus, int outputBus)
    : Pedal({.name = "Wah", .inputBus = inputBus, .outputBus = outputBus, .initialMix = 1.0}) {}

std::string WahPedal::summary() const {
    return "Foot-swept resonant filter — the classic wah voice, driven by pedal position.";
}

std::vector<PedalKnob> WahPedal::effectKnobs() const {
    return {{"Position", position.node(), positionRange}, {"Resonance", resonance.node(), resonanceRange}};
}

brellin::ValidGeneratorInput WahPedal::effect(const brellin::ValidGeneratorInput& input) {
    auto smoothed = std::make_shared<brellin::Lag::Control>(
        brellin::Lag::Parameters{.in = position.node(), .time = smoothingTime});
    // The map moves by equal ratios: position 0.5 gives 400 * sqrt(2200 / 400), about 938 Hz,
    // where a linear map would give 1300. The lag comes first, so a jump in position reaches the
    // filter as a glide.
    auto centre = std::make_shared<brellin::LinExp::Audio>(brellin::LinExp::Parameters{
        .in = smoothed,
        .inLo = positionRange.lower,
        .inHi = positionRange.upper,
        .outLo = freqLo,
        .outHi = freqHi,
    });
    auto filter = std::make_shared<brellin::SVF::Audio>(
        brellin::SVF::Parameters{.input = input, .freq = centre, .q = resonance.node()});
    return filter->bandpass();
}

}  // namespace fuzzmoor
