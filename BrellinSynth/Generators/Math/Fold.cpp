#include "BrellinSynth/Generators/Math/Fold.h"

#include "BrellinSynth/Graph/GeneratorHelpers.h"

#include <cmath>

namespace brellin::Fold {

namespace {
constexpr auto withShape = [](double lo, double hi, const auto& use) {
    // Written so that a NaN end fails the test too.
    if (!(hi > lo)) {
        use([](double x) { return x; });
        return;
    }
    const double range = hi - lo;
    const double period = range + range;
    const double top = lo + period;
    use([lo, range, period, top](double x) {
        const double d = x - lo;
        // A range too small to survive the subtraction (flushed to zero) leaves
        // d as it is rather than divide by zero.
        const double m = period == 0.0 ? d : d - std::floor(d / period) * period;
        return m > range ? top - m : lo + m;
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

}  // namespace brellin::Fold
