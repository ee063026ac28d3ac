/*
 * Multiplies the input by a sine carrier in one oversampled generator: a 440 Hz tone against the
 * 220 Hz default gives 220 and 660 Hz. Only the carrier frequency is live; the oversampling factor
 * is fixed when effect builds the generator.
 */
#include "BrellinFuzzmoor/Pedals/Modulation/RingModulatorPedal.h"

#include "BrellinFuzzmoor/Generators/OversampledRingModulator.h"

namespace fuzzmoor {

RingModulatorPedal::RingModulatorPedal(int inputBus, int outputBus)
    : Pedal({.name = "Ring Modulator", .inputBus = inputBus, .outputBus = outputBus, .initialMix = 0.5}) {}

std::string RingModulatorPedal::summary() const {
    return "Multiplies your signal by a tunable carrier for metallic, bell-like, and robotic tones.";
}

std::vector<PedalKnob> RingModulatorPedal::effectKnobs() const {
    return {{"Frequency", frequency.node(), frequencyRange}};
}

brellin::ValidGeneratorInput RingModulatorPedal::effect(const brellin::ValidGeneratorInput& input) {
    // At 48 kHz a 23 kHz partial and a 2 kHz carrier sum to 25 kHz, which would fold to 23 kHz; at
    // twice the rate the limit is 48 kHz and the sum fits.
    return std::make_shared<OversampledRingModulator>(
        OversampledRingModulator::Parameters{.input = input, .freq = frequency.node(), .oversample = oversample});
}

}  // namespace fuzzmoor
