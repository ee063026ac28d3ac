#pragma once
// A rising sawtooth from -1 to 1 over each cycle.
//
//   auto saw = std::make_shared<OscSawtooth::Audio>(OscSawtooth::Parameters{.freq = 110.0});
//
// The audio form smooths the fall at the cycle's end with the two-sample
// step residual; the control form gives the naive value once per pull,
// ramped to (see BandLimitedWave.h).
#include "BrellinSynth/Generators/Oscillators/BandLimitedWave.h"

namespace brellin::OscSawtooth {

using Parameters = bandlimited::Parameters;

/// 2t - 1, its fall smoothed.
struct Wave {
    static double naive(double t) { return 2.0 * t - 1.0; }
    static double corrected(double t, double dt) { return naive(t) - bandlimited::stepResidual(t, dt); }
};

using Base = bandlimited::WaveBase<Wave>;
using Audio = bandlimited::WaveAudio<Wave>;
using Control = bandlimited::WaveControl<Wave>;

}  // namespace brellin::OscSawtooth

namespace brellin::bandlimited {
extern template class WaveAudio<OscSawtooth::Wave>;
extern template class WaveControl<OscSawtooth::Wave>;
}  // namespace brellin::bandlimited
