/*
 * Both forms hand the block's drive to withCurve, which picks one curve and passes it to a
 * callback: the audio callback maps the whole pull with it, the control callback shapes one value.
 * The choice is thus made once per compute, outside the sample loop.
 */
#include "BrellinSynth/Generators/Math/SoftClip.h"

#include "BrellinSynth/Generators/Math/SampleMap.h"
#include "BrellinSynth/Graph/GeneratorHelpers.h"

#include <cmath>

namespace brellin::SoftClip {

namespace {
// Calls `use` with the curve for `drive`, tanh(drive) formed once.
template <class Use>
void withCurve(double drive, const Use& use) {
    // Dividing by this pins ±1: at drive 2 it is about 0.964, so x 0.5 gives tanh(1) / 0.964,
    // about 0.79.
    const double norm = std::tanh(drive);
    // A NaN norm is not 0: the NaN flows on.
    if (norm == 0.0) {
        // The quotient would be 0 / 0 here, a NaN for finite x.
        use([](double x) { return x; });
        return;
    }
    use([drive, norm](double x) { return std::tanh(x * drive) / norm; });
}
}  // namespace

Base::Base(const Parameters& params)
    : _in(params.in.resolved()), _drive(params.drive.resolved()), _mulAdd(params.mul, params.add) {}

Audio::Audio(const Parameters& params) : AudioGenerator(1), Base(params) {}

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    double* out = _result.channel(0);
    const InputSamples in = _in.readAllowingShortPull(graph, count, true);
    withCurve(_drive.floatValue(graph), [&](const auto& curve) { mapSamples(in, out, count, 0.0, curve); });
    return finish(graph, count, _mulAdd);
}

Control::Control(const Parameters& params) : ControlGenerator(1), Base(params) {}

BlockResult Control::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    const double drive = _drive.floatValue(graph);
    const double x = _in.floatValue(graph);
    double value = 0.0;
    withCurve(drive, [&](const auto& curve) { value = curve(x); });
    // Mul and add come after the curve and before the ramp, so finish is called without them.
    const double target = _mulAdd.applyScalar(value, graph);
    fillScalarRampedResult(_result.view(), _previousOutputValue, target, count);
    return finish(graph, count);
}

}  // namespace brellin::SoftClip
