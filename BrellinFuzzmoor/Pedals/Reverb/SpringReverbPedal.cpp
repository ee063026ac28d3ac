/*
 * Runs the pedal's input through one spring-tank generator whose decay, tension and damping follow
 * the pedal's own parameter nodes.
 */
#include "BrellinFuzzmoor/Pedals/Reverb/SpringReverbPedal.h"

#include "BrellinSynth/Generators/Reverb/SpringReverb.h"

namespace fuzzmoor {

using namespace reverb;

SpringReverbPedal::SpringReverbPedal(int inputBus, int outputBus)
    : Pedal({.name = "Spring Reverb", .inputBus = inputBus, .outputBus = outputBus, .initialMix = 0.3}) {}

std::string SpringReverbPedal::summary() const {
    return "Vintage spring-tank reverb — drippy, boingy surf and amp-style ambience.";
}

// Saved rigs hold knob values by position, so swapping the first two rows would load a saved decay
// into the tension knob.
std::vector<PedalKnob> SpringReverbPedal::effectKnobs() const {
    return {{"Decay", decay.node(), decayRange},
            {"Tension", tension.node(), normalizedRange},
            {"Damp", damp.node(), normalizedRange}};
}

brellin::ValidGeneratorInput SpringReverbPedal::effect(const brellin::ValidGeneratorInput& input) {
    // The generator's own mix is fixed at 1.0, fully wet, so any dry signal has to be blended in
    // outside it.
    return std::make_shared<brellin::SpringReverb::Audio>(brellin::SpringReverb::Parameters{
        .input = input,
        .decay = decay.node(),
        .tension = tension.node(),
        .damping = damp.node(),
        .mix = springWetMix,
        .preDelay = preDelay,
        .sampleRate = sampleRate(),
        .stereo = false});
}

}  // namespace fuzzmoor
