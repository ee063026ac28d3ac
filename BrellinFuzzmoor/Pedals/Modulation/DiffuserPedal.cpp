/*
 * Splits the input into parallel band-passes and adds each to both sides with complementary gains,
 * so Spread moves bands between the sides without changing the sum of a band's two gains.
 * wideEffect folds the bands into one running sum per side.
 */
#include "BrellinFuzzmoor/Pedals/Modulation/DiffuserPedal.h"

#include "BrellinSynth/Generators/Filters/RBJBiquads.h"
#include "BrellinSynth/Generators/Math/GeneratorOperators.h"

#include <optional>

namespace fuzzmoor {

DiffuserPedal::DiffuserPedal(int inputBus, int outputBus)
    : Pedal({.name = "Diffuser", .inputBus = inputBus, .outputBus = outputBus, .initialMix = 1.0}) {}

std::string DiffuserPedal::summary() const {
    return "Stereo diffuser that fans the frequency spectrum across the left and right channels.";
}

std::vector<PedalKnob> DiffuserPedal::effectKnobs() const { return {{"Spread", spread.node(), spreadRange}}; }

StereoSignal DiffuserPedal::wideEffect(const brellin::ValidGeneratorInput& input) {
    using brellin::operator*;
    using brellin::operator+;
    using brellin::operator-;
    // Empty until the first band seeds it, which spares the graph an addition to a constant zero;
    // the dereferences at the end rely on bands holding at least one entry.
    std::optional<brellin::ValidGeneratorInput> left;
    std::optional<brellin::ValidGeneratorInput> right;
    for (const Band& band : bands) {
        const auto filtered = std::make_shared<brellin::RBJBandPass::Audio>(
            brellin::RBJBandPass::BandwidthParameters{.input = input, .freq = band.freq, .bandwidth = bandwidthOctaves});
        // Spread 0.6 on the 150 Hz band gives pan = 0.6 x (-1 x 0.5) = -0.3, so 0.8 goes left and
        // 0.2 right; the 1 kHz band sits at position 0 and stays at 0.5 each way.
        const auto pan = spread.node() * (band.position * centerGain);
        const auto toLeft = filtered * (centerGain - pan);
        const auto toRight = filtered * (centerGain + pan);
        left = left ? brellin::ValidGeneratorInput(*left + toLeft) : brellin::ValidGeneratorInput(toLeft);
        right = right ? brellin::ValidGeneratorInput(*right + toRight) : brellin::ValidGeneratorInput(toRight);
    }
    return {std::move(*left), std::move(*right)};
}

}  // namespace fuzzmoor
