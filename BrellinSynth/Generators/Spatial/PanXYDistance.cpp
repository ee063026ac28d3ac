#include "BrellinSynth/Generators/Spatial/PanXYDistance.h"

namespace brellin {

namespace {
const PanXYDistance::Parameters& checked(const PanXYDistance::Parameters& p) {
    DopplerDelay::checkPannerSettings("PanXYDistance", p.maxDelay, p.speedOfSound, p.airAbsorptionCutoff,
                                      p.sampleRate);
    return p;
}

// The quad law takes a NaN coordinate as +1; the distance must agree, or a
// NaN would reach the gain and the low-pass.
double coordinate(double v) { return std::isnan(v) ? 1.0 : v; }
}  // namespace

PanXYDistance::PanXYDistance(const Parameters& parameters)
    : Pan4(Pan4::Parameters{.mul = checked(parameters).mul, .add = parameters.add}),
      _inputSource(parameters.input.resolved()),
      _inputIsGenerator(_inputSource.isGenerator()),
      _xSource(parameters.x.resolved()),
      _xIsGenerator(_xSource.isGenerator()),
      _ySource(parameters.y.resolved()),
      _yIsGenerator(_ySource.isGenerator()),
      _velocitySource(parameters.velocity.resolved()),
      _velocityIsGenerator(_velocitySource.isGenerator()),
      _speedOfSoundRecip(1.0 / parameters.speedOfSound),
      _line(parameters.maxDelay, parameters.sampleRate, parameters.airAbsorptionCutoff) {}

BlockResult PanXYDistance::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    const std::array<double*, 4> out = outputs();
    const SampleReader input = readSamples(_inputSource, _inputIsGenerator, graph, count);
    const SampleReader xs = readSamples(_xSource, _xIsGenerator, graph, count);
    const SampleReader ys = readSamples(_ySource, _yIsGenerator, graph, count);
    const SampleReader velocity = readSamples(_velocitySource, _velocityIsGenerator, graph, count);
    for (int i = 0; i < count; ++i) {
        const double x = coordinate(xs[i]), y = coordinate(ys[i]);
        const double r = std::max(std::fabs(x), std::fabs(y));
        const double rate = DopplerDelay::rate(velocity[i] * _speedOfSoundRecip);
        const double delayed = _line.writeAndRead(input[i], rate);
        const double gain = 1.0 / std::max(1.0, r);
        const double filtered = _line.absorb(delayed, gain);
        writeQuad(out, i, x, y, gain * filtered);
    }
    return finish(graph, count, _mulAdd);
}

}  // namespace brellin
