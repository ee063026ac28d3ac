/*
 * Scans each trigger block for a rising edge, draws at most one value from lo and hi, and ramps
 * the output from the old target to the held value. The last trigger sample, the held value and
 * the ramp target carry over between computes.
 */
#include "BrellinSynth/Generators/Noise/TriggeredRandom.h"

#include "BrellinSynth/Graph/GeneratorHelpers.h"
#include "BrellinSynth/Random/SeedTicks.h"

namespace brellin::TriggeredRandom {

Base::Base(const Parameters& parameters)
    : _trigger(parameters.trigger.resolved()),
      _triggerIsGenerator(_trigger.isGenerator()),
      _lo(parameters.lo.resolved()),
      _hi(parameters.hi.resolved()),
      _random(noiseStartingState(parameters.seed.has_value() ? *parameters.seed : seedTicks(), seedConstants)),
      _mulAdd(parameters.mul, parameters.add) {}

Control::Control(const Parameters& parameters) : BlockRateControlGenerator(1), Base(parameters) {}

BlockResult Control::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    // Leaves before the trigger is pulled: with no samples there is no last one to remember.
    if (count == 0) return finish(graph, count);
    const GeneratorOrScalar trigger = resolveGeneratorOrScalar(_trigger, _triggerIsGenerator, graph, count);
    // A constant trigger (or one without a channel, read as 0) holds its value across the compute.
    const double* samples = trigger.samples != nullptr ? trigger.samples : &trigger.scalar;
    const int length = trigger.samples != nullptr ? count : 1;
    if (nextRisingEdge(samples, 0, length, _previousTrigger) < length) {
        const double lo = _lo.floatValue(graph);
        const double hi = _hi.floatValue(graph);
        _heldValue = (hi - lo) * _random.unit() + lo;
    }
    // A constant trigger of 0.5 fires once: from then on the remembered sample is already above 0.
    _previousTrigger = samples[length - 1];
    const double from = _rampTarget;
    _rampTarget = _heldValue;
    _previousOutputValue = fillRampedResult(_result.view(), from, _rampTarget, _mulAdd, graph, count);
    return _result.view(count);
}

}  // namespace brellin::TriggeredRandom
