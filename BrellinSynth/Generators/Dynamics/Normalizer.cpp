#include "BrellinSynth/Generators/Dynamics/Normalizer.h"

#include "BrellinSynth/Generators/Dynamics/DynamicsSupport.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace brellin {

namespace {
constexpr double largestFinite = std::numeric_limits<double>::max();
}  // namespace

Normalizer::Normalizer(const Parameters& parameters)
    : AudioGenerator(1),
      _input(parameters.in.resolved()),
      _levelInput(parameters.level.resolved()),
      _window("Normalizer", parameters.lookAhead, parameters.sampleRate),
      // From the untruncated product (the window has refused what would not do).
      _releaseCoeff(parameters.lookAhead > 0.0 ? std::exp(-1.0 / (parameters.lookAhead * parameters.sampleRate))
                                               : 0.0),
      _attackComp(1.0 - _releaseCoeff) {}

BlockResult Normalizer::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    const double levelValue = _levelInput.floatValue(graph);
    const double level = levelValue >= 0.0 ? levelValue : 0.0;  // NaN counts as 0 too
    const InputSamples in = _input.readAllowingShortPull(graph, count, true);
    const double* x = in.pulledChannel(0);
    const int held = x == nullptr ? 0 : std::min(count, in.pulled.length);
    double* out = _result.channel(0);

    double g = _gain;
    const double c = _releaseCoeff;
    const double attackComp = _attackComp;
    // level / peak, or the gain held: for silence, and for a peak so small
    // (subnormal, or near 1e-308 at a level above 1) that level / peak
    // overflows, where an infinite gain would turn the next silent sample into
    // 0 * inf = NaN.
    auto follow = [&g, level, c, attackComp](double peak) {
        const double quotient = level / peak;
        const double target = peak > 0.0 && quotient <= largestFinite ? quotient : g;
        if (target < g) {
            g = target;
        } else {
            const double moved = attackComp * target + c * g;
            // Within an ulp of the largest double the blend may round over it.
            g = moved <= largestFinite ? moved : target;
        }
        return g;
    };
    if (_window.lookAheadSamples() > 0) {
        _window.process(x, held, count, out, follow);
    } else {
        for (int i = 0; i < count; ++i) {
            const double sample = i < held ? x[i] : 0.0;
            out[i] = sample * follow(std::fabs(sample));
        }
    }
    _gain = dynamics::flushedState(g);
    return finish(graph, count);
}

}  // namespace brellin
