#include "BrellinSynth/Generators/Dynamics/LookAheadLimiter.h"

#include "BrellinSynth/Generators/Dynamics/DynamicsSupport.h"

#include <algorithm>
#include <cmath>

namespace brellin {

LookAheadLimiter::LookAheadLimiter(const Parameters& parameters)
    : AudioGenerator(1),
      _input(parameters.in.resolved()),
      _maxAmpInput(parameters.maxAmp.resolved()),
      _releaseTimeInput(parameters.releaseTime.resolved()),
      _window("LookAheadLimiter", parameters.lookAhead, parameters.sampleRate) {}

BlockResult LookAheadLimiter::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    const double maxAmp = _maxAmpInput.floatValue(graph);
    const double ceiling = maxAmp >= 0.0 ? maxAmp : 0.0;  // NaN counts as 0 too
    const double c = dynamics::onePoleCoefficient(_releaseTimeInput.floatValue(graph), graph.engine->sampleRate());
    const InputSamples in = _input.readAllowingShortPull(graph, count, true);
    const double* x = in.pulledChannel(0);
    const int held = x == nullptr ? 0 : std::min(count, in.pulled.length);
    double* out = _result.channel(0);

    // Falls at once, recovers towards the target with the release coefficient.
    double g = _gain;
    auto follow = [&g, c](double target) {
        g = target < g ? target : (1.0 - c) * target + c * g;
        return g;
    };
    if (_window.lookAheadSamples() > 0) {
        // Peaks at or under the ceiling ask for no change: the window need
        // only queue those above it.
        _window.processAbove(ceiling, x, held, count, out, [&](double peak) {
            return follow(peak > ceiling && peak > 0.0 ? ceiling / peak : 1.0);
        });
    } else {
        // No delay: each sample is limited by its own magnitude.
        for (int i = 0; i < count; ++i) {
            const double sample = i < held ? x[i] : 0.0;
            const double magnitude = std::fabs(sample);
            out[i] = sample * follow(sample != 0.0 && ceiling < magnitude ? ceiling / magnitude : 1.0);
        }
    }
    _gain = dynamics::flushedState(g);
    return finish(graph, count);
}

}  // namespace brellin
