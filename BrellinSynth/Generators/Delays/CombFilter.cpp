/*
 * Computes the comb block by block: the controls are read, the delay limits are built for the
 * engine's rate, and one loop specialised for the interpolation reads the ring, adds the input and
 * writes the sum back. The ring's position and interpolation memory carry the echoes from one
 * block into the next.
 */
#include "BrellinSynth/Generators/Delays/CombFilter.h"

namespace brellin::CombFilter {

Audio::Audio(const Parameters& p)
    : AudioGenerator(1),
      _controls(p.input, p.delay, p.decayTime),
      _interpolation(p.interpolation),
      _ring(p.maxDelay, p.sampleRate, "CombFilter"),
      _mulAdd(p.mul, p.add) {}

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    if (count < 1) return _result.view();
    const RingFilterInputs::Block block = _controls.read(graph, count);
    const DelayClamp clamp(graph.engine->sampleRate(), ringFilterMinimumDelay, _ring.maxDelaySamples());
    double* __restrict out = _result.channel(0);
    const double* __restrict in = block.in;
    withInterpolation(_interpolation, [&]<DelayInterpolation interpolation>() {
        DelayRing::Cursor ring = _ring.cursor();
        double allpassPrev = _ring.allpassPrevOut;
        forEachRingStep<interpolation>(block.controls, clamp, block.gain, count,
                                       [&](const DelayTap<interpolation>& tap, double g, int i) {
                                           // With g = 0.5, an impulse of 1 comes out as 1, then
                                           // 0.5 after D samples and 0.25 after 2D.
                                           const double y = in[i] + g * readFeedbackRing(tap, ring, allpassPrev);
                                           out[i] = y;
                                           ring.write(flushedForRing(y));
                                       });
        // Only the write position needs storing: the cursor wrote its samples straight into the
        // ring.
        _ring.store(ring);
        _ring.allpassPrevOut = allpassPrev;
    });
    return finish(graph, count, _mulAdd);
}

}  // namespace brellin::CombFilter
