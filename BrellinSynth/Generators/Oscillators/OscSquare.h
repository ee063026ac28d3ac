#pragma once
// A square wave: +1 for the first half of each cycle, -1 for the second.
//
//   auto sub = std::make_shared<OscSquare::Audio>(OscSquare::Parameters{.freq = trackedHz * 0.5});
//
// The audio form smooths both jumps with the two-sample step residual and
// aliases far less than a naive square; the control form gives the naive
// value once per pull, ramped to (see BandLimitedWave.h).
#include "BrellinSynth/Generators/Oscillators/BandLimitedWave.h"

namespace brellin::OscSquare {

using Parameters = bandlimited::Parameters;

/// +1 below half a cycle, else -1, both jumps smoothed.
struct Wave {
    static double naive(double t) { return t < 0.5 ? 1.0 : -1.0; }
    /// Summed as the pulse sums, so that at half duty the two agree bit for bit.
    static double corrected(double t, double dt) {
        return naive(t) + (bandlimited::stepResidual(t, dt) - bandlimited::stepResidual(bandlimited::halfCycleAway(t), dt));
    }
};

using Base = bandlimited::WaveBase<Wave>;
using Audio = bandlimited::WaveAudio<Wave>;
using Control = bandlimited::WaveControl<Wave>;

}  // namespace brellin::OscSquare

namespace brellin::bandlimited {
extern template class WaveAudio<OscSquare::Wave>;
extern template class WaveControl<OscSquare::Wave>;
}  // namespace brellin::bandlimited
