#pragma once
// A triangle from -1 up to +1 at mid-cycle and back down.
//
//   auto tri = std::make_shared<OscTriangle::Audio>(OscTriangle::Parameters{.freq = 220.0});
//
// The audio form smooths both corners with the two-sample corner residual;
// the control form gives the naive value once per pull, ramped to (see
// BandLimitedWave.h).
#include "BrellinSynth/Generators/Oscillators/BandLimitedWave.h"

namespace brellin::OscTriangle {

using Parameters = bandlimited::Parameters;

/// 4t - 1 below half a cycle, else 3 - 4t, both corners smoothed.
struct Wave {
    static double naive(double t) { return t < 0.5 ? 4.0 * t - 1.0 : 3.0 - 4.0 * t; }
    static double corrected(double t, double dt) {
        return naive(t) +
               4.0 * (bandlimited::cornerResidual(t, dt) - bandlimited::cornerResidual(bandlimited::halfCycleAway(t), dt));
    }
};

using Base = bandlimited::WaveBase<Wave>;
using Audio = bandlimited::WaveAudio<Wave>;
using Control = bandlimited::WaveControl<Wave>;

}  // namespace brellin::OscTriangle

namespace brellin::bandlimited {
extern template class WaveAudio<OscTriangle::Wave>;
extern template class WaveControl<OscTriangle::Wave>;
}  // namespace brellin::bandlimited
