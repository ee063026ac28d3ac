#pragma once
// Single-cycle tables, transfer curves and windows drawn into a mono buffer:
// the control side's preparation of what the table oscillators and shapers
// read. Every fill writes all N frames of a valid mono buffer without its
// write lock (it runs before any generator sees the buffer), and stops the
// program on a buffer or an argument outside its stated limits: those are
// the caller's to keep.
//
// Two positions are used. The cycle phase of frame i is 2 pi i / N (a
// periodic table: frame N would repeat frame 0). The bipolar position runs
// from -1 at frame 0 to +1 at frame N - 1 inclusive: 2 i / (N - 1) - 1, and 0
// for a one-frame table.
//
// The additive fills sum from zero, one partial at a time through a scratch
// array of N doubles made on the calling thread, then scale the table so its
// largest magnitude is exactly 1 (an all-zero sum stays zero).
#include "BrellinSynth/Generators/Math/OptionKinds.h"

#include <cstdint>
#include <functional>
#include <span>

namespace brellin {

class BrellinBuffer;

/// One partial of an additive fill: ratio to the table's cycle, amplitude,
/// and phase in radians.
struct PartialTriple {
    double ratio = 1.0;
    double amplitude = 0.0;
    double phase = 0.0;
};

/// The sum over n = 1 ... `count` (at least 1) of sin(n x) / n at the cycle
/// phase x; normalised.
void fillPartials(BrellinBuffer& buffer, std::int64_t count);

/// Each pair with a non-zero amplitude adds amplitude * sin(harmonic x);
/// normalised. The lists have one length and every harmonic is at least 1,
/// all checked before anything is written.
void fillHarmonics(BrellinBuffer& buffer, std::span<const std::int64_t> harmonics, std::span<const double> amplitudes);

/// Each triple with a non-zero amplitude adds amplitude * sin(ratio x +
/// phase); normalised. A ratio that is no integer leaves a table that does
/// not loop seamlessly. The list is not empty.
void fillPartials(BrellinBuffer& buffer, std::span<const PartialTriple> partials);

/// The stiff-string series: partial n (1 ... the list's length) at ratio
/// n sqrt(1 + beta n^2) with amplitude `amplitudes[n - 1]` and phase 0, as
/// fillPartials draws them. `fundamental` above 0 (it does not enter the
/// table), `beta` at least 0, the list not empty.
void fillInharmonicPartials(BrellinBuffer& buffer, double fundamental, double beta,
                            std::span<const double> amplitudes);

/// The harmonics of `kind` up to half of `sampleRate` for a note at
/// `fundamental` hertz (both above 0), and never above (N - 1) / 2, the most
/// the table holds without folding back: sawtooth every h at 1 / h, square
/// the odd h at 1 / h, triangle the odd h = 2m + 1 at (-1)^m / h^2. With
/// `suppressGibbs` each amplitude is weighted by sin(pi h / H) / (pi h / H),
/// so the top harmonic H vanishes. Normalised; a table of one or two frames,
/// which holds no harmonic, stays zero.
void fillBandLimited(BrellinBuffer& buffer, BandLimitedWaveformKind kind, double fundamental, double sampleRate,
                     bool suppressGibbs = false);

/// The sum over k of coefficients[k - 1] T_k(x) at the bipolar position, T_k
/// the Chebyshev polynomials from T_1(x) = x (no constant term); normalised.
/// The list is not empty.
void fillChebyshev(BrellinBuffer& buffer, std::span<const double> coefficients);

/// f(x) at the bipolar position of every frame; not normalised.
void fillWithFunction(BrellinBuffer& buffer, const std::function<double(double)>& f);

/// The transfer curve of `kind` at the bipolar position; not normalised. A
/// staircase has at least 2 steps, an asymmetric knee lies in 0 < knee <= 1.
void fillWaveshaper(BrellinBuffer& buffer, WaveshapeKind kind);

/// The window `kind`, periodic over N but for the Kaiser window, which is
/// symmetric over N - 1 (beta at least 0; one frame holds 1); not normalised.
void fillWindow(BrellinBuffer& buffer, WindowKind kind);

/// The modified Bessel function of order 0 as its power series, 1 + the sum
/// of ((z / 2)^k / k!)^2, stopped after 40 terms or at the first term below
/// 1e-12 of the running sum.
double besselI0(double z);

}  // namespace brellin
