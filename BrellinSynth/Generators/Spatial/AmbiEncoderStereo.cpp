/*
 * Encodes two signals as sources placed symmetrically about the front. The constructor works out a
 * fixed cosine and sine of the spread, and computeSamples uses that pair unless a spread generator
 * delivers samples, in which case it takes a fresh pair for each sample.
 */
#include "BrellinSynth/Generators/Spatial/AmbiEncoderStereo.h"

#include "BrellinSynth/Generators/Spatial/AmbiSpeakerLayout.h"
#include "BrellinSynth/Generators/Shaping/SampleReader.h"
#include "Platform/Vector.h"

namespace brellin {

AmbiEncoderStereo::AmbiEncoderStereo(const Parameters& parameters)
    : AudioGenerator(4),
      _leftSource(parameters.left.resolved()),
      _rightSource(parameters.right.resolved()),
      _spread(parameters.spread.resolved()),
      _leftIsGenerator(_leftSource.isGenerator()),
      _rightIsGenerator(_rightSource.isGenerator()),
      _spreadIsGenerator(_spread.isGenerator()),
      _wCoeff(bformat::wWeight),
      _mulAdd(parameters.mul, parameters.add) {
    // A generator spread starts from 0; a closure is no constant and counts as 0.
    const platform::SineCosine s0 = platform::sinCos(_spreadIsGenerator ? 0.0 : _spread.constantValue());
    // These serve a constant spread for good. For a generator spread they are 1 and 0, the
    // fallback for a block in which it gives no channel: both sources then sit at the front and Y
    // is silent.
    _xCoeffScalar = s0.cosine;
    _yCoeffScalar = s0.sine;
}

BlockResult AmbiEncoderStereo::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    double* w = _result.channel(0);
    double* x = _result.channel(1);
    double* y = _result.channel(2);
    const SampleReader left = SampleReader::read(_leftSource, _leftIsGenerator, graph, count);
    const SampleReader right = SampleReader::read(_rightSource, _rightIsGenerator, graph, count);
    const double* spread = _spreadIsGenerator ? _spread.read(graph, count, true).pulledChannel(0) : nullptr;
    for (int i = 0; i < count; ++i) {
        // The cosine is the same for +spread and -spread while the sine changes sign, so X takes
        // the sum and Y the difference. With left 1, right 0 and spread pi/2, w = 0.7071, x = 0
        // and y = 1; swapping the sources gives y = -1.
        const double sum = left.at(i) + right.at(i);
        const double difference = left.at(i) - right.at(i);
        double c = _xCoeffScalar, s = _yCoeffScalar;
        if (spread != nullptr) {
            const platform::SineCosine g = platform::sinCos(spread[i]);
            c = g.cosine;
            s = g.sine;
        }
        w[i] = _wCoeff * sum;
        x[i] = sum * c;
        y[i] = difference * s;
    }
    platform::vec::clear(_result.channel(3), count);
    return finish(graph, count, _mulAdd);
}

}  // namespace brellin
