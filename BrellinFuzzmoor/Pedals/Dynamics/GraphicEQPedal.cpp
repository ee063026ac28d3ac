/*
 * Builds the equaliser as a chain in which each band filter takes the previous one's output, from
 * the low shelf up to the high shelf, and the master gain scales the last. The filters read the
 * same parameter nodes that the faders are given, so a fader acts on the graph through its node.
 */
#include "BrellinFuzzmoor/Pedals/Dynamics/GraphicEQPedal.h"

#include "BrellinFuzzmoor/Pedals/PedalType.h"
#include "BrellinSynth/Generators/Filters/RBJBiquads.h"
#include "BrellinSynth/Generators/Math/GeneratorOperators.h"
#include "BrellinSynth/Generators/Math/UnaryMath.h"

#include <memory>

namespace fuzzmoor {

GraphicEQPedal::GraphicEQPedal(int inputBus, int outputBus)
    : Pedal({.name = PedalType::graphicEQ.rawValue(), .inputBus = inputBus, .outputBus = outputBus, .initialMix = 1.0}) {}

std::string GraphicEQPedal::summary() const {
    return "Five-band graphic EQ with per-band faders and a master output level.";
}

std::vector<PedalSlider> GraphicEQPedal::effectSliders() const {
    // The labels are plain text, separate from the frequencies the filters use: "2.2k" has to be
    // kept in step with highMidFreq by hand.
    return {{"80", lowGain.node(), bandGainRange},         {"240", lowMidGain.node(), bandGainRange},
            {"750", midGain.node(), bandGainRange},        {"2.2k", highMidGain.node(), bandGainRange},
            {"6.5k", highGain.node(), bandGainRange},      {"Gain", globalGain.node(), globalGainRange}};
}

brellin::ValidGeneratorInput GraphicEQPedal::effect(const brellin::ValidGeneratorInput& input) {
    using brellin::operator*;
    using Peak = brellin::RBJPeakingEQ::Audio;
    auto low = std::make_shared<brellin::RBJLowShelf::Audio>(brellin::RBJLowShelf::Parameters{
        .input = input, .freq = lowFreq, .gain = lowGain.node(), .slope = shelfSlope});
    auto lowMid = std::make_shared<Peak>(
        brellin::RBJPeakingEQ::Parameters{.input = low, .freq = lowMidFreq, .gain = lowMidGain.node(), .q = peakQ});
    auto mid = std::make_shared<Peak>(
        brellin::RBJPeakingEQ::Parameters{.input = lowMid, .freq = midFreq, .gain = midGain.node(), .q = peakQ});
    auto highMid = std::make_shared<Peak>(
        brellin::RBJPeakingEQ::Parameters{.input = mid, .freq = highMidFreq, .gain = highMidGain.node(), .q = peakQ});
    auto high = std::make_shared<brellin::RBJHighShelf::Audio>(brellin::RBJHighShelf::Parameters{
        .input = highMid, .freq = highFreq, .gain = highGain.node(), .slope = shelfSlope});
    // The fader's decibels become a linear factor inside the graph, so the level follows the
    // fader: 0 dB gives e^0 = 1, and +6 dB gives e^0.691, about 2.
    return high * std::make_shared<brellin::Exp::Audio>(globalGain.node() * dbToLinExpScale);
}

}  // namespace fuzzmoor
