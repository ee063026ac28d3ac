/*
 * Maps one linear range onto another. Audio has two routes to the same line: a single vector
 * multiply-add when the input channel is whole, and the sample-by-sample law otherwise. Control
 * applies the law to one value and ramps to the result.
 */
#include "BrellinSynth/Generators/Math/LinLin.h"

#include "BrellinSynth/Generators/Math/RangeLaws.h"
#include "BrellinSynth/Graph/GeneratorHelpers.h"
#include "Platform/Vector.h"

namespace brellin::LinLin {

Audio::Audio(const Parameters& params) : AudioGenerator(1), Base(params) {}

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    double* out = _result.channel(0);
    const InputSamples in = _in.readAllowingShortPull(graph, count, true);
    const Bounds bounds = readBounds(graph);
    if (const double* x = wholeChannel(in, count)) {
        // The line as x * scale + offset: mapping -1 ... 1 onto 0 ... 10 gives scale = 10 / 2 = 5
        // and offset = 0 + 1 * 5 = 5, so x = 0 gives 5. Equal input bounds divide by zero here,
        // with no guard.
        const double scale = (bounds.outHi - bounds.outLo) / (bounds.inHi - bounds.inLo);
        const double offset = bounds.outLo - bounds.inLo * scale;
        platform::vec::multiplyAdd(x, scale, offset, out, count);
    } else {
        // The law names the value that stands in for samples the pull did not deliver.
        const rangelaw::LinLin law(bounds);
        mapSamples(in, out, count, law.missingInput(), law);
    }
    return finish(graph, count, _mulAdd);
}

Control::Control(const Parameters& params) : ControlGenerator(1), Base(params) {}

BlockResult Control::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    const double target = _mulAdd.applyScalar(rangelaw::mapValue<rangelaw::LinLin>(*this, graph), graph);
    fillScalarRampedResult(_result.view(), _previousOutputValue, target, count);
    return finish(graph, count);
}

}  // namespace brellin::LinLin
