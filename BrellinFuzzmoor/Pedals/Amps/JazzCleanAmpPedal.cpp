/*
 * Builds a clean amp that is mono up to the chorus and stereo after it. The input shelf, preamp
 * and spring tank are hooks of the mono chain, and the stereo hook calls that chain once before
 * splitting it. Bright and Chorus act on the running graph, while Channel selects its structure at
 * build time.
 */
#include "BrellinFuzzmoor/Pedals/Amps/JazzCleanAmpPedal.h"

#include "BrellinFuzzmoor/Pedals/PedalType.h"
#include "BrellinSynth/Generators/Math/GeneratorOperators.h"
#include "BrellinSynth/Generators/Modulation/Chorus.h"
#include "BrellinSynth/Generators/Routing/ChannelSelect.h"

using namespace brellin;

namespace fuzzmoor {

JazzCleanAmpPedal::JazzCleanAmpPedal(int inputBus, int outputBus)
    : AmpVoicePedal({.name = PedalType::jazzClean.rawValue(), .inputBus = inputBus, .outputBus = outputBus}) {
    gain.set(4.23);
    cab.set(6.0);
}

std::string JazzCleanAmpPedal::summaryText() const {
    return "Solid-state clean — lush stereo chorus, spring reverb, a Bright switch, and a Distortion channel.";
}

std::vector<PedalKnob> JazzCleanAmpPedal::signatureKnobs() const {
    return {
        {"Reverb", reverb.node(), reverbRange},
        {"Rate", chorusRate.node(), chorusRateRange},
        {"Depth", chorusDepth.node(), chorusDepthRange},
        {"Drive", drive.node(), driveRange},
    };
}

// Chorus works by taking the wet mix to zero, so it needs no rebuild. Channel adds or drops a
// triode and does, or the change would not be heard.
std::vector<PedalSwitch> JazzCleanAmpPedal::effectSwitches() const {
    const std::vector<PedalSwitch::Option> offOn = offOnOptions();
    return {
        PedalSwitch({.label = "Bright", .node = bright.node(), .options = offOn}),
        PedalSwitch({.label = "Chorus", .node = chorusEnabled.node(), .options = offOn}),
        PedalSwitch({.label = "Channel",
                     .node = channel.node(),
                     .options = {{"Clean", switchOffValue}, {"Dist", switchOnValue}},
                     .rebuildsOnChange = true}),
    };
}

ValidGeneratorInput JazzCleanAmpPedal::inputShaping(const ValidGeneratorInput& input) {
    return switchedShelf(input,
                         {.toggle = bright.node(), .freqHz = brightFreqHz, .gainDb = brightMaxGainDb, .slope = brightSlope});
}

// Both option values lie clear of the 0.5 threshold, and Drive has no effect on the clean channel
// because the triode it feeds is not built there.
ValidGeneratorInput JazzCleanAmpPedal::preampStage(const ValidGeneratorInput& input) {
    return secondPreampStage(input, {.channel = channel.node(),
                                     .drive = drive.node(),
                                     .bias = driveBias,
                                     .threshold = channelThreshold});
}

// The tank sits ahead of the chorus, so both sides carry one shared reverb tail, widened along
// with the dry sound.
ValidGeneratorInput JazzCleanAmpPedal::onboardEffects(const ValidGeneratorInput& input) {
    return ampSpringReverb(input, reverb.node());
}

StereoSignal JazzCleanAmpPedal::wideEffect(const ValidGeneratorInput& input) {
    auto chorus = std::make_shared<Chorus::Audio>(Chorus::Parameters{
        .input = preCabinetCore(input),
        .delayTime = chorusDelaySeconds,
        .depth = chorusDepth.node(),
        .rate = chorusRate.node(),
        .mix = chorusEnabled.node() * chorusMixValue,
        .sampleRate = sampleRate(),
        .maxDelayTime = chorusMaxDelaySeconds,
    });
    // Each side its own convolution and output triode: the two differ as
    // soon as the chorus does, and neither may share the other's state.
    ValidGeneratorInput left = outputLimit(cabinet(chorus->left()));
    ValidGeneratorInput right = outputLimit(cabinet(chorus->right()));
    return StereoSignal{std::move(left), std::move(right)};
}

}  // namespace fuzzmoor
