/*
 * Applies a dead zone with an optional rounded corner to a signal, either for each sample or once
 * per block. Both generators hold their inputs in the same base and go through one transfer
 * function. The audio one applies mul/add to the whole buffer afterwards, while the control one
 * applies it to the single value before ramping towards it.
 */
#include "BrellinSynth/Generators/Shaping/CrossoverDistortion.h"

#include "BrellinSynth/Generators/Shaping/SampleReader.h"
#include "BrellinSynth/Graph/GeneratorHelpers.h"

#include <cmath>

namespace brellin::CrossoverDistortion {

double transfer(double x, double amp, double smooth) {
    // Written so that NaN fails each test and takes the 0.
    const double a = amp > 0.0 ? amp : 0.0;
    const double s = smooth > 0.0 ? (smooth < 1.0 ? smooth : 1.0) : 0.0;
    const double magnitude = std::fabs(x);
    if (magnitude <= a) return 0.0;
    const double e = magnitude - a;
    const double k = a * s;
    // With a = 0.5 and s = 1, k is 0.5: an input of 0.75 has e = 0.25 and gives 0.0625, while 1.5
    // has e = 1 and gives 0.75. At e = k both formulas give k / 2.
    const double shaped = k > 0.0 && e < k ? e * e / (2.0 * k) : e - 0.5 * k;
    return std::copysign(shaped, x);
}

Base::Base(const Parameters& p)
    : _input(p.input.resolved()),
      _amp(p.amp.resolved()),
      _smooth(p.smooth.resolved()),
      _inputIsGenerator(_input.isGenerator()),
      _ampIsGenerator(_amp.isGenerator()),
      _smoothIsGenerator(_smooth.isGenerator()),
      _mulAdd(p.mul, p.add) {}

Audio::Audio(const Parameters& p) : AudioGenerator(1), Base(p) {}

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    double* __restrict out = _result.channel(0);
    const SampleReader in = SampleReader::read(_input, _inputIsGenerator, graph, count);
    const SampleReader amp = SampleReader::read(_amp, _ampIsGenerator, graph, count);
    const SampleReader smooth = SampleReader::read(_smooth, _smoothIsGenerator, graph, count);
    for (int i = 0; i < count; ++i) out[i] = transfer(in.at(i), amp.at(i), smooth.at(i));
    return finish(graph, count, _mulAdd);
}

Control::Control(const Parameters& p) : BlockRateControlGenerator(1), Base(p) {}

BlockResult Control::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    const double y = transfer(_input.floatValue(graph), _amp.floatValue(graph), _smooth.floatValue(graph));
    // The mul/add goes into the target here, which is why finish below is called without it.
    const double target = _mulAdd.applyScalar(y, graph);
    fillScalarRampedResult(_result.view(), _previousOutputValue, target, count);
    return finish(graph, count);
}

}  // namespace brellin::CrossoverDistortion
