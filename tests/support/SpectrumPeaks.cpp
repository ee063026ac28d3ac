#include "tests/support/SpectrumPeaks.h"

#include "Platform/RealFft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

namespace fuzzmoor::test {

Spectrum hannSpectrum(const std::vector<double>& samples, std::size_t from, int size, double sampleRate) {
    Spectrum s;
    s.binHz = sampleRate / size;
    auto fft = platform::RealFft::plan(size);
    if (!fft) {
        ADD_FAILURE() << "no FFT plan of " << size << " points";
        return s;
    }
    std::vector<float> time(static_cast<std::size_t>(size));
    double windowPower = 0.0;
    for (int n = 0; n < size; ++n) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * n / size);
        windowPower += w * w;
        const std::size_t i = from + static_cast<std::size_t>(n);
        time[static_cast<std::size_t>(n)] = static_cast<float>(i < samples.size() ? samples[i] * w : 0.0);
    }
    std::vector<float> re(static_cast<std::size_t>(size / 2)), im(static_cast<std::size_t>(size / 2));
    fft->forward(time.data(), re.data(), im.data());
    // forward() gives twice the DFT. A sine of amplitude A puts the power
    // size x windowPower x (A/2)^2 into the DFT bins of its lobe: scaled to A^2.
    const double scale = 0.5 / std::sqrt(size * windowPower / 4.0);
    s.magnitude.assign(static_cast<std::size_t>(size / 2 + 1), 0.0);
    s.magnitude[0] = std::fabs(re[0]) * scale;
    s.magnitude[static_cast<std::size_t>(size / 2)] = std::fabs(im[0]) * scale;
    for (int k = 1; k < size / 2; ++k)
        s.magnitude[static_cast<std::size_t>(k)] = std::hypot(re[static_cast<std::size_t>(k)], im[static_cast<std::size_t>(k)]) * scale;
    return s;
}

double Spectrum::peakHz(double fromHz, double toHz) const {
    const std::size_t last = magnitude.size() - 2;
    std::size_t lo = static_cast<std::size_t>(std::max(1.0, std::floor(fromHz / binHz)));
    std::size_t hi = toHz < 0.0 ? last : std::min(last, static_cast<std::size_t>(std::ceil(toHz / binHz)));
    std::size_t best = lo;
    for (std::size_t k = lo; k <= hi; ++k)
        if (magnitude[k] > magnitude[best]) best = k;
    const double a = std::log(magnitude[best - 1] + 1e-300);
    const double b = std::log(magnitude[best] + 1e-300);
    const double c = std::log(magnitude[best + 1] + 1e-300);
    const double denominator = a - 2.0 * b + c;
    const double offset = denominator != 0.0 ? 0.5 * (a - c) / denominator : 0.0;
    return (static_cast<double>(best) + offset) * binHz;
}

double Spectrum::levelDb(double hz) const {
    const auto centre = static_cast<std::ptrdiff_t>(std::lround(hz / binHz));
    double power = 0.0;
    for (std::ptrdiff_t k = centre - 3; k <= centre + 3; ++k)
        if (k >= 0 && k < static_cast<std::ptrdiff_t>(magnitude.size()))
            power += magnitude[static_cast<std::size_t>(k)] * magnitude[static_cast<std::size_t>(k)];
    return 10.0 * std::log10(power + 1e-300);
}

std::vector<double> exactMagnitudes(const std::vector<double>& samples, int size) {
    const auto n = static_cast<std::size_t>(size);
    std::vector<std::complex<double>> a(n);
    for (std::size_t i = 0; i < n && i < samples.size(); ++i) a[i] = samples[i];
    // Iterative radix-2, twiddles computed directly (no recurrence drift).
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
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
