#include "BrellinFuzzmoor/Pedals/Modulation/RotaryPedal.h"

#include "BrellinFuzzmoor/Pedals/Modulation/ModulationGraph.h"
#include "BrellinSynth/Generators/Filters/Lag.h"
#include "BrellinSynth/Generators/Math/GeneratorOperators.h"

namespace fuzzmoor {

using namespace modulation;

RotaryPedal::RotaryPedal(int inputBus, int outputBus)
    : Pedal({.name = "Rotary", .inputBus = inputBus, .outputBus = outputBus, .initialMix = 1.0}) {}

std::string RotaryPedal::summary() const {
    return "Spinning speaker rotor: Doppler pitch wobble plus volume throb, two-speed with ramp.";
}

std::vector<PedalKnob> RotaryPedal::effectKnobs() const {
    return {{"Depth", depth.node(), depthRange}, {"Accel", accel.node(), accelRange}};
}

std::vector<PedalSwitch> RotaryPedal::effectSwitches() const {
    return {PedalSwitch({.label = "Speed",
                         .node = speed.node(),
                         .options = {{"Chorale", speedChoraleValue}, {"Tremolo", speedTremoloValue}}})};
}

StereoSignal RotaryPedal::wideEffect(const brellin::ValidGeneratorInput& input) {
    using brellin::operator*;
    using brellin::operator+;
    using brellin::operator-;
    // The switch moves the target; the lag carries the rotor there from
    // whatever rate it has reached, so a change of speed never rebuilds.
    const auto target = speed.node() * (fastRateHz - slowRateHz) + slowRateHz;
    const brellin::ValidGeneratorInput rotor =
        std::make_shared<brellin::Lag::Audio>(brellin::Lag::Parameters{.in = target, .time = accel.node()});
    const auto dopplerDepth = depth.node() * fmDepthScale;
    const auto throbDepth = depth.node() * amDepthScale;
    const auto throbCentre = 1.0 - throbDepth;
    // The Doppler and the throb LFOs of a side run the same rotor from the
    // same phase: one sine serves both, scaled and offset twice, the same
    // numbers as two oscillators at half the table reads.
    auto side = [&](double phase) {
        const auto turn = sineLfo({.freq = rotor, .phase = phase});
        const auto doppler = turn * dopplerDepth + baseDelayTime;
        const auto throb = turn * throbDepth + throbCentre;
        return sweptDelay(input, doppler, maxDelayTime, sampleRate()) * throb;
    };
    brellin::ValidGeneratorInput left = side(leftPhase);
    brellin::ValidGeneratorInput right = side(rightPhase);
    return {std::move(left), std::move(right)};
}

}  // namespace fuzzmoor
