/*
 * Builds three filters for each sweep direction, selects one per direction by mode, then selects
 * between the two directions. All the filters share the input, the knob nodes and one pair of
 * sweep limits, so they differ only in response and direction. The switches act through nodes, as
 * selector indices or, for Range, as a term in the frequency sum.
 */
#include "BrellinFuzzmoor/Pedals/Filter/MutantPedal.h"

#include "BrellinSynth/Generators/Filters/EnvelopeFilter.h"
#include "BrellinSynth/Generators/Math/GeneratorOperators.h"
#include "BrellinSynth/Generators/Routing/Select.h"

#include <memory>
#include <vector>

namespace fuzzmoor {

MutantPedal::MutantPedal(int inputBus, int outputBus)
    : Pedal({.name = "Mutant", .inputBus = inputBus, .outputBus = outputBus, .initialMix = 1.0}) {}

std::string MutantPedal::summary() const {
    return "Envelope-following auto-wah / funk filter that opens with your picking.";
}

std::vector<PedalKnob> MutantPedal::effectKnobs() const {
    return {{"Sensitivity", sensitivity.node(), sensitivityRange}, {"Resonance", resonance.node(), resonanceRange}};
}

std::vector<PedalKnob> MutantPedal::advancedKnobs() const {
    return {{"Sweep", sweep.node(), sweepRange},
            {"Attack", attack.node(), attackRange},
            {"Release", release.node(), releaseRange}};
}

std::vector<PedalSwitch> MutantPedal::effectSwitches() const {
    return {
        PedalSwitch({.label = "Direction",
                     .node = direction.node(),
                     .options = {{"Down", directionDownValue}, {"Up", directionUpValue}}}),
        PedalSwitch({.label = "Mode",
                     .node = mode.node(),
                     .options = {{"LP", modeLowpassValue}, {"BP", modeBandpassValue}, {"HP", modeHighpassValue}}}),
        PedalSwitch({.label = "Range", .node = range.node(), .options = {{"Lo", rangeLowValue}, {"Hi", rangeHighValue}}}),
    };
}

brellin::ValidGeneratorInput MutantPedal::effect(const brellin::ValidGeneratorInput& input) {
    using brellin::operator*;
    using brellin::operator+;
    // Range is used as a number, not an index: 0 gives 120 Hz and 1 gives 260 + 120 = 380 Hz.
    const brellin::ValidGeneratorInput freqLo = range.node() * (rangeHighBaseFreq - rangeLowBaseFreq) + rangeLowBaseFreq;
    // A ratio keeps the sweep equally wide in octaves on both ranges: at 20, it runs from 120 to
    // 2400 Hz or from 380 to 7600 Hz. At 1 the limits meet and the filter stays put.
    const brellin::ValidGeneratorInput freqHi = freqLo * sweep.node();
    const auto filters = [&](brellin::EnvelopeFilterSweep way) {
        std::vector<brellin::ValidGeneratorInput> byMode;
        // This order is the selector's index order, so it must match the Mode values: low-pass 0,
        // band-pass 1, high-pass 2.
        for (const auto response : {brellin::EnvelopeFilterMode::lowpass, brellin::EnvelopeFilterMode::bandpass,
                                    brellin::EnvelopeFilterMode::highpass})
            byMode.emplace_back(std::make_shared<brellin::EnvelopeFilter::Audio>(brellin::EnvelopeFilter::Parameters{
                .input = input,
                .mode = response,
                .direction = way,
                .sensitivity = sensitivity.node(),
                .peak = resonance.node(),
                .freqLo = freqLo,
                .freqHi = freqHi,
                .attackTime = attack.node(),
                .releaseTime = release.node(),
            }));
        return byMode;
    };
    // A stored 0.9 becomes 1.4 and selects 1, where bare truncation would select 0. Both
    // directions share this index, so changing direction keeps the mode.
    const brellin::ValidGeneratorInput modeIndex = mode.node() + selectRoundingBias;
    auto down = std::make_shared<brellin::Select::Audio>(modeIndex, filters(brellin::EnvelopeFilterSweep::down));
    auto up = std::make_shared<brellin::Select::Audio>(modeIndex, filters(brellin::EnvelopeFilterSweep::up));
    // Down comes first because its switch value is 0.
    return std::make_shared<brellin::Select::Audio>(direction.node() + selectRoundingBias,
                                                    std::vector<brellin::ValidGeneratorInput>{down, up});
}

}  // namespace fuzzmoor
