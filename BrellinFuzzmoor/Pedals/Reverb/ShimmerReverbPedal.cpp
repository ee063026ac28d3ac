/*
 * Passes the input through a ShimmerReverb generator and returns its output as the pedal's effect
 * signal. Size, Decay, Shimmer and Damp reach it as live nodes, so turning a knob changes the
 * running reverb.
 */
#include "BrellinFuzzmoor/Pedals/Reverb/ShimmerReverbPedal.h"

#include "BrellinFuzzmoor/Generators/ShimmerReverb.h"

namespace fuzzmoor {

ShimmerReverbPedal::ShimmerReverbPedal(int inputBus, int outputBus)
    : Pedal({.name = "Shimmer Reverb", .inputBus = inputBus, .outputBus = outputBus, .initialMix = 0.35}) {}

std::string ShimmerReverbPedal::summary() const {
    return "Ambient reverb whose tail climbs an octave as it sustains — glassy, ascending wash.";
}

std::vector<PedalKnob> ShimmerReverbPedal::effectKnobs() const {
    return {{"Size", size.node(), sizeRange},
            {"Decay", decay.node(), decayRange},
            {"Shimmer", shimmer.node(), shimmerRange},
            {"Damp", damp.node(), dampRange}};
}

brellin::ValidGeneratorInput ShimmerReverbPedal::effect(const brellin::ValidGeneratorInput& input) {
    // Returned without halvedSum, unlike the plate and FreeVerb pedals, so the generator's output
    // is used at its own level. Size and Decay here have their own ranges, not the room's metres
    // and seconds; maxDelay is handed over once, when the graph is built.
    return std::make_shared<ShimmerReverb>(ShimmerReverb::Parameters{.input = input,
                                                                     .maxDelay = maxDelayTime,
                                                                     .size = size.node(),
                                                                     .decay = decay.node(),
                                                                     .shimmer = shimmer.node(),
                                                                     .damp = damp.node(),
                                                                     .sampleRate = sampleRate()});
}

}  // namespace fuzzmoor
