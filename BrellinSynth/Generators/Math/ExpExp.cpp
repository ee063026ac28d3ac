/*
 * Runs the exponential-to-exponential law from RangeLaws.h at both rates, passing the generator
 * itself as the source of signal and bounds. Audio maps a block into its own output channel;
 * control maps one value and ramps.
 */
#include "BrellinSynth/Generators/Math/ExpExp.h"

#include "BrellinSynth/Generators/Math/RangeLaws.h"
#include "BrellinSynth/Graph/GeneratorHelpers.h"

namespace brellin::ExpExp {

Audio::Audio(const Parameters& params) : AudioGenerator(1), Base(params) {}

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    rangelaw::mapBlock<rangelaw::ExpExp>(*this, graph, count, _result.channel(0));
    return finish(graph, count, _mulAdd);
}

Control::Control(const Parameters& params) : ControlGenerator(1), Base(params) {}

BlockResult Control::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    // mul and add are already in the target, so the finish call below takes no _mulAdd, unlike the
    // audio one; passing it there as well would count them twice.
    const double target = _mulAdd.applyScalar(rangelaw::mapValue<rangelaw::ExpExp>(*this, graph), graph);
    fillScalarRampedResult(_result.view(), _previousOutputValue, target, count);
    return finish(graph, count);
}

}  // namespace brellin::ExpExp
