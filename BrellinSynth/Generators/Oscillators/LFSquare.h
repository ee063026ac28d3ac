#pragma once
// +1 for the first half of each cycle, -1 for the second, its jumps left sharp.
//
//   auto lfo = std::make_shared<LFSquare::Audio>(LFSquare::Parameters{.freq = 2.0});
//
// The low-frequency twin of the band-limited family of the same shape: the
// same parameters, phase handling and control form, but the naive value in
// every sample, so corners and jumps are exact (and alias at audio rates).
#include "BrellinSynth/Generators/Oscillators/BandLimitedWave.h"

namespace brellin::LFSquare {

using Parameters = bandlimited::Parameters;

/// +1 below half a cycle, else -1.
struct Wave {
    static double naive(double t) { return t < 0.5 ? 1.0 : -1.0; }
    static double corrected(double t, double) { return naive(t); }
};

using Base = bandlimited::WaveBase<Wave>;
using Audio = bandlimited::WaveAudio<Wave>;
using Control = bandlimited::WaveControl<Wave>;

}  // namespace brellin::LFSquare

namespace brellin::bandlimited {
extern template class WaveAudio<LFSquare::Wave>;
extern template class WaveControl<LFSquare::Wave>;
}  // namespace brellin::bandlimited
