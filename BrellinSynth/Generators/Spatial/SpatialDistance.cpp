/*
 * Renders a source at a distance, sample by sample. Input, distance and velocity are read for the
 * block first; each sample then passes through the delay line at a rate set by velocity, and
 * through the line's low-pass and a gain set by distance. The line persists between blocks, so
 * samples must go through it in order, once each.
 */
#include "BrellinSynth/Generators/Spatial/SpatialDistance.h"

namespace brellin::SpatialDistance {

namespace {
// Called from the first member initializer, so the values are tested before the reciprocal is
// taken and _line is built. Each test is phrased so that a NaN makes it false.
const Parameters& checked(const Parameters& p) {
    constexpr const char* who = "SpatialDistance";
    DopplerDelay::check(p.maxDelayTime >= 0.001, who, "maxDelayTime is below 0.001 s");
    DopplerDelay::check(p.speedOfSound > 0.0, who, "speedOfSound is not above 0");
    DopplerDelay::check(p.referenceDistance > 0.0, who, "referenceDistance is not above 0");
    DopplerDelay::check(p.airAbsorptionCutoff > 0.0 && p.airAbsorptionCutoff < 0.5 * p.sampleRate, who,
                        "airAbsorptionCutoff is not between 0 and half the sample rate");
    return p;
}
}  // namespace

Audio::Audio(const Parameters& parameters)
    : AudioGenerator(1),
      _inputSource(checked(parameters).input.resolved()),
      _inputIsGenerator(_inputSource.isGenerator()),
      _distanceSource(parameters.distance.resolved()),
      _distanceIsGenerator(_distanceSource.isGenerator()),
      _velocitySource(parameters.velocity.resolved()),
      _velocityIsGenerator(_velocitySource.isGenerator()),
      _referenceDistance(parameters.referenceDistance),
      _speedOfSoundRecip(1.0 / parameters.speedOfSound),
      _line(parameters.maxDelayTime, parameters.sampleRate, parameters.airAbsorptionCutoff),
      _mulAdd(parameters.mul, parameters.add) {}

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    double* out = _result.channel(0);
    const SampleReader input = SampleReader::read(_inputSource, _inputIsGenerator, graph, count);
    const SampleReader distance = SampleReader::read(_distanceSource, _distanceIsGenerator, graph, count);
    const SampleReader velocity = SampleReader::read(_velocitySource, _velocityIsGenerator, graph, count);
    for (int i = 0; i < count; ++i) {
        // At and inside the reference the gain is 1; a NaN distance, which
        // would poison the low-pass for good, counts as the reference too.
        const double r = distance.at(i);
        const double effective = r > _referenceDistance ? r : _referenceDistance;
        // With a speed of sound of 343, a velocity of 34.3 passes in 0.1, a tenth of that speed.
        const double rate = DopplerDelay::rate(velocity.at(i) * _speedOfSoundRecip);
        const double s = _line.writeAndRead(input.at(i), rate);
        // With a reference of 1, a distance of 4 gives 0.25, while 0.5 is raised to the reference
        // and gives 1. As the reference is above 0, the divisor is too.
        const double gain = _referenceDistance / effective;
        out[i] = gain * _line.absorb(s, gain);
    }
    return finish(graph, count, _mulAdd);
}

}  // namespace brellin::SpatialDistance
