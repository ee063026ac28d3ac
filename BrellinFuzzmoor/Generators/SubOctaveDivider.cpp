/*
 * Derives a square wave from the rising edges of its input. Each pulled sample moves a two-state
 * trigger, edges are counted, and the output sign flips when the count reaches its target. Samples
 * that were not pulled repeat the current sign and leave trigger and count untouched.
 */
#include "BrellinFuzzmoor/Generators/SubOctaveDivider.h"

#include "Platform/Precondition.h"

#include <algorithm>

using namespace brellin;

namespace fuzzmoor {

SubOctaveDivider::SubOctaveDivider(const Parameters& parameters)
    : AudioGenerator(1),
      _input(parameters.input.resolved()),
      _inputIsGenerator(_input.isGenerator()),
      _toggleEvery(parameters.divisor / 2) {
    platform::precondition(parameters.divisor >= 2, "SubOctaveDivider: the divisor must be at least 2");
}

BlockResult SubOctaveDivider::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    double* out = _result.channel(0);
    int held = 0;
    if (_inputIsGenerator) {
        const InputSamples in = _input.readAllowingShortPull(graph, count, true);
        // Without a channel the input reads as silence, which never triggers.
        if (const double* x = in.pulledChannel(0)) {
            held = std::min(count, in.pulled.length);
            bool high = _high;
            int edges = _edgeCount;
            double state = _outState;
            for (int i = 0; i < held; ++i) {
                if (high) {
                    // Written as a negated comparison so that NaN, which compares false, leaves
                    // the trigger high.
                    high = !(x[i] < compLow);
                } else if (x[i] > compHigh) {
                    high = true;
                    // With divisor 4 every second edge flips the sign, so a full output cycle
                    // takes four input cycles.
                    if (++edges >= _toggleEvery) {
                        edges = 0;
                        state = -state;
                    }
                }
                out[i] = state;
            }
            _high = high;
            _edgeCount = edges;
            _outState = state;
        }
    }
    // For a constant input held is still 0, so this fills the whole block.
    std::fill(out + held, out + count, _outState);
    return finish(graph, count);
}

}  // namespace fuzzmoor
