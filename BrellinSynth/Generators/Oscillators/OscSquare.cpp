#include "BrellinSynth/Generators/Oscillators/OscSquare.h"

namespace brellin::OscSquare {

Base::Base(const Parameters& parameters)
    : OscillatorBase(parameters.freq, parameters.phase, parameters.mul, parameters.add) {}

Audio::Audio(const Parameters& parameters) : AudioGenerator(1), Base(parameters) {}

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    bandlimited::render(_result.channel(0), count, audioFrequency(graph, count), graph.engine->sampleRate(), _phase,
                        [](double t, double dt, int) {
                            // Summed as the pulse sums, so that at half duty the two agree bit for bit.
                            return naive(t) + (bandlimited::stepResidual(t, dt) -
                                               bandlimited::stepResidual(bandlimited::halfCycleAway(t), dt));
                        });
    return finish(graph, count, _mulAdd);
}

Control::Control(const Parameters& parameters) : BlockRateControlGenerator(1), Base(parameters) {}

BlockResult Control::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    _phase = advanceCyclePhase(_phase, controlFrequency(graph, count) * count / graph.engine->sampleRate());
    rampToBlockValue(_result.view(), naive(_phase), _rampTarget, _previousOutputValue, _mulAdd, graph, count);
    return finish(graph, count);
}

}  // namespace brellin::OscSquare
