/*
 * Feeds the input through a plate reverb and folds its two channels into one signal. The four
 * knobs are passed to the generator as live nodes, while the modulation rate, pre-delay and mix
 * are constants.
 */
#include "BrellinFuzzmoor/Pedals/Reverb/PlateReverbPedal.h"

#include "BrellinSynth/Generators/Reverb/PlateReverb.h"

namespace fuzzmoor {

using namespace reverb;

PlateReverbPedal::PlateReverbPedal(int inputBus, int outputBus)
    : Pedal({.name = "Plate Reverb", .inputBus = inputBus, .outputBus = outputBus, .initialMix = 0.3}) {}

std::string PlateReverbPedal::summary() const {
    return "Warm, dense plate reverb with gentle modulation — a lush, classic studio ambience.";
}

std::vector<PedalKnob> PlateReverbPedal::effectKnobs() const {
    return {{"Decay", decay.node(), decayRange},
            {"Tone", tone.node(), normalizedRange},
            {"Damp", damp.node(), normalizedRange},
            {"Mod", mod.node(), normalizedRange}};
}

brellin::ValidGeneratorInput PlateReverbPedal::effect(const brellin::ValidGeneratorInput& input) {
    // Tone sets the plate's bandwidth and Damp its damping, two separate inputs. The plate's own
    // mix is fully wet, which leaves the dry balance to the pedal's mix; lowering it here would
    // put dry signal into the wet path.
    return halvedSum(std::make_shared<brellin::PlateReverb::Audio>(brellin::PlateReverb::Parameters{
        .input = input,
        .decay = decay.node(),
        .bandwidth = tone.node(),
        .damping = damp.node(),
        .modDepth = mod.node(),
        .modRate = modRate,
        .preDelay = 0.0,
        .mix = plateWetMix,
        .sampleRate = sampleRate()}));
}

}  // namespace fuzzmoor
