#include "BrellinSynth/Generators/Spatial/PanAzDistance.h"

namespace brellin {

namespace {
const PanAzDistance::Parameters& checked(const PanAzDistance::Parameters& p) {
    DopplerDelay::checkPannerSettings("PanAzDistance", p.maxDelay, p.speedOfSound, p.airAbsorptionCutoff,
                                      p.sampleRate);
    return p;
}
}  // namespace

PanAzDistance::PanAzDistance(const Parameters& parameters)
    : Pan4(Pan4::Parameters{.mul = checked(parameters).mul, .add = parameters.add}),
      _inputSource(parameters.input.resolved()),
      _inputIsGenerator(_inputSource.isGenerator()),
      _azimuthSource(parameters.azimuth.resolved()),
      _azimuthIsGenerator(_azimuthSource.isGenerator()),
      _distanceSource(parameters.distance.resolved()),
      _distanceIsGenerator(_distanceSource.isGenerator()),
      _velocitySource(parameters.velocity.resolved()),
      _velocityIsGenerator(_velocitySource.isGenerator()),
      _speedOfSoundRecip(1.0 / parameters.speedOfSound),
      _line(parameters.maxDelay, parameters.sampleRate, parameters.airAbsorptionCutoff) {}

BlockResult PanAzDistance::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    const std::array<double*, 4> out = outputs();
    const SampleReader input = readSamples(_inputSource, _inputIsGenerator, graph, count);
    const SampleReader azimuth = readSamples(_azimuthSource, _azimuthIsGenerator, graph, count);
    const SampleReader distance = readSamples(_distanceSource, _distanceIsGenerator, graph, count);
    const SampleReader velocity = readSamples(_velocitySource, _velocityIsGenerator, graph, count);
    for (int i = 0; i < count; ++i) {
        const quad::Point direction = quad::edgeDirection(azimuth[i]);
        // A NaN distance would poison the low-pass for good: it counts as 0.
        const double d = distance[i];
        const double r = std::isnan(d) ? 0.0 : std::fabs(d);
        const double rate = DopplerDelay::rate(velocity[i] * _speedOfSoundRecip);
        const double delayed = _line.writeAndRead(input[i], rate);
        const double gain = 1.0 / std::max(1.0, r);
        const double y = _line.absorb(delayed, gain);
        writeQuad(out, i, direction.x * r, direction.y * r, gain * y);
    }
    return finish(graph, count, _mulAdd);
}

}  // namespace brellin
