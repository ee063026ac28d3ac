#include "BrellinSynth/Generators/Oscillators/Impulse.h"

#include <cmath>

namespace brellin::Impulse {

Base::Base(const Parameters& parameters)
    : OscillatorBase(parameters.freq, 0.0, parameters.mul, parameters.add) {
    _phase = 1.0 - parameters.phase;
}

Audio::Audio(const Parameters& parameters) : AudioGenerator(1), Base(parameters) {}

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    const double sampleRate = graph.engine->sampleRate();
    const BlockFrequency f = audioFrequency(graph, count);
    double* out = _result.channel(0);
    double p = _phase;
    if (f.isConstant()) {
        double increment = f.constant / sampleRate;
        if (!std::isfinite(increment)) increment = 0.0;
        for (int j = 0; j < count; ++j) {
            const bool due = p >= 1.0;
            out[j] = due ? 1.0 : 0.0;
            if (due) p -= 1.0;
            p += increment;
        }
    } else {
        for (int j = 0; j < count; ++j) {
            const bool due = p >= 1.0;
            out[j] = due ? 1.0 : 0.0;
            if (due) p -= 1.0;
            const double increment = f.at(j) / sampleRate;
            if (std::isfinite(increment)) p += increment;
        }
    }
    _phase = p;
    return finish(graph, count, _mulAdd);
}

Control::Control(const Parameters& parameters) : BlockRateControlGenerator(1), Base(parameters) {}

BlockResult Control::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    const double sampleRate = graph.engine->sampleRate();
    const double increment = controlFrequency(graph, count) * count / sampleRate;
    const double e = std::isfinite(increment) ? _phase + increment : _phase;
    double value = 0.0;
    if (e >= 1.0) {
        _phase = e - std::trunc(e);
        value = 1.0;
    } else {
        _phase = e;
    }
    rampToBlockValue(_result.view(), value, _rampTarget, _previousOutputValue, _mulAdd, graph, count);
    return finish(graph, count);
}

}  // namespace brellin::Impulse
