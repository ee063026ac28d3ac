/*
 * Turns an angular frequency, a width and a gain into the coefficients of one second-order
 * section. Each design works out six raw coefficients and hands them to one helper that divides by
 * a0, so the per-sample recursion needs no division.
 */
#include "BrellinFuzzmoor/Cabinet/OfflineBiquad.h"

#include <cmath>

namespace fuzzmoor {
namespace {

/// 1/S - 1 for the shelves' slope S = 0.7, as a literal so no build rounds it differently.
constexpr double shelfSlopeTerm = 0.4285714285714286;

// z1 and z2 are not named here, so they take their default 0 and a new section starts at rest.
OfflineBiquad normalised(double b0, double b1, double b2, double a0, double a1, double a2) {
    return OfflineBiquad{.b0 = b0 / a0, .b1 = b1 / a0, .b2 = b2 / a0, .a1 = a1 / a0, .a2 = a2 / a0};
}

/// 10^(gain / 40): the square root of the linear gain the section reaches.
double shelfOrPeakAmplitude(double gainDB) { return std::pow(10.0, gainDB / 40.0); }

// At 0 dB the amplitude is 1 and the root is sqrt(2 × 0.42857 + 2), about 1.69; a boost and a cut
// of equal size give the same alpha.
double shelfAlpha(double w0, double amplitude) {
    return std::sin(w0) / 2.0 * std::sqrt((amplitude + 1.0 / amplitude) * shelfSlopeTerm + 2.0);
}

}  // namespace

OfflineBiquad OfflineBiquad::highPass(double w0, double alpha) {
    const double c = std::cos(w0);
    return normalised((1.0 + c) / 2.0, -(1.0 + c), (1.0 + c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
}

OfflineBiquad OfflineBiquad::lowPass(double w0, double alpha) {
    const double c = std::cos(w0);
    return normalised((1.0 - c) / 2.0, 1.0 - c, (1.0 - c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
}

// The gain at w0 is a squared: 4 dB gives a = 1.259 and a gain of 1.585. At 0 dB numerator and
// denominator match, so the signal passes unchanged.
OfflineBiquad OfflineBiquad::peaking(double w0, double alpha, double gainDB) {
    const double a = shelfOrPeakAmplitude(gainDB);
    const double c = std::cos(w0);
    return normalised(1.0 + alpha * a, -2.0 * c, 1.0 - alpha * a, 1.0 + alpha / a, -2.0 * c, 1.0 - alpha / a);
}

OfflineBiquad OfflineBiquad::lowShelf(double w0, double gainDB) {
    const double a = shelfOrPeakAmplitude(gainDB);
    const double c = std::cos(w0);
    // Shared by the outer coefficients, added in b0 and a0 and subtracted in b2 and a2, so it
    // cancels at 0 Hz, where the gain is a squared, and at half the sample rate, where it is 1.
    const double r = 2.0 * std::sqrt(a) * shelfAlpha(w0, a);
    return normalised(a * ((a + 1.0) - (a - 1.0) * c + r), 2.0 * a * ((a - 1.0) - (a + 1.0) * c),
                      a * ((a + 1.0) - (a - 1.0) * c - r), (a + 1.0) + (a - 1.0) * c + r,
                      -2.0 * ((a - 1.0) + (a + 1.0) * c), (a + 1.0) + (a - 1.0) * c - r);
}

OfflineBiquad OfflineBiquad::highShelf(double w0, double gainDB) {
    const double a = shelfOrPeakAmplitude(gainDB);
    const double c = std::cos(w0);
    const double r = 2.0 * std::sqrt(a) * shelfAlpha(w0, a);
    return normalised(a * ((a + 1.0) + (a - 1.0) * c + r), -2.0 * a * ((a - 1.0) + (a + 1.0) * c),
                      a * ((a + 1.0) + (a - 1.0) * c - r), (a + 1.0) - (a - 1.0) * c + r,
                      2.0 * ((a - 1.0) - (a + 1.0) * c), (a + 1.0) - (a - 1.0) * c - r);
}

}  // namespace fuzzmoor
