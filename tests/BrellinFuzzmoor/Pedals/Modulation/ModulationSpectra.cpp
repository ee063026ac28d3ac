/*
 * Measures tones, spectral peaks, gains and notches in recorded samples at 48 kHz. Everything
 * rests on one single-frequency transform that can be evaluated at any frequency, not just at FFT
 * bins. The two searches scan a coarse grid with it and then narrow the bracket around the best
 * point by golden section. Sample ranges are not checked against the vectors, so callers must pass
 * ranges that lie inside them.
 */
#include "tests/BrellinFuzzmoor/Pedals/Modulation/ModulationSpectra.h"

#include <cmath>
#include <complex>
#include <numbers>

namespace fuzzmoor::test {

namespace {

constexpr double sampleRate = 48000.0;
constexpr double twoPi = 2.0 * std::numbers::pi;

/// sum over n of w(n) x[start + n] e^(-j 2 pi f n / fs), the Hann window
/// applied when asked.
std::complex<double> dft(const std::vector<float>& x, std::size_t start, std::size_t length, double frequency,
                         bool hann) {
    const std::complex<double> step = std::polar(1.0, -twoPi * frequency / sampleRate);
    std::complex<double> rotor = 1.0;
    std::complex<double> sum = 0.0;
    for (std::size_t n = 0; n < length; ++n) {
        // Divides by length, not length - 1: the periodic Hann form, whose half-overlapped copies
        // add up to a constant.
        const double w =
            hann ? 0.5 - 0.5 * std::cos(twoPi * static_cast<double>(n) / static_cast<double>(length)) : 1.0;
        sum += w * static_cast<double>(x[start + n]) * rotor;
        rotor *= step;
        // Renormalised now and then, so the rotor does not drift off the circle.
        if ((n & 1023) == 1023) rotor /= std::abs(rotor);
    }
    return sum;
}

}  // namespace

// A real sine of amplitude A gives a magnitude of A * length / 2, hence the factor 2 / length.
// With no window this is exact only over whole cycles, such as 1000 Hz over 4800 samples, which is
// 100 cycles.
double toneAmplitude(const std::vector<float>& signal, double frequency, std::size_t start, std::size_t length) {
    return 2.0 * std::abs(dft(signal, start, length, frequency, false)) / static_cast<double>(length);
}

double peakFrequency(const std::vector<float>& signal, double lowest, double highest, std::size_t start,
                     std::size_t length) {
    auto level = [&](double f) { return std::abs(dft(signal, start, length, f, true)); };
    double best = lowest;
    // Below any magnitude, so the first grid point is taken even on silence.
    double bestLevel = -1.0;
    // A quarter of a bin: 48000 samples give 0.25 Hz steps, fine enough not to step over the Hann
    // main lobe, four bins wide.
    const double coarse = sampleRate / static_cast<double>(length) / 4.0;
    for (double f = lowest; f <= highest; f += coarse) {
        const double l = level(f);
        if (l > bestLevel) {
            bestLevel = l;
            best = f;
        }
    }
    // Golden-section search over the coarse step either side.
    double a = best - coarse;
    double b = best + coarse;
    const double ratio = (std::sqrt(5.0) - 1.0) / 2.0;
    while (b - a > 0.001) {
        const double c = b - ratio * (b - a);
        const double d = a + ratio * (b - a);
        if (level(c) > level(d))
            b = d;
        else
            a = c;
    }
    return 0.5 * (a + b);
}

// Cross-spectrum over input power, summed before the division, so output unrelated to the input
// tends to average out. An output of half the input gives 0.5. Needs centre >= window / 2, window
// >= segment >= 2 and input energy at the frequency.
double transferMagnitude(const std::vector<float>& in, const std::vector<float>& out, std::size_t centre,
                         std::size_t window, std::size_t segment, double frequency) {
    const std::size_t first = centre - window / 2;
    std::complex<double> cross = 0.0;
    double power = 0.0;
    // Half-overlapped: a 4096 window with 1024 segments gives 7 of them.
    for (std::size_t start = first; start + segment <= first + window; start += segment / 2) {
        const std::complex<double> x = dft(in, start, segment, frequency, true);
        const std::complex<double> y = dft(out, start, segment, frequency, true);
        cross += y * std::conj(x);
        power += std::norm(x);
    }
    return std::abs(cross) / power;
}

double notchFrequency(const std::vector<float>& in, const std::vector<float>& out, std::size_t centre,
                      std::size_t window, std::size_t segment, double lowest, double highest, int steps) {
    auto level = [&](double f) { return transferMagnitude(in, out, centre, window, segment, f); };
    // Equal ratios, not equal steps: 100 to 1600 Hz in 4 steps doubles each time. Lowest must be
    // above 0.
    const double ratio = std::pow(highest / lowest, 1.0 / steps);
    double best = lowest;
    double bestLevel = level(lowest);
    for (double f = lowest * ratio; f <= highest; f *= ratio) {
        const double l = level(f);
        if (l < bestLevel) {
            bestLevel = l;
            best = f;
        }
    }
    double a = best / ratio;
    double b = best * ratio;
    const double golden = (std::sqrt(5.0) - 1.0) / 2.0;
    while (b - a > 1e-4 * best) {
        const double c = b - golden * (b - a);
        const double d = a + golden * (b - a);
        // Keeps the side with the lower level, the reverse of the peak search.
        if (level(c) < level(d))
            b = d;
        else
            a = c;
    }
    return 0.5 * (a + b);
}

}  // namespace fuzzmoor::test
