/*
 * Turns one block of input into its delayed copy. The input and delay are pulled, the delay is
 * settled as either a per-sample array or one scalar, and the shared ring loop reads and writes
 * the samples before mul/add is applied to the result.
 */
#include "BrellinSynth/Generators/Delays/DelayLine.h"

#include "BrellinSynth/Graph/GeneratorHelpers.h"
#include "BrellinSynth/Graph/RootRegistration.h"

#include <utility>

namespace brellin {

DelayLine::DelayLine(Parameters parameters)
    : AudioGenerator(1),
      _input(parameters.input.resolved()),
      _delay(parameters.delay.resolved()),
      _interpolation(parameters.interpolation),
      _delayIsGenerator(_delay.isGenerator()),
      _ring(parameters.maxDelay, parameters.sampleRate, "DelayLine"),
      _mulAdd(std::move(parameters.mul), std::move(parameters.add)),
      _inputScratch(makeSampleBuffer(buildingBlockSize())),
      _delayScratch(makeSampleBuffer(buildingBlockSize())) {}

BlockResult DelayLine::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    if (count < 1) return _result.view();

    const double* in = wholeChannel(_input.readAllowingShortPull(graph, count, true), count, _inputScratch.data());

    const double* seconds = nullptr;
    if (_delayIsGenerator) {
        const InputSamples delay = _delay.readAllowingShortPull(graph, count, true);
        if (delay.pulledChannel(0) != nullptr) seconds = wholeChannel(delay, count, _delayScratch.data());
    }
    // A constant delay and a pull without channel 0 both leave the array null, so one scalar
    // serves the whole block.
    const double constantSeconds = seconds == nullptr ? _delay.floatValue(graph) : 0.0;

    // The engine's rate converts seconds, whatever rate sized the ring: 1 s at 48000 Hz is cut to
    // 44100 samples if the ring was sized for 1 s at 44100 Hz.
    const DelayClamp clamp(graph.engine->sampleRate(), minimumDelaySamples(_interpolation), _ring.maxDelaySamples());
    runDelayRing(_interpolation, _ring, clamp, in, seconds, constantSeconds, _result.channel(0), count,
                 [](double, double input) { return input; });
    return finish(graph, count, _mulAdd);
}

}  // namespace brellin
