/*
 * Puts the shared equal-power mix behind an audio and a control generator. The audio class writes
 * the bare mix and hands mul and add to finish; the control class applies them to its single mixed
 * value, then ramps to that.
 */
#include "BrellinSynth/Generators/Mixing/CrossFade.h"

#include "BrellinSynth/Graph/GeneratorHelpers.h"

#include <utility>

namespace brellin::CrossFade {

Audio::Audio(Parameters inputs) : AudioGenerator(1), Base(std::move(inputs)) {}

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    mixBlock(graph, count, _result.channel(0));
    return finish(graph, count, _mulAdd);
}

Control::Control(Parameters inputs) : ControlGenerator(1), Base(std::move(inputs)) {}

BlockResult Control::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    const double target = _mulAdd.applyScalar(mixScalars(graph), graph);
    fillScalarRampedResult(_result.view(), _previousOutputValue, target, count);
    return finish(graph, count);
}

}  // namespace brellin::CrossFade
