#include "BrellinSynth/Generators/Noise/LFStepNoise.h"

#include <cmath>

namespace brellin::LFStepNoise {

Base::Base(NoiseForm form, const Parameters& parameters)
    : LFNoiseBase(NoiseClass::lfStepNoise, form, parameters), _currentValue(nextBipolar()) {}

void Base::advance(std::uint64_t periods) noexcept {
    if (periods == 0) return;
    _random.setState(BrellinRandom::jumped(_random.state(), periods));
    _currentValue = bipolarOf(_random.state());
}

Audio::Audio(const Parameters& parameters) : AudioGenerator(1), Base(NoiseForm::audio, parameters) {}

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    double* out = _result.channel(0);
    const double sampleRate = lfNoiseSampleRate(graph);
    const GeneratorOrScalar f = readAudioFrequency(graph, count);
    const double blockLength = stepLength(f.scalar, sampleRate);
    double until = _samplesUntilStep;
    double value = _currentValue;
    for (int i = 0; i < count; ++i) {
        const double length = f.samples != nullptr ? stepLength(f.samples[i], sampleRate) : blockLength;
        if (std::isinf(until) && std::isfinite(length)) until = 0.0;
        if (until <= 0.0) {
            value = nextBipolar();
            // Above the sample rate a step is shorter than a sample, and the
            // countdown would run up a debt that cuts the next slower step
            // short. At or below the sample rate it is never a sample behind.
            if (until <= -1.0) until = 0.0;
            until += length;
        }
        out[i] = value;
        until -= 1.0;
    }
    _samplesUntilStep = until;
    _currentValue = value;
    return finish(graph, count, _mulAdd);
}

}  // namespace brellin::LFStepNoise
