#pragma once
// Spectra of rendered audio, for tests that check a sound by its numbers:
// a Hann-windowed transform on the engine's real FFT, the strongest peak
// found with parabolic interpolation, and a component's level as the power
// of its main lobe (independent of where it falls between bins). For checks
// finer than single precision allows, `exactMagnitudes` transforms in doubles.
#include <cstddef>
#include <vector>

namespace fuzzmoor::test {

struct Spectrum {
    /// |X[k]| for k = 0 ... size/2, scaled so a full-scale sine's lobe power sums to 1.
    std::vector<double> magnitude;
    double binHz = 0.0;

    /// The strongest component between `fromHz` and `toHz` (the whole band by
    /// default), placed by a parabola through the log magnitudes around its bin.
    double peakHz(double fromHz = 0.0, double toHz = -1.0) const;
    /// The level in dB (0 for a full-scale sine) of the component at `hz`: the
    /// power of the bins within 3 of it.
    double levelDb(double hz) const;
};

/// `size` (a power of two) samples of `samples` from `from`, Hann windowed.
Spectrum hannSpectrum(const std::vector<double>& samples, std::size_t from, int size, double sampleRate);

/// |DFT| of the first `size` (a power of two) samples, zero padded, in double
/// precision: bins 0 ... size/2.
std::vector<double> exactMagnitudes(const std::vector<double>& samples, int size);

}  // namespace fuzzmoor::test
