/*
 * Runs the shared gain code with a law that lowers levels under the threshold, at either rate. A
 * compute reads the parameters, builds the law and pulls the signal last.
 */
#include "BrellinSynth/Generators/Dynamics/Expander.h"

#include "BrellinSynth/Generators/Dynamics/DynamicsSupport.h"

namespace brellin::Expander {

namespace {
// Ratio 0.5 gives a slope of 1, so with a hard knee a level 10 dB under the threshold drops 10 dB
// further.
dynamics::ExpanderLaw lawOf(const DynamicsBase::BlockParameters& p) {
    return dynamics::ExpanderLaw::of(p.threshold, p.ratio, p.kneeWidth);
}
}  // namespace

Base::Base(const Parameters& parameters)
    : DynamicsBase(parameters.in, parameters.threshold, parameters.ratio, parameters.attack, parameters.release,
                   parameters.kneeWidth) {}

Audio::Audio(const Parameters& parameters) : AudioGenerator(1), Base(parameters) {}

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    const BlockParameters p = readParameters(graph, count);
    processAudio(lawOf(p), 1.0, p, graph, count, _result.channel(0));
    return finish(graph, count);
}

Control::Control(const Parameters& parameters) : BlockRateControlGenerator(1), Base(parameters) {}

BlockResult Control::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    // processControl takes out[count - 1], so an empty pull must end here, with the gain and the
    // ramp untouched.
    if (count == 0) return finish(graph, count);
    const BlockParameters p = readParameters(graph, count);
    _previousOutputValue = processControl(lawOf(p), 1.0, p, graph, count, _result.channel(0), _rampTarget);
    return finish(graph, count);
}

}  // namespace brellin::Expander
