/*
 * Produces repeatable noise, measures where a filter peaks from its recorded input and output, and
 * computes where an ideal state-variable band-pass peaks. A test plays the noise through a pedal
 * and gives both signals to resonance, then can hold the reading against bandpassPeak, which needs
 * no audio. The functions share nothing but the sample rate, and each resonance call plans its own
 * transform and sums.
 */
#include "tests/BrellinFuzzmoor/Pedals/Filter/FilterResponse.h"

#include "Platform/RealFft.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <optional>

namespace fuzzmoor::test {

namespace {
constexpr double sampleRate = 48000.0;
}

// The xorshift state never leaves zero, so a seed of 0 would give a constant -amplitude instead of
// noise.
std::vector<float> whiteNoise(std::size_t frames, double amplitude, std::uint64_t seed) {
    std::vector<float> noise(frames);
    std::uint64_t state = seed;
    for (float& sample : noise) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        // The top 53 bits over 2^52 lie in 0 to just under 2, so unit covers -1 up to but not
        // including 1.
        const double unit = static_cast<double>(state >> 11) / static_cast<double>(1ull << 52) - 1.0;
        sample = static_cast<float>(amplitude * unit);
    }
    return noise;
}

Resonance resonance(const std::vector<float>& in, const std::vector<float>& out, const ResponseWindow& window) {
    const std::size_t needed = window.start + static_cast<std::size_t>(window.length) * window.averages;
    if (in.size() < needed || out.size() < needed) {
        ADD_FAILURE() << "the signals hold " << std::min(in.size(), out.size()) << " frames, not " << needed;
        // The failure is not fatal: the caller runs on with a peak of 0 Hz and a gain of 0.
        return {};
    }
    std::optional<platform::RealFft> fft = platform::RealFft::plan(window.fftSize);
    if (!fft) {
        ADD_FAILURE() << "no transform of " << window.fftSize << " points";
        return {};
    }
    const int bins = window.fftSize / 2;
    std::vector<double> inPower(bins, 0.0);
    std::vector<double> outPower(bins, 0.0);
    std::vector<float> frame(window.fftSize);
    std::vector<float> re(bins);
    std::vector<float> im(bins);
    const auto accumulate = [&](const std::vector<float>& signal, std::size_t from, std::vector<double>& power) {
        // Clears the tail beyond length, which the loop below leaves untouched; a length above
        // fftSize would write past the frame.
        std::fill(frame.begin(), frame.end(), 0.0f);
        for (int n = 0; n < window.length; ++n) {
            const double hann = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * n / window.length);
            frame[n] = static_cast<float>(hann * signal[from + n]);
        }
        fft->forward(frame.data(), re.data(), im.data());
        for (int k = 1; k < bins; ++k) power[k] += static_cast<double>(re[k]) * re[k] + static_cast<double>(im[k]) * im[k];
    };
    for (int a = 0; a < window.averages; ++a) {
        const std::size_t from = window.start + static_cast<std::size_t>(a) * window.length;
        accumulate(in, from, inPower);
        accumulate(out, from, outPower);
    }
    const double binHz = sampleRate / window.fftSize;
    if (window.smoothingHz > 0.0) {
        // Running sums, so each band is two look-ups.
        std::vector<double> inSum(bins + 1, 0.0);
        std::vector<double> outSum(bins + 1, 0.0);
        for (int k = 0; k < bins; ++k) {
            // Entry k + 1 holds the sum of bins 0 to k, so a band from..to is sum[to + 1] -
            // sum[from]. The powers can then be overwritten in place.
            inSum[k + 1] = inSum[k] + inPower[k];
            outSum[k + 1] = outSum[k] + outPower[k];
        }
        for (int k = 1; k < bins; ++k) {
            // Half the band in whole bins: at 8192 points a bin is 5.86 Hz, so 50 Hz gives 8 bins
            // each side, 17 in all.
            const int half = static_cast<int>(std::max(window.smoothingHz, 0.1 * k * binHz) / binHz);
            const int from = std::max(1, k - half);
            const int to = std::min(bins - 1, k + half);
            inPower[k] = inSum[to + 1] - inSum[from];
            outPower[k] = outSum[to + 1] - outSum[from];
        }
    }
    const int first = std::max(1, static_cast<int>(std::ceil(window.lowestHz / binHz)));
    // Stopping at bins - 2 keeps best + 1 inside the arrays for the parabola.
    const int last = std::min(bins - 2, static_cast<int>(std::floor(window.highestHz / binHz)));
    const auto dB = [&](int k) { return 10.0 * std::log10(outPower[k] / inPower[k]); };
    int best = first;
    for (int k = first; k <= last; ++k)
        if (dB(k) > dB(best)) best = k;
    const double left = dB(best - 1);
    const double centre = dB(best);
    const double right = dB(best + 1);
    const double curvature = left - 2.0 * centre + right;
    // The vertex's distance from best in bins: -1, 0 and -3 dB give a curvature of -4 and an
    // offset of -0.25, towards the louder neighbour, with the peak at 0.125 dB. Without a downward
    // curve the bin itself stands.
    const double offset = curvature < 0.0 ? 0.5 * (left - right) / curvature : 0.0;
    const double peakDb = centre - 0.25 * (left - right) * offset;
    return {(best + offset) * binHz, std::pow(10.0, peakDb / 20.0)};
}

Resonance bandpassPeak(double centre, double q) {
    // The coefficient reaches its limit of 1 at a centre of 8 kHz, a sixth of the sample rate.
    const double f = std::min(2.0 * std::sin(std::numbers::pi * centre / sampleRate), 1.0);
    const double d = 1.0 / q;
    // band / x = F (1 - z^-1) / (1 + (F^2 + F D - 2) z^-1 + (1 - F D) z^-2)
    const auto gain = [&](double hz) {
        const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * hz / sampleRate);
        return std::abs(f * (1.0 - z1) / (1.0 + (f * f + f * d - 2.0) * z1 + (1.0 - f * d) * z1 * z1));
    };
    // Golden-section search over a bracket that holds the one peak.
    double lo = 0.5 * centre;
    double hi = std::min(2.0 * centre, 0.5 * sampleRate);
    const double ratio = (std::sqrt(5.0) - 1.0) / 2.0;
    while (hi - lo > 1e-6) {
        const double a = hi - ratio * (hi - lo);
        const double b = lo + ratio * (hi - lo);
        // With one peak in the bracket, the lower of the two probes marks an end that can't hold
        // it. Each step keeps about 0.618 of the width, so a 120 Hz centre's 180 Hz bracket takes
        // some 40 steps.
        if (gain(a) < gain(b))
            lo = a;
        else
            hi = b;
    }
    const double peak = 0.5 * (lo + hi);
    return {peak, gain(peak)};
}

}  // namespace fuzzmoor::test
