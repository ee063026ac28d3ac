#include "BrellinSynth/Generators/Noise/WhiteNoise.h"

#include "BrellinSynth/Graph/GeneratorHelpers.h"

namespace brellin::WhiteNoise {

Base::Base(NoiseForm form, const Parameters& parameters)
    : NoiseBase(noiseSeedConstants(NoiseClass::whiteNoise, form), parameters.seed, parameters.mul, parameters.add) {}

Audio::Audio(const Parameters& parameters) : AudioGenerator(1), Base(NoiseForm::audio, parameters) {}

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    double* out = _result.channel(0);
    for (int i = 0; i < count; ++i) out[i] = nextValue();
    return finish(graph, count, _mulAdd);
}

Control::Control(const Parameters& parameters)
    : BlockRateControlGenerator(1), Base(NoiseForm::control, parameters) {}

BlockResult Control::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    const double from = _rampTarget;
    _rampTarget = nextValue();
    if (count == 0) return finish(graph, count);
    _previousOutputValue = fillRampedResult(_result.view(), from, _rampTarget, _mulAdd, graph, count);
    return _result.view(count);
}

}  // namespace brellin::WhiteNoise
