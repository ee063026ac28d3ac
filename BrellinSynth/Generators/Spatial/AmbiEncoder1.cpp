/*
 * Places one signal in four B-format channels. The constructor resolves the inputs and notes which
 * directions are generators; computeSamples reads signal and direction, scales each sample by the
 * direction's sines and cosines, and passes the block to finish.
 */
#include "BrellinSynth/Generators/Spatial/AmbiEncoder1.h"

#include "BrellinSynth/Generators/Spatial/AmbiSpeakerLayout.h"
#include "BrellinSynth/Generators/Shaping/SampleReader.h"
#include "Platform/Vector.h"

namespace brellin {

// The two flags are taken from the resolved members, which must therefore stay declared before
// them.
AmbiEncoder1::AmbiEncoder1(const Parameters& parameters)
    : AudioGenerator(4),
      _input(parameters.input.resolved()),
      _azimuth(parameters.azimuth.resolved()),
      _elevation(parameters.elevation.resolved()),
      _azimuthIsGenerator(_azimuth.isGenerator()),
      _elevationIsGenerator(_elevation.isGenerator()),
      _mulAdd(parameters.mul, parameters.add) {}

BlockResult AmbiEncoder1::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    double* w = _result.channel(0);
    double* x = _result.channel(1);
    double* y = _result.channel(2);
    double* z = _result.channel(3);
    const double* in = _input.read(graph, count, true).pulledChannel(0);
    // Both directions are read before the null test, so their generators are still pulled in a
    // block where the input is silent.
    const SampleReader azimuth = SampleReader::read(_azimuth, _azimuthIsGenerator, graph, count);
    const SampleReader elevation = SampleReader::read(_elevation, _elevationIsGenerator, graph, count);
    if (in == nullptr) {
        for (int c = 0; c < 4; ++c) platform::vec::clear(_result.channel(c), count);
    } else {
        for (int i = 0; i < count; ++i) {
            const platform::SineCosine a = platform::sinCos(azimuth.at(i));
            const platform::SineCosine e = platform::sinCos(elevation.at(i));
            const double s = in[i];
            // A sample of 1 at azimuth pi/2, elevation 0 gives w = 0.7071, x = 0, y = 1 and z = 0.
            w[i] = bformat::wWeight * s;
            x[i] = a.cosine * e.cosine * s;
            y[i] = a.sine * e.cosine * s;
            z[i] = e.sine * s;
        }
    }
    return finish(graph, count, _mulAdd);
}

}  // namespace brellin
