/*
 * Turns a stretch of signal into per-bin powers and reads frequencies and levels from them. The
 * float and double overloads share one template, which windows the samples, runs a
 * single-precision real transform and squares the bins. The peak search refines the strongest of
 * those bins, while the share and level measures work on a power vector the caller passes in
 * together with its bin spacing. A separate radix-2 transform stays in double precision throughout
 * and applies no window.
 */
#include "tests/support/SpectrumPeaks.h"

#include "Platform/RealFft.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <complex>
#include <numbers>
#include <optional>

namespace fuzzmoor::test {

namespace {

enum class Window { hann, blackmanHarris };

double windowAt(Window window, int n, int points) {
    // Divides by points, not points - 1, so the window is periodic: with 8 points the Hann value
    // is 0 at n = 0, 1 at n = 4, and the closing zero would fall at n = 8, outside the stretch.
    const double t = 2.0 * std::numbers::pi * n / points;
    if (window == Window::hann) return 0.5 - 0.5 * std::cos(t);
    return 0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2.0 * t) - 0.01168 * std::cos(3.0 * t);
}

template <class T>
std::vector<double> powerSpectrum(std::span<const T> signal, std::size_t start, int points,
                                  Window window = Window::hann) {
    assert(start + static_cast<std::size_t>(points) <= signal.size());
    std::optional<platform::RealFft> fft = platform::RealFft::plan(points);
    assert(fft.has_value());
    std::vector<float> time(static_cast<std::size_t>(points));
    for (int n = 0; n < points; ++n) {
        const double w = windowAt(window, n, points);
        time[static_cast<std::size_t>(n)] = static_cast<float>(w * static_cast<double>(signal[start + static_cast<std::size_t>(n)]));
    }
    std::vector<float> re(static_cast<std::size_t>(points / 2));
    std::vector<float> im(static_cast<std::size_t>(points / 2));
    fft->forward(time.data(), re.data(), im.data());
    // The transform gives twice the DFT; the factor is the same for every bin.
    std::vector<double> power(static_cast<std::size_t>(points / 2 + 1));
    // The transform packs two purely real bins into slot 0: re[0] is bin 0 and im[0] is bin points
    // / 2. They are unpacked separately here, and the loop below starts at 1 so as not to mix
    // them.
    power[0] = static_cast<double>(re[0]) * re[0];
    power.back() = static_cast<double>(im[0]) * im[0];
    for (int k = 1; k < points / 2; ++k)
        power[static_cast<std::size_t>(k)] = static_cast<double>(re[k]) * re[k] + static_cast<double>(im[k]) * im[k];
    return power;
}

template <class T>
double dominant(std::span<const T> signal, const SpectrumWindow& w) {
    const std::vector<double> power = powerSpectrum(signal, w.start, w.points);
    const double binHz = w.sampleRate / w.points;
    const int last = static_cast<int>(power.size()) - 1;
    int best = -1;
    // Leaves out the first and last bins, whatever the range asks for, because the parabola below
    // reads the bins on both sides of the best one.
    for (int k = 1; k < last; ++k) {
        const double f = k * binHz;
        if (f < w.lowest || f > w.highest) continue;
        if (best < 0 || power[static_cast<std::size_t>(k)] > power[static_cast<std::size_t>(best)]) best = k;
    }
    if (best < 0) return 0.0;
    // Half the log of the power is the log magnitude; the factor cancels.
    const double a = std::log(power[static_cast<std::size_t>(best - 1)]);
    const double b = std::log(power[static_cast<std::size_t>(best)]);
    const double c = std::log(power[static_cast<std::size_t>(best + 1)]);
    // Vertex of the parabola through three equally spaced points, in bins from the middle one.
    // With a = 1, b = 3, c = 2, den is -3 and the offset 0.5 * (1 - 2) / -3 = 1/6, towards the
    // stronger neighbour. Three equal values make den zero, and the bin centre stands.
    const double den = a - 2.0 * b + c;
    const double offset = den != 0.0 ? 0.5 * (a - c) / den : 0.0;
    return (best + offset) * binHz;
}

}  // namespace

std::vector<double> hannPowerSpectrum(std::span<const double> signal, std::size_t start, int points) {
    return powerSpectrum(signal, start, points);
}
std::vector<double> hannPowerSpectrum(std::span<const float> signal, std::size_t start, int points) {
    return powerSpectrum(signal, start, points);
}

std::vector<double> blackmanHarrisPowerSpectrum(std::span<const double> signal, std::size_t start, int points) {
    return powerSpectrum(signal, start, points, Window::blackmanHarris);
}
std::vector<double> blackmanHarrisPowerSpectrum(std::span<const float> signal, std::size_t start, int points) {
    return powerSpectrum(signal, start, points, Window::blackmanHarris);
}

double dominantFrequency(std::span<const double> signal, const SpectrumWindow& window) {
    return dominant(signal, window);
}
double dominantFrequency(std::span<const float> signal, const SpectrumWindow& window) {
    return dominant(signal, window);
}

double powerShareNear(const std::vector<double>& power, double binHz, const std::vector<double>& lines,
                      int halfWidth) {
    double total = 0.0;
    double near = 0.0;
    for (std::size_t k = 0; k < power.size(); ++k) {
        total += power[k];
        const double f = static_cast<double>(k) * binHz;
        // Asks whether any line is near, rather than summing per line, so a bin within reach of
        // two lines is counted once and the share can't exceed 1.
        const bool inside = std::any_of(lines.begin(), lines.end(), [&](double line) {
            return std::abs(f - line) <= halfWidth * binHz;
        });
        if (inside) near += power[k];
    }
    return total > 0.0 ? near / total : 0.0;
}

double lineLevelDb(const std::vector<double>& power, double binHz, double hz, int halfWidth) {
    // Rounds to the nearest bin: 1000 Hz at 0.732 Hz per bin is 1365.3, so centre is 1365 and a
    // halfWidth of 3 sums bins 1362 to 1368. The index is signed because a low line's range can
    // start below zero; bins outside the spectrum are skipped.
    const auto centre = static_cast<std::ptrdiff_t>(std::lround(hz / binHz));
    double sum = 0.0;
    for (std::ptrdiff_t k = centre - halfWidth; k <= centre + halfWidth; ++k)
        if (k >= 0 && k < static_cast<std::ptrdiff_t>(power.size())) sum += power[static_cast<std::size_t>(k)];
    // The tiny term keeps the logarithm finite: no power at all reads as -3000 dB.
    return 10.0 * std::log10(sum + 1e-300);
}

std::vector<double> exactMagnitudes(std::span<const double> signal, int size) {
    const auto n = static_cast<std::size_t>(size);
    std::vector<std::complex<double>> a(n);
    for (std::size_t i = 0; i < n && i < signal.size(); ++i) a[i] = signal[i];
    // Iterative radix-2, each stage's twiddles computed directly (no recurrence drift).
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        // Steps j as a counter with its bits reversed, carrying from the top bit down. For n = 8,
        // j runs 4, 2, 6, 1 as i runs 1, 2, 3, 4. Swapping only when i < j exchanges each pair
        // once; a second swap would undo it.
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    // Each pass joins neighbouring transforms of len / 2 points into one of len, which relies on
    // the bit-reversed order made above.
    for (std::size_t len = 2; len <= n; len <<= 1) {
        std::vector<std::complex<double>> w(len / 2);
        for (std::size_t k = 0; k < len / 2; ++k)
            w[k] = std::polar(1.0, -2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(len));
        for (std::size_t i = 0; i < n; i += len)
            for (std::size_t k = 0; k < len / 2; ++k) {
                const std::complex<double> u = a[i + k];
                const std::complex<double> v = a[i + k + len / 2] * w[k];
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
    }
    std::vector<double> out(n / 2 + 1);
    for (std::size_t k = 0; k <= n / 2; ++k) out[k] = std::abs(a[k]);
    return out;
}

}  // namespace fuzzmoor::test
