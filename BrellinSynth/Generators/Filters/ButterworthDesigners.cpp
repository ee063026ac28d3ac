#include "BrellinSynth/Generators/Filters/ButterworthDesigners.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace brellin {

namespace {

/// tan(pi f / fs) for the first-order sections, f held to 1 Hz ... 0.4995 fs.
/// Written so that a NaN cut-off lands on the lower bound.
double firstOrderWarp(double freq, double sampleRate) {
    const double f = std::min(freq > 1.0 ? freq : 1.0, 0.5 * sampleRate * 0.999);
    return std::tan(std::numbers::pi * f / sampleRate);
}

/// Whether a second-order section can be designed at `freq`; false for NaN.
bool designable(double freq, double sampleRate) { return freq > 0.0 && freq <= 0.5 * sampleRate * 0.999; }

struct SecondOrderAngle {
    double cosine;
    double a;      // 1 / (1 + alpha)
    double alpha;
};

SecondOrderAngle angleOf(double freq, double q, double sampleRate) {
    const double w = 2.0 * std::numbers::pi * freq / sampleRate;
    const double alpha = std::sin(w) / (2.0 * std::max(q, 1e-6));
    return {std::cos(w), 1.0 / (1.0 + alpha), alpha};
}

}  // namespace

FirstOrderCoeffs butterworthFirstOrderLowPass(double freq, double sampleRate) {
    const double t = firstOrderWarp(freq, sampleRate);
    const double b = t / (1.0 + t);
    return {b, b, (t - 1.0) / (t + 1.0)};
}

FirstOrderCoeffs butterworthFirstOrderHighPass(double freq, double sampleRate) {
    const double t = firstOrderWarp(freq, sampleRate);
    const double b = 1.0 / (1.0 + t);
    return {b, -b, (t - 1.0) / (t + 1.0)};
}

BiquadCoeffs butterworthSecondOrderLowPass(double freq, double q, double sampleRate) {
    if (!designable(freq, sampleRate)) return {};
    const SecondOrderAngle w = angleOf(freq, q, sampleRate);
    const double edge = 0.5 * (1.0 - w.cosine) * w.a;
    return {edge, (1.0 - w.cosine) * w.a, edge, -2.0 * w.cosine * w.a, (1.0 - w.alpha) * w.a};
}

BiquadCoeffs butterworthSecondOrderHighPass(double freq, double q, double sampleRate) {
    if (!designable(freq, sampleRate)) return {};
    const SecondOrderAngle w = angleOf(freq, q, sampleRate);
    const double edge = 0.5 * (1.0 + w.cosine) * w.a;
    return {edge, -(1.0 + w.cosine) * w.a, edge, -2.0 * w.cosine * w.a, (1.0 - w.alpha) * w.a};
}

}  // namespace brellin
