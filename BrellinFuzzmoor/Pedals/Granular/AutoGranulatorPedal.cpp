/*
 * Measures the input's loudness and turns it into a grain size for a stereo granulator fed by the
 * same input. Two opposite level-to-size maps run side by side, and the Response switch picks
 * between them through a crossfade. Everything here is set up once per build, and the knobs and
 * the switch act through their nodes while it plays.
 */
#include "BrellinFuzzmoor/Pedals/Granular/AutoGranulatorPedal.h"

#include "BrellinFuzzmoor/Pedals/Granular/GranularGraph.h"
#include "BrellinSynth/Generators/Dynamics/AmplitudeFollower.h"
#include "BrellinSynth/Generators/Math/GeneratorOperators.h"
#include "BrellinSynth/Generators/Math/LinLin.h"
#include "BrellinSynth/Generators/Mixing/CrossFade.h"

namespace fuzzmoor {

AutoGranulatorPedal::AutoGranulatorPedal(int inputBus, int outputBus)
    : Pedal({.name = "Auto Granulator", .inputBus = inputBus, .outputBus = outputBus, .initialMix = 0.5}) {}

std::string AutoGranulatorPedal::summary() const {
    return "Granular wash whose grain size tracks your dynamics — loud shrinks grains, soft grows them.";
}

std::vector<PedalKnob> AutoGranulatorPedal::effectKnobs() const {
    return {{"Min Grain", minGrain.node(), minGrainRange},
            {"Max Grain", maxGrain.node(), maxGrainRange},
            {"Overlap", overlap.node(), overlapRange},
            {"Spread", spread.node(), spreadRange}};
}

std::vector<PedalSwitch> AutoGranulatorPedal::effectSwitches() const {
    return {PedalSwitch({.label = "Response",
                         .node = response.node(),
                         .options = {{"Loud→Short", responseLoudShortValue}, {"Loud→Long", responseLoudLongValue}}})};
}

StereoSignal AutoGranulatorPedal::wideEffect(const brellin::ValidGeneratorInput& input) {
    using brellin::operator*;
    using brellin::operator-;
    // The short attack and longer release let grain size react to a pluck within about 10 ms and
    // drift back more slowly as the note dies.
    const auto level = std::make_shared<brellin::AmplitudeFollower::Audio>(
        brellin::AmplitudeFollower::Parameters{.in = input, .attack = amplitudeAttack, .release = amplitudeRelease});
    // With the default knobs, a level of 0.1 is a fifth of the way along: 0.25 - 0.2 * 0.23 =
    // 0.204 s.
    const auto loudShort = brellin::LinLin::Audio::make(
        {.in = level, .inLo = 0.0, .inHi = ampSensitivity, .outLo = maxGrain.node(), .outHi = minGrain.node()});
    // The same level of 0.1 gives 0.02 + 0.2 * 0.23 = 0.066 s here, since only the output ends are
    // swapped.
    const auto loudLong = brellin::LinLin::Audio::make(
        {.in = level, .inLo = 0.0, .inHi = ampSensitivity, .outLo = minGrain.node(), .outHi = maxGrain.node()});
    const auto size = std::make_shared<brellin::CrossFade::Audio>(brellin::CrossFade::Parameters{
        .inA = loudShort, .inB = loudLong, .pan = response.node() * bipolarSpan - bipolarOffset});
    // maxGrainSize is a plain number equal to the top of the Max Grain knob, 0.4 s, so the knob's
    // full travel fits within it.
    return granular::stereoWash({.input = input,
                                 .maxGrainSize = maxGrainSize,
                                 .grainSize = size,
                                 .overlap = overlap.node(),
                                 .spread = spread.node(),
                                 .sampleRate = sampleRate()});
}

}  // namespace fuzzmoor
