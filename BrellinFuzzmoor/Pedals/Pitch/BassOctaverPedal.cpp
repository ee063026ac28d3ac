/*
 * Makes two sub-octave voices by two methods at once and lets a live selector choose between the
 * methods. The input forks into a level envelope and a band-limited copy; that copy feeds both the
 * dividers and the pitch tracker. Each resulting voice is low-passed, then scaled by the shared
 * envelope. The knobs and the switch hand out the same parameter nodes the graph reads.
 */
#include "BrellinFuzzmoor/Pedals/Pitch/BassOctaverPedal.h"

#include "BrellinFuzzmoor/Generators/SubOctaveDivider.h"
#include "BrellinSynth/Generators/Analysis/FreqTracker.h"
#include "BrellinSynth/Generators/Dynamics/AmplitudeFollower.h"
#include "BrellinSynth/Generators/Filters/RBJBiquads.h"
#include "BrellinSynth/Generators/Math/GeneratorOperators.h"
#include "BrellinSynth/Generators/Math/UnaryMath.h"
#include "BrellinSynth/Generators/Oscillators/OscSquare.h"
#include "BrellinSynth/Generators/Routing/ChannelSelect.h"
#include "BrellinSynth/Generators/Routing/Select.h"

namespace fuzzmoor {

// effect() adds the dry note itself through Direct, so the mix starts fully wet.
BassOctaverPedal::BassOctaverPedal(int inputBus, int outputBus)
    : Pedal({.name = "Bass Octaver", .inputBus = inputBus, .outputBus = outputBus, .initialMix = 1.0}) {}

std::string BassOctaverPedal::summary() const { return "Adds a sub-octave below your note for bass-like weight."; }

std::vector<PedalKnob> BassOctaverPedal::effectKnobs() const {
    return {{"OCT 1", oct1.node(), levelRange}, {"OCT 2", oct2.node(), levelRange}, {"Direct", direct.node(), levelRange}};
}

std::vector<PedalSwitch> BassOctaverPedal::effectSwitches() const {
    // The option values double as positions in the Select lists built in effect(), so the two must
    // change together.
    return {PedalSwitch({.label = "Mode",
                         .node = mode.node(),
                         .options = {{"Flip", modeFlipFlopValue}, {"Track", modeTrackingValue}}})};
}

brellin::ValidGeneratorInput BassOctaverPedal::effect(const brellin::ValidGeneratorInput& input) {
    using brellin::operator*;
    using brellin::operator+;
    auto lowPass = [](const brellin::ValidGeneratorInput& x, double freq) -> brellin::ValidGeneratorInput {
        return std::make_shared<brellin::RBJLowPass::Audio>(brellin::RBJLowPass::Parameters{.input = x, .freq = freq, .q = filterQ});
    };
    // Follows the raw input, not the band-limited copy, so content above the 500 Hz cutoff still
    // counts towards the level.
    const brellin::ValidGeneratorInput envelope = std::make_shared<brellin::AmplitudeFollower::Audio>(
        brellin::AmplitudeFollower::Parameters{.in = input, .attack = envAttack, .release = envRelease});

    // Flip: the fundamental made into edges, divided.
    const brellin::ValidGeneratorInput conditioned = lowPass(
        std::make_shared<brellin::RBJHighPass::Audio>(brellin::RBJHighPass::Parameters{.input = input, .freq = dcBlockFreq, .q = filterQ}),
        conditionCutoff);
    const auto limited = std::make_shared<brellin::Tanh::Audio>(conditioned, limiterDrive);
    // Captures effect()'s locals by reference, so it must be called only before effect() returns.
    auto divided = [&](int divisor) {
        return lowPass(std::make_shared<SubOctaveDivider>(SubOctaveDivider::Parameters{.input = limited, .divisor = divisor}),
                       subToneCutoff) *
               envelope;
    };
    // Divisors 2 and 4 take a 110 Hz note to 55 Hz and 27.5 Hz.
    const brellin::ValidGeneratorInput flip1 = divided(divisorOctave1);
    const brellin::ValidGeneratorInput flip2 = divided(divisorOctave2);

    // Track: squares at the tracked pitch's octaves.
    const auto tracker = std::make_shared<brellin::FreqTracker>(brellin::FreqTracker::Parameters{
        .in = conditioned, .fftSize = trackFftSize, .minFreq = trackMinFreq, .maxFreq = trackMaxFreq, .decimation = trackDecimation});
    const auto frequency = tracker->frequency();
    // The ratio multiplies the live tracked frequency, so the oscillator glides with the tracker:
    // 110 Hz at 0.5 plays 55 Hz.
    auto square = [&](double ratio) {
        return lowPass(std::make_shared<brellin::OscSquare::Audio>(brellin::OscSquare::Parameters{.freq = frequency * ratio}),
                       subToneCutoff) *
               envelope;
    };
    const brellin::ValidGeneratorInput track1 = square(octave1Ratio);
    const brellin::ValidGeneratorInput track2 = square(octave2Ratio);

    // Mode 0 becomes 0.5 and mode 1 becomes 1.5, so cutting to a whole index still gives 0 or 1 if
    // the value is slightly low.
    const auto which = mode.node() + selectRoundingBias;
    const auto octave1 = std::make_shared<brellin::Select::Audio>(which, std::vector<brellin::ValidGeneratorInput>{flip1, track1});
    const auto octave2 = std::make_shared<brellin::Select::Audio>(which, std::vector<brellin::ValidGeneratorInput>{flip2, track2});
    // A plain sum with no normalising: at the defaults it is the input plus 0.7 of the first
    // octave, with the second multiplied by 0.
    return input * direct.node() + octave1 * oct1.node() + octave2 * oct2.node();
}

}  // namespace fuzzmoor
