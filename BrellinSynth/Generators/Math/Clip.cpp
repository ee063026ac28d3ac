/*
 * Clamps a signal to a range with one closure, built from the two ends and used at both rates:
 * audio runs it over the block, control on a single value.
 */
#include "BrellinSynth/Generators/Math/Clip.h"

#include "BrellinSynth/Graph/GeneratorHelpers.h"

namespace brellin::Clip {

namespace {
constexpr auto withShape = [](double lo, double hi, const auto& use) {
    use([lo, hi](double x) {
        // With lo = 0 and hi = 1, x = 1.5 gives t = 1, and x = -2 leaves t = -2, which then
        // becomes 0. A NaN hi makes t NaN, which fails lo <= t and gives lo.
        const double t = x < hi ? x : hi;
        return lo <= t ? t : lo;
    });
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

}  // namespace brellin::Clip
