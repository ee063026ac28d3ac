/*
 * Steps a deterministic two-value recurrence, once per sample for audio and once per pull for
 * control. Both forms copy the members into a local Recurrence, step it and write it back, so each
 * pull continues where the last one stopped.
 */
#include "BrellinSynth/Generators/Noise/Crackle.h"

#include <algorithm>
#include <cmath>

namespace brellin::Crackle {

namespace {

struct Recurrence {
    double y1, y2;

    double next(double c) noexcept {
        // From the initial 0.3 and 0 with c = 1.5, y0 is |0.45 - 0 - 0.05| = 0.4, output as -0.2.
        const double y0 = std::fabs(c * y1 - y2 - 0.05);
        y2 = y1;
        y1 = y0;
        // y2 took the finite y1, so y0 alone can leave the finite numbers;
        // the value then comes from the restarted state.
        if (!std::isfinite(y0)) {
            y1 = Base::initialY1;
            y2 = Base::initialY2;
        }
        return y1 * 2.0 - 1.0;
    }
};

}  // namespace

Base::Base(NoiseForm, const Parameters& parameters)
    : _mulAdd(parameters.mul, parameters.add), _chaos(parameters.chaos.resolved()) {}

double Base::chaos(const SynthGraph& graph) const noexcept {
    const double c = _chaos.floatValue(graph);
    // NaN needs its own test, since every comparison inside clamp is false for it.
    return std::isnan(c) ? 0.0 : std::clamp(c, 0.0, 2.0);
}

void Base::fillAudio(const SynthGraph& graph, int count, double* out) noexcept {
    const double c = chaos(graph);
    Recurrence r{_y1, _y2};
    for (int i = 0; i < count; ++i) out[i] = r.next(c);
    _y1 = r.y1;
    _y2 = r.y2;
}

double Base::nextControlValue(const SynthGraph& graph, int) noexcept {
    Recurrence r{_y1, _y2};
    const double value = r.next(chaos(graph));
    _y1 = r.y1;
    _y2 = r.y2;
    return value;
}

}  // namespace brellin::Crackle
