#pragma once
// The pitch of a rendered tone as the peer benchmarks measure it: the
// strongest line of a Hann-windowed stretch between two frequencies, refined
// by a parabola through the log magnitudes of its bin and the two beside it.
#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <vector>

namespace brellin::bench {

/// The strongest line of a Hann-windowed stretch, refined by a parabola
/// through the log magnitudes (a plain DFT over a band of candidate bins).
inline double strongestLine(const std::vector<float>& x, std::size_t start, int points, double lowest, double highest,
                            double sampleRate) {
    const double binHz = sampleRate / points;
    auto magnitude = [&](int k) {
        std::complex<double> sum = 0.0;
        const std::complex<double> step = std::polar(1.0, -2.0 * std::numbers::pi * k / points);
        std::complex<double> rotor = 1.0;
        for (int n = 0; n < points; ++n) {
            const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * n / points);
            sum += w * static_cast<double>(x[start + static_cast<std::size_t>(n)]) * rotor;
            rotor *= step;
            if ((n & 1023) == 1023) rotor /= std::abs(rotor);
        }
        return std::abs(sum);
    };
    const int first = static_cast<int>(lowest / binHz);
    const int last = static_cast<int>(highest / binHz) + 1;
    int best = first;
    double bestLevel = -1.0;
    std::vector<double> levels;
    for (int k = first - 1; k <= last + 1; ++k) levels.push_back(magnitude(k));
    for (int k = first; k <= last; ++k)
        if (levels[static_cast<std::size_t>(k - first + 1)] > bestLevel) {
            bestLevel = levels[static_cast<std::size_t>(k - first + 1)];
            best = k;
        }
    const double a = std::log(levels[static_cast<std::size_t>(best - first)]);
    const double b = std::log(levels[static_cast<std::size_t>(best - first + 1)]);
    const double c = std::log(levels[static_cast<std::size_t>(best - first + 2)]);
    const double den = a - 2.0 * b + c;
    return (best + (den != 0.0 ? 0.5 * (a - c) / den : 0.0)) * binHz;
}

}  // namespace brellin::bench
