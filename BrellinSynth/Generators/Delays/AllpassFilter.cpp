/*
 * Computes the all-pass one block at a time. The controls are read first, the interpolation is
 * chosen once outside the sample loop, and each step then reads both rings at one shared tap
 * before writing to either. Cursors and interpolation memories are locals during the loop and are
 * stored back after it, so the next block resumes where this one stopped.
 */
#include "BrellinSynth/Generators/Delays/AllpassFilter.h"

namespace brellin::AllpassFilter {

Audio::Audio(const Parameters& p)
    : AudioGenerator(1),
      _controls(p.input, p.delay, p.decayTime),
      _interpolation(p.interpolation),
      _inputs(p.maxDelay, p.sampleRate, "AllpassFilter"),
      _outputs(p.maxDelay, p.sampleRate, "AllpassFilter"),
      _mulAdd(p.mul, p.add) {}

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    if (count < 1) return _result.view();
    const RingFilterInputs::Block block = _controls.read(graph, count);
    // Both rings are built from the same maximum and rate, so a limit taken from one holds for
    // both.
    const DelayClamp clamp(graph.engine->sampleRate(), ringFilterMinimumDelay, _outputs.maxDelaySamples());
    double* __restrict out = _result.channel(0);
    const double* __restrict in = block.in;
    withInterpolation(_interpolation, [&]<DelayInterpolation interpolation>() {
        DelayRing::Cursor inputs = _inputs.cursor();
        DelayRing::Cursor outputs = _outputs.cursor();
        // An allpass read depends on its own previous output, so each ring needs a separate
        // memory.
        double inputPrev = _inputs.allpassPrevOut;
        double outputPrev = _outputs.allpassPrevOut;
        forEachRingStep<interpolation>(block.controls, clamp, block.gain, count,
                                       [&](const DelayTap<interpolation>& tap, double g, int i) {
                                           const double x = in[i];
                                           const double xd = readFeedbackRing(tap, inputs, inputPrev);
                                           const double yd = readFeedbackRing(tap, outputs, outputPrev);
                                           // With g = 0.5, an impulse of 1 gives -0.5 at once; D
                                           // samples later xd = 1 and yd = -0.5 give 0.75.
                                           const double y = g * yd + xd - g * x;
                                           out[i] = y;
                                           inputs.write(x);
                                           outputs.write(flushedForRing(y));
                                       });
        _inputs.store(inputs);
        _outputs.store(outputs);
        _inputs.allpassPrevOut = inputPrev;
        _outputs.allpassPrevOut = outputPrev;
    });
    return finish(graph, count, _mulAdd);
}

}  // namespace brellin::AllpassFilter
