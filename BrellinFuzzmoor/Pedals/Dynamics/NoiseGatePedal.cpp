/*
 * Derives a gain from the input's level and multiplies the input by it. The level passes through a
 * comparator, whose open or closed state is mapped to a target gain and then smoothed. The knobs
 * enter the graph as nodes, but detectedLevel() picks its detector from the switch's value while
 * effect() builds, so that choice holds until the next build.
 */
#include "BrellinFuzzmoor/Pedals/Dynamics/NoiseGatePedal.h"

#include "BrellinFuzzmoor/Pedals/PedalType.h"
#include "BrellinSynth/Generators/Dynamics/AmplitudeFollower.h"
#include "BrellinSynth/Generators/Filters/Lag.h"
#include "BrellinSynth/Generators/Filters/LagUpDown.h"
#include "BrellinSynth/Generators/Math/GeneratorOperators.h"
#include "BrellinSynth/Generators/Math/LinLin.h"
#include "BrellinSynth/Generators/Math/UnaryMath.h"
#include "BrellinSynth/Generators/Triggers/Schmidt.h"

#include <memory>

namespace fuzzmoor {

NoiseGatePedal::NoiseGatePedal(int inputBus, int outputBus)
    : Pedal({.name = PedalType::noiseGate.rawValue(), .inputBus = inputBus, .outputBus = outputBus, .initialMix = 1.0}) {}

std::string NoiseGatePedal::summary() const { return "Noise gate that silences hiss and hum below a tunable threshold."; }

std::vector<PedalKnob> NoiseGatePedal::effectKnobs() const {
    return {{"Threshold", threshold.node(), thresholdRange}, {"Floor", floor.node(), floorRange}};
}

std::vector<PedalKnob> NoiseGatePedal::advancedKnobs() const {
    return {{"Attack", attack.node(), attackRange}, {"Release", release.node(), releaseRange}};
}

// The rebuild flag is needed because detectedLevel() reads the value only once; without it, the
// old detector would keep running after a change.
std::vector<PedalSwitch> NoiseGatePedal::effectSwitches() const {
    return {PedalSwitch({.label = "Detector",
                         .node = detector.node(),
                         .options = {{"Peak", detectorPeakValue}, {"RMS", detectorRMSValue}},
                         .rebuildsOnChange = true})};
}

brellin::ValidGeneratorInput NoiseGatePedal::detectedLevel(const brellin::ValidGeneratorInput& input) const {
    using brellin::operator*;
    // Anything below the RMS value, a value between the options included, is Peak.
    if (detector.value() >= detectorRMSValue) {
        // Lagging the square gives a running mean, and the root brings it back to amplitude: a
        // sine of peak 0.5 averages 0.125, so it reads about 0.35 here.
        auto meanSquare = std::make_shared<brellin::Lag::Audio>(brellin::Lag::Parameters{.in = input * input, .time = rmsWindow});
        return std::make_shared<brellin::Sqrt::Audio>(meanSquare);
    }
    return std::make_shared<brellin::AmplitudeFollower::Audio>(
        brellin::AmplitudeFollower::Parameters{.in = input, .attack = detectAttack, .release = detectRelease});
}

brellin::ValidGeneratorInput NoiseGatePedal::effect(const brellin::ValidGeneratorInput& input) {
    using brellin::operator*;
    // The gap between the two levels stops chatter: at threshold 0.02, a level wavering around
    // 0.03 leaves the gate as it was.
    auto open = std::make_shared<brellin::Schmidt::Audio>(brellin::Schmidt::Parameters{
        .in = detectedLevel(input), .lo = threshold.node(), .hi = threshold.node() * openRatio});
    // Closed (0) maps to Floor and open (1) to unity, so a Floor of 1 leaves the signal unchanged
    // either way.
    auto target = std::make_shared<brellin::LinLin::Audio>(brellin::LinLin::Parameters{
        .in = open, .inLo = gateLo, .inHi = gateHi, .outLo = floor.node(), .outHi = openGain});
    auto gain = std::make_shared<brellin::LagUpDown::Audio>(
        brellin::LagUpDown::Parameters{.in = target, .lagUp = attack.node(), .lagDown = release.node()});
    return input * gain;
}

}  // namespace fuzzmoor
