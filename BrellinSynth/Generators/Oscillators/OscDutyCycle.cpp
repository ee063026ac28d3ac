#include "BrellinSynth/Generators/Oscillators/OscDutyCycle.h"

#include "BrellinSynth/Graph/GeneratorHelpers.h"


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
    renderBlock(_result.channel(0), graph, count, corrected);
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
