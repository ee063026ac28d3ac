/*
 * Adds the rate times the block's duration to an accumulator and ramps the output from the last
 * value to the new one. A reset puts the accumulator and the ramp's origin back to the start input
 * before that step, so a reset block still ends one step past the start.
 */
#include "BrellinSynth/Generators/Envelopes/RateRamp.h"

#include "BrellinSynth/Graph/GeneratorHelpers.h"
#include "BrellinSynth/Graph/GraphEngine.h"

namespace brellin::RateRamp {

Control::Control(const Parameters& parameters)
    : BlockRateControlGenerator(1),
      _trig(parameters.trig.resolved()),
      _rate(parameters.rate.resolved()),
      _start(parameters.start.resolved()),
      _trigIsGenerator(_trig.isGenerator()),
      _rateIsGenerator(_rate.isGenerator()),
      _mulAdd(parameters.mul, parameters.add) {}

BlockResult Control::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    if (!_started) {
        _started = true;
        _acc = _rampTarget = _start.floatValue(graph);
    }
    bool reset = false;
    if (_trigIsGenerator) {
        const double* const trig = triggers::pulledOrSilence(_trig, graph, count);
        if (count > 0) {
            // The previous block's last sample is passed in so that a rise across the block
            // boundary counts.
            reset = triggers::nextRisingEdge(trig, 0, count, _trigEdges.previous()) < count;
            _trigEdges.setPrevious(trig[count - 1]);
        }
    } else {
        reset = _trigEdges.rises(_trig.floatValue(graph));
    }
    if (reset) _acc = _rampTarget = _start.floatValue(graph);

    const double rate = lastGeneratorSampleOrFloat(_rate, _rateIsGenerator, graph, count);
    // At rate 0.5, 480 samples at 48000 Hz add 0.5 x 480 / 48000 = 0.005.
    _acc += rate * count / graph.engine->sampleRate();
    const double from = _rampTarget;
    _rampTarget = _acc;
    if (count > 0) _previousOutputValue = fillRampedResult(_result.view(), from, _acc, _mulAdd, graph, count);
    return finish(graph, count);
}

}  // namespace brellin::RateRamp
