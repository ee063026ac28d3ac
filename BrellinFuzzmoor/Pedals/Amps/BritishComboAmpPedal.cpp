#include "BrellinFuzzmoor/Pedals/Amps/BritishComboAmpPedal.h"

#include "BrellinFuzzmoor/Pedals/PedalType.h"

using namespace brellin;

namespace fuzzmoor {

namespace {

std::vector<PedalSwitch::Option> offOn() {
    return {{"Off", AmpVoicePedal::switchOffValue}, {"On", AmpVoicePedal::switchOnValue}};
}

}  // namespace

std::vector<PedalKnob> BritishComboAmpPedal::signatureKnobs() const {
    return {{"Presence", presence.node(), signatureRange}};
}

std::vector<PedalSwitch> BritishComboAmpPedal::effectSwitches() const {
    return {PedalSwitch({.label = "Bright", .node = bright.node(), .options = offOn()})};
}

ValidGeneratorInput BritishComboAmpPedal::inputShaping(const ValidGeneratorInput& input) {
    return switchedShelf(input, {.toggle = bright.node(),
                                 .freqHz = brightFreqHz,
                                 .gainDb = brightMaxGainDb,
                                 .slope = brightSlope});
}

ValidGeneratorInput BritishComboAmpPedal::shapeVoice(const ValidGeneratorInput& input) {
    return knobShelf(input, {.kind = KnobShelf::Kind::high,
                             .knob = presence.node(),
                             .freqHz = presenceFreqHz,
                             .gainDb = {0.0, presenceMaxGainDb},
                             .slope = presenceSlope});
}

BritishPlexiAmpPedal::BritishPlexiAmpPedal(int inputBus, int outputBus)
    : BritishComboAmpPedal({.name = PedalType::britishPlexi.rawValue(), .inputBus = inputBus, .outputBus = outputBus}) {
    gain.set(6.72);
    cab.set(1.0);
}

std::string BritishPlexiAmpPedal::summaryText() const {
    return "British non-master stack — plexi roar with Presence and a Bright switch.";
}

}  // namespace fuzzmoor
