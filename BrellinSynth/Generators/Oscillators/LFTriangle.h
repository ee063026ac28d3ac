#pragma once
// A triangle from -1 up to +1 at mid-cycle and back, its corners left sharp.
//
//   auto lfo = std::make_shared<LFTriangle::Audio>(LFTriangle::Parameters{.freq = 2.0});
//
// The low-frequency twin of the band-limited family of the same shape: the
// same parameters, phase handling and control form, but the naive value in
// every sample, so corners and jumps are exact (and alias at audio rates).
#include "BrellinSynth/Generators/Oscillators/BandLimitedWave.h"

namespace brellin::LFTriangle {

using Parameters = bandlimited::Parameters;

/// 4t - 1 below half a cycle, else 3 - 4t.
struct Wave {
    static double naive(double t) { return t < 0.5 ? 4.0 * t - 1.0 : 3.0 - 4.0 * t; }
    static double corrected(double t, double) { return naive(t); }
};

using Base = bandlimited::WaveBase<Wave>;
using Audio = bandlimited::WaveAudio<Wave>;
using Control = bandlimited::WaveControl<Wave>;

}  // namespace brellin::LFTriangle

namespace brellin::bandlimited {
extern template class WaveAudio<LFTriangle::Wave>;
extern template class WaveControl<LFTriangle::Wave>;
}  // namespace brellin::bandlimited
