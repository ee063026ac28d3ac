#pragma once
// Spectra of rendered signals, measured the one way the pitch tests state
// them: a Hann window over a power-of-two stretch, the power of each bin,
// and a line's frequency refined by a parabola through the log magnitudes
// of its bin and the two beside it; a line's level as the power of its main
// lobe, and, for checks finer than single precision allows, magnitudes from a
// double-precision transform.
//
//   const double hz = dominantFrequency(out, {.start = 9600, .points = 1 << 16});
//   const auto power = hannPowerSpectrum(out, 9600, 1 << 15);   // bins 0 ... N/2
#include <cstddef>
#include <limits>
#include <span>
#include <vector>

namespace fuzzmoor::test {

/// |X_k|^2 of signal[start, start + points) under a Hann window, for k = 0
/// ... points / 2. `points` is a power of two and the stretch lies inside
/// the signal.
std::vector<double> hannPowerSpectrum(std::span<const double> signal, std::size_t start, int points);
std::vector<double> hannPowerSpectrum(std::span<const float> signal, std::size_t start, int points);

/// The same under the four-term Blackman-Harris window, whose side lobes lie
/// 92 dB down: for levels far below a line.
std::vector<double> blackmanHarrisPowerSpectrum(std::span<const double> signal, std::size_t start, int points);
std::vector<double> blackmanHarrisPowerSpectrum(std::span<const float> signal, std::size_t start, int points);

struct SpectrumWindow {
    std::size_t start = 0;
    int points = 1 << 16;
    double sampleRate = 48000.0;
    /// The line is sought among the bins whose centres lie in this range.
    double lowest = 0.0;
    double highest = std::numeric_limits<double>::infinity();
};

/// The frequency of the strongest bin in the window's range, moved by the
/// vertex of the parabola through the log magnitudes of it and its two
/// neighbours.
double dominantFrequency(std::span<const double> signal, const SpectrumWindow& window);
double dominantFrequency(std::span<const float> signal, const SpectrumWindow& window);

/// The share of the power of `power` (bins 0 ... N/2 at `binHz` apart)
/// within `halfWidth` bins of each of `lines` (Hz).
double powerShareNear(const std::vector<double>& power, double binHz, const std::vector<double>& lines,
                      int halfWidth);

/// 10 log10 of the power of `power` (bins 0 ... N/2 at `binHz` apart) within
/// `halfWidth` bins of `hz`: a line's level whatever its place between bins,
/// for comparing lines of one spectrum.
double lineLevelDb(const std::vector<double>& power, double binHz, double hz, int halfWidth = 3);

/// |DFT| of the first `size` (a power of two) samples of `signal`, zero
/// padded, in double precision: bins 0 ... size / 2.
std::vector<double> exactMagnitudes(std::span<const double> signal, int size);

}  // namespace fuzzmoor::test
