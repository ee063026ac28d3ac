#include "BrellinSynth/Generators/Oscillators/OscDutyCycle.h"

#include "BrellinSynth/Graph/GeneratorHelpers.h"

#include <algorithm>

namespace brellin::OscDutyCycle {

namespace {

/// The pulse at phase t for duty cycle w (clamped), measured from its fall.
inline double corrected(double t, double dt, double w) {
    const double fromFall = t >= w ? t - w : t + (1.0 - w);
    // The residuals' difference first: at a duty cycle of 0 or 1 they cancel
    // exactly and the level stays exactly -1 or +1.
    return naive(t, w) + (bandlimited::stepResidual(t, dt) - bandlimited::stepResidual(fromFall, dt));
}

}  // namespace

Base::Base(const Parameters& parameters)
    : OscillatorBase(parameters.freq, parameters.phase, parameters.mul, parameters.add),
      _dutyCycleInput(parameters.dutyCycle.resolved()),
      _dutyCycleIsGenerator(_dutyCycleInput.isGenerator()) {}

Audio::Audio(const Parameters& parameters) : AudioGenerator(1), Base(parameters) {}

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    const BlockFrequency f = audioFrequency(graph, count);
    const double sampleRate = graph.engine->sampleRate();
    double* out = _result.channel(0);
    const InputSamples duty = _dutyCycleInput.readAllowingShortPull(graph, count, _dutyCycleIsGenerator);
    if (duty.isScalar) {
        const double w = clampedDutyCycle(duty.scalar);
        bandlimited::render(out, count, f, sampleRate, _phase,
                            [w](double t, double dt, int) { return corrected(t, dt, w); });
    } else {
        const double* w = duty.pulledChannel(0);
        const int held = w == nullptr ? 0 : std::min(count, duty.pulled.length);
        bandlimited::render(out, count, f, sampleRate, _phase, [w, held](double t, double dt, int j) {
            return corrected(t, dt, clampedDutyCycle(j < held ? w[j] : 0.0));
        });
    }
    return finish(graph, count, _mulAdd);
}

Control::Control(const Parameters& parameters) : BlockRateControlGenerator(1), Base(parameters) {}

BlockResult Control::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    const double f = controlFrequency(graph, count);
    const double w = clampedDutyCycle(firstGeneratorSampleOrFloat(_dutyCycleInput, _dutyCycleIsGenerator, graph, count));
    _phase = advanceCyclePhase(_phase, f * count / graph.engine->sampleRate());
    rampToBlockValue(_result.view(), naive(_phase, w), _rampTarget, _previousOutputValue, _mulAdd, graph, count);
    return finish(graph, count);
}

}  // namespace brellin::OscDutyCycle
