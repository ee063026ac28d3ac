/*
 * Turns the pedals' short descriptions into engine nodes: an LFO can feed a delay line's delay
 * input, and a rate node is wrapped for tempo sync. The functions keep no state; each call to
 * sineLfo or sweptDelay returns a new node, so a pedal that calls them once per side gets sides
 * that sweep independently.
 */
#include "BrellinFuzzmoor/Pedals/Modulation/ModulationGraph.h"

#include "BrellinSynth/Generators/Delays/DelayLine.h"
#include "BrellinSynth/Generators/Oscillators/OscSin.h"

#include <utility>

namespace fuzzmoor::modulation {

brellin::ValidGeneratorInput sineLfo(const SineLfo& lfo) {
    return std::make_shared<brellin::OscSin::Audio>(
        brellin::OscSin::Parameters{.freq = lfo.freq,
                                    .phase = lfo.phase,
                                    .interpolation = brellin::TableInterpolation::linear,
                                    .mul = lfo.mul,
                                    .add = lfo.add});
}

brellin::ValidGeneratorInput sweptDelay(const brellin::ValidGeneratorInput& input,
                                        const brellin::ValidGeneratorInput& delay, double maxDelay, double sampleRate) {
    // A swept delay mostly falls between samples: 12.01 ms at 48 kHz is 576.48 samples. Linear
    // interpolation blends the two neighbours, where whole-sample reads would jump and be heard as
    // zipper noise. Keeping delay within 0 to maxDelay is the caller's part.
    return std::make_shared<brellin::DelayLine>(
        brellin::DelayLine::Parameters{.input = input,
                                       .delay = delay,
                                       .maxDelay = maxDelay,
                                       .sampleRate = sampleRate,
                                       .interpolation = brellin::DelayInterpolation::linear});
}

TempoSyncableParam syncableRate(std::string key, std::string label, std::shared_ptr<brellin::UIParamNode> node,
                                const PedalRange& range) {
    // The node is shared, not copied, so tempo sync works on the same parameter as the knob.
    return TempoSyncableParam{.key = std::move(key),
                              .label = std::move(label),
                              .node = std::move(node),
                              .kind = TempoSyncableParam::Kind::rate,
                              .range = {range.lower, range.upper}};
}

}  // namespace fuzzmoor::modulation
