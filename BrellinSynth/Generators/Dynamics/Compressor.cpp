/*
 * Runs the shared gain code with a compressor law and a linear makeup, at either rate. A compute
 * reads the shared parameters, then the makeup, and pulls the signal last. The smoothed gain
 * carries over in the base.
 */
#include "BrellinSynth/Generators/Dynamics/Compressor.h"

#include "BrellinSynth/Generators/Dynamics/DynamicsSupport.h"
#include "Platform/Vector.h"

namespace brellin::Compressor {

Base::Base(const Parameters& parameters)
    : DynamicsBase(parameters.in, parameters.threshold, parameters.ratio, parameters.attack, parameters.release,
                   parameters.kneeWidth),
      _makeupGainInput(parameters.makeupGain.resolved()),
      _makeupGainIsGenerator(_makeupGainInput.isGenerator()) {}

Base::Law Base::readLaw(const BlockParameters& p, const SynthGraph& graph, int count) const {
    const double makeupDb = readParameter(_makeupGainInput, _makeupGainIsGenerator, graph, count);
    // Dividing by 20 makes an amplitude factor: a makeup of 4 dB gives 10^0.2, about 1.585.
    return {dynamics::CompressorLaw::of(p.threshold, p.ratio, p.kneeWidth), platform::exp10(makeupDb / 20.0)};
}

Audio::Audio(const Parameters& parameters) : AudioGenerator(1), Base(parameters) {}

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    const BlockParameters p = readParameters(graph, count);
    const auto [law, makeup] = readLaw(p, graph, count);
    processAudio(law, makeup, p, graph, count, _result.channel(0));
    return finish(graph, count);
}

Control::Control(const Parameters& parameters) : BlockRateControlGenerator(1), Base(parameters) {}

BlockResult Control::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    // An empty pull ends before an input is read: processControl takes out[count - 1], which needs
    // at least one sample.
    if (count == 0) return finish(graph, count);
    const BlockParameters p = readParameters(graph, count);
    const auto [law, makeup] = readLaw(p, graph, count);
    // The call also moves _rampTarget, where the next pull's ramp starts.
    _previousOutputValue = processControl(law, makeup, p, graph, count, _result.channel(0), _rampTarget);
    return finish(graph, count);
}

}  // namespace brellin::Compressor
