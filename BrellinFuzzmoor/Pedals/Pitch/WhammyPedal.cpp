/*
 * Builds the pitch-shifting graph for an expression pedal. The knob and the selector publish the
 * position and mode parameters; effect turns the stored mode into a table entry through modeIndex
 * and lays out one of three graphs: one shifter, one shifter plus dry input, or two shifters in
 * series. The position enters as a node, so it bends the pitch without a new graph.
 */
#include "BrellinFuzzmoor/Pedals/Pitch/WhammyPedal.h"

#include "BrellinFuzzmoor/Pedals/Pitch/PitchGraph.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "BrellinSynth/Generators/Math/GeneratorOperators.h"

#include <cmath>

namespace fuzzmoor {

using namespace pitch;

WhammyPedal::WhammyPedal(int inputBus, int outputBus)
    : Pedal({.name = "Whammy", .inputBus = inputBus, .outputBus = outputBus, .initialMix = 1.0}) {}

std::size_t WhammyPedal::modeIndex(double value) {
    if (!std::isfinite(value)) return 0;
    const double nearest = std::round(value);
    // Both limits are applied before the cast, because converting a negative or too large double
    // to size_t is undefined.
    if (nearest <= 0.0) return 0;
    if (nearest >= static_cast<double>(modes.size() - 1)) return modes.size() - 1;
    return static_cast<std::size_t>(nearest);
}

std::string WhammyPedal::summary() const {
    return "Expression-pedal pitch bend — octave dives and climbs, a morphing harmony, or a detune.";
}

std::vector<PedalKnob> WhammyPedal::effectKnobs() const { return {{"Pedal", position.node(), positionRange}}; }

std::vector<PedalSelectorKnob> WhammyPedal::effectSelectors() const {
    std::vector<PedalSelectorKnob::Stop> stops;
    stops.reserve(modes.size());
    // A stop's value is its index in modes, so reordering the table changes what a stored mode
    // picks.
    for (std::size_t i = 0; i < modes.size(); ++i) stops.push_back({modes[i].title, static_cast<double>(i)});
    return {PedalSelectorKnob({.label = "Mode", .node = mode.node(), .stops = std::move(stops), .rebuildsOnChange = true})};
}

brellin::ValidGeneratorInput WhammyPedal::effect(const brellin::ValidGeneratorInput& input) {
    using brellin::operator*;
    using brellin::operator+;
    const Mode& m = modes[modeIndex(mode.node()->value())];
    // For "5Dn/4Dn", position 0.5 gives 0.5 * 2 - 7 = -6 semitones; "Drop Tune" has a zero span
    // and stays at -2.
    const auto semitones = position.node() * (m.toe - m.heel) + m.heel;
    if (m.twoStage) {
        // Ratios in series multiply, so semitones add: -36 at the toe becomes -18 per stage. This
        // branch returns before blend is looked at.
        const auto half = semitones * twoStageSplit;
        const auto stage1 = shifter({.input = input,
                                     .ratio = semitoneRatio(half),
                                     .windowSize = windowSize,
                                     .timeDispersion = timeDispersion,
                                     .seed = pitchShiftSeed});
        return shifter({.input = stage1,
                        .ratio = semitoneRatio(half),
                        .windowSize = windowSize,
                        .timeDispersion = timeDispersion,
                        .seed = pitchShiftSeedStage2});
    }
    const auto shifted = shifter({.input = input,
                                  .ratio = semitoneRatio(semitones),
                                  .windowSize = windowSize,
                                  .timeDispersion = timeDispersion,
                                  .seed = pitchShiftSeed});
    if (!m.blend) return shifted;
    return input * harmonyVoiceGain + shifted * harmonyVoiceGain;
}

}  // namespace fuzzmoor
