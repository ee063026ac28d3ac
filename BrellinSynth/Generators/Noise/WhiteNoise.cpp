#include "BrellinSynth/Generators/Noise/WhiteNoise.h"

#include "BrellinSynth/Graph/GeneratorHelpers.h"

#include <bit>

namespace brellin::WhiteNoise {

Base::Base(NoiseForm form, const Parameters& parameters)
    : NoiseBase(noiseSeedConstants(NoiseClass::whiteNoise, form), parameters.seed, parameters.mul, parameters.add) {}

Audio::Audio(const Parameters& parameters) : AudioGenerator(1), Base(NoiseForm::audio, parameters) {}

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    double* out = _result.channel(0);
    // Each step waits on the one before through six shifts and xors. Two
    // chains side by side, the second started by a jump where the first will
    // end, give the same draws in the same places at twice the pace.
    std::uint64_t x = _random.state();
    int i = 0;
    if (count >= splitFrom) {
        const int half = std::bit_floor(static_cast<unsigned>(count / 2));
        std::uint64_t y = BrellinRandom::jumped(x, static_cast<std::uint64_t>(half));
        for (; i < half; ++i) {
            x = BrellinRandom::step(x);
            y = BrellinRandom::step(y);
            out[i] = bipolarOf(x);
            out[half + i] = bipolarOf(y);
        }
        x = y;
        i = 2 * half;
    }
    for (; i < count; ++i) {
        x = BrellinRandom::step(x);
        out[i] = bipolarOf(x);
    }
    _random.setState(x);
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
