/*
 * Maps an input along the base's range curve with the input itself as the position: the function
 * handed to the shared mapping returns its argument as is.
 */
#include "BrellinSynth/Generators/Math/UnipolarRangeMapper.h"

#include "BrellinSynth/Generators/Math/RangeLaws.h"
#include "BrellinSynth/Graph/GeneratorHelpers.h"

namespace brellin::UnipolarRangeMapper {

namespace {
// The position on the curve of an input value.
constexpr auto position = [](double x) { return x; };
}  // namespace

Audio::Audio(const Parameters& params) : AudioGenerator(1), Base(params) {}

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    mapBlock(graph, count, _result.channel(0), position);
    return finish(graph, count, _mulAdd);
}

Control::Control(const Parameters& params) : ControlGenerator(1), Base(params) {}

BlockResult Control::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    // Mul and add act on this one value before the ramp, so finish is called without them; the
    // audio class passes them to finish instead.
    const double target = _mulAdd.applyScalar(mapValue(graph, count, position), graph);
    fillScalarRampedResult(_result.view(), _previousOutputValue, target, count);
    return finish(graph, count);
}

}  // namespace brellin::UnipolarRangeMapper
