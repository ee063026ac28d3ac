/*
 * Folds the input into the span between two bounds by taking off whole widths, per sample in the
 * audio class and once per compute, with a ramp to the result, in the control class.
 */
#include "BrellinSynth/Generators/Math/Wrap.h"

#include "BrellinSynth/Graph/GeneratorHelpers.h"

#include <cmath>

namespace brellin::Wrap {

namespace {
constexpr auto withShape = [](double lo, double hi, const auto& use) {
    const double width = hi - lo;
    // Equal bounds would make the division below one by zero, so the input passes unchanged.
    if (width == 0.0) {
        use([](double x) { return x; });
        return;
    }
    // With lo = -1 and hi = 1, x = 2.5 gives floor(3.5 / 2) = 1, hence 2.5 - 2 = 0.5.
    use([lo, width](double x) { return x - std::floor((x - lo) / width) * width; });
};
}  // namespace

Audio::Audio(const Parameters& params) : AudioGenerator(1), Base(params) {}

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    shapeBlock(graph, count, _result.channel(0), withShape);
    return finish(graph, count, _mulAdd);
}

Control::Control(const Parameters& params) : ControlGenerator(1), Base(params) {}

BlockResult Control::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    const double target = _mulAdd.applyScalar(shapeValue(graph, withShape), graph);
    fillScalarRampedResult(_result.view(), _previousOutputValue, target, count);
    return finish(graph, count);
}

}  // namespace brellin::Wrap
