#pragma once
// A rising sawtooth from -1 to 1 over each cycle, its fall left sharp.
//
//   auto lfo = std::make_shared<LFSawtooth::Audio>(LFSawtooth::Parameters{.freq = 2.0});
//
// The low-frequency twin of the band-limited family of the same shape: the
// same parameters, phase handling and control form, but the naive value in
// every sample, so corners and jumps are exact (and alias at audio rates).
#include "BrellinSynth/Generators/Oscillators/BandLimitedWave.h"

namespace brellin::LFSawtooth {

using Parameters = bandlimited::Parameters;

/// 2t - 1.
struct Wave {
    static double naive(double t) { return 2.0 * t - 1.0; }
    static double corrected(double t, double) { return naive(t); }
};

using Base = bandlimited::WaveBase<Wave>;
using Audio = bandlimited::WaveAudio<Wave>;
using Control = bandlimited::WaveControl<Wave>;

}  // namespace brellin::LFSawtooth

namespace brellin::bandlimited {
extern template class WaveAudio<LFSawtooth::Wave>;
extern template class WaveControl<LFSawtooth::Wave>;
}  // namespace brellin::bandlimited
