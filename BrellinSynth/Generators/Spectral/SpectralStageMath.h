#pragma once
// The small pieces of arithmetic the spectral stages share: the FFT-size
// check every stage makes when it is built, the one-step phase wrap for a
// single value, rounding half away from zero, and the IEEE remainder by a
// period, exact and without a library call in the common range.
#include "BrellinSynth/Buffers/SpectralBuffer.h"
#include "Platform/Precondition.h"

#include <cmath>
#include <cstdint>

namespace brellin::spectral {

/// N / 2 for a power of two N of at least 4 (and at most 2^24); any other
/// size stops the program with `message`.
inline int checkedHalfSize(int fftSize, const char* message) {
    platform::precondition(fftSize >= 4 && fftSize <= (1 << 24) && (fftSize & (fftSize - 1)) == 0, message);
    return fftSize / 2;
}

/// One step toward -π...π, as wrapPhasesOnce does for arrays.
inline float wrappedOnce(float phase) noexcept {
    if (phase > spectralPi) return phase - spectralTwoPi;
    if (phase < -spectralPi) return phase + spectralTwoPi;
    return phase;
}

/// The integer nearest to `x`, halves away from zero, whatever the rounding
/// mode. `x` must be finite and well inside the range of a long.
inline long nearestInteger(float x) noexcept { return std::lround(x); }
inline long nearestInteger(double x) noexcept { return std::lround(x); }

/// x - q y with q the integer nearest x / y, ties to even: the same bits as
/// std::remainder(x, y) for a finite y > 0. Below 2^22 periods the quotient
/// and the product are exact in double precision, so one correction of the
/// estimated quotient gives the exact remainder; larger or non-finite values
/// go to the library.
inline float ieeeRemainder(float x, float y) noexcept {
    const double period = y;
    if (!(std::fabs(x) < 4194304.0 * period)) return std::remainder(x, y);
    double q = std::round(double(x) / period);
    double r = double(x) - q * period;
    const double half = 0.5 * period;
    const bool odd = std::fmod(q, 2.0) != 0.0;
    if (r > half || (r == half && odd)) r -= period;
    else if (r < -half || (r == -half && odd)) r += period;
    // An exact multiple keeps the sign of x, as the library's does.
    return r == 0.0 ? std::copysign(0.0f, x) : static_cast<float>(r);
}

/// out[i] = the mean of in[j] for j within `radius` of i, the window
/// shrinking at both ends of the `count` values. One single-precision running
/// sum: what enters on the right is added before what leaves on the left is
/// taken off. `in` and `out` must not overlap.
inline void boxMeans(const float* in, float* out, int count, int radius) noexcept {
    const int last = count - 1;
    float sum = 0.0f;
    for (int j = 0; j < radius && j <= last; ++j) sum += in[j];
    for (int k = 0; k <= last; ++k) {
        if (k + radius <= last) sum += in[k + radius];
        if (k - radius - 1 >= 0) sum -= in[k - radius - 1];
        const int from = k - radius > 0 ? k - radius : 0;
        const int to = k + radius < last ? k + radius : last;
        out[k] = sum / static_cast<float>(to - from + 1);
    }
}

}  // namespace brellin::spectral
