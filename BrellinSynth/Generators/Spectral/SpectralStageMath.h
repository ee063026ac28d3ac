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
/// mode: the truncation moved one step out when the part cut off is a half or
/// more (that difference is exact). `x` must be finite and below 2^52.
inline long nearestInteger(double x) noexcept {
    const double whole = std::trunc(x);
    const double cut = x - whole;
    return static_cast<long>(cut >= 0.5 ? whole + 1.0 : (cut <= -0.5 ? whole - 1.0 : whole));
}
inline long nearestInteger(float x) noexcept { return nearestInteger(static_cast<double>(x)); }

/// Quotients below this many periods take the exact fast path of ieeeRemainder.
inline constexpr double fastRemainderPeriods = 4194304.0;  // 2^22

/// x - q y with q the integer nearest x / y, ties to even, for a finite y > 0
/// and |x| below 2^22 periods. There the quotient, the product and the
/// difference are exact in double precision: the quotient is rounded to an
/// integer by the 1.5 x 2^52 shift (ties to even, as the audio threads round),
/// and the one step it can be off near a half is corrected from the exact
/// difference. No branch the compiler cannot turn into a select.
inline float fastRemainder(float x, float y) noexcept {
    const double period = y;
    constexpr double shift = 6755399441055744.0;
    const double q = (double(x) / period + shift) - shift;
    double r = double(x) - q * period;
    const double half = 0.5 * period;
    r = r > half ? r - period : (r < -half ? r + period : r);
    // An exact multiple keeps the sign of x, as the library's does.
    const auto f = static_cast<float>(r);
    return f == 0.0f ? std::copysign(0.0f, x) : f;
}

/// The IEEE remainder of x by y > 0: the same bits as std::remainder(x, y),
/// through fastRemainder in its range and the library beyond it (and for NaN
/// and infinities).
inline float ieeeRemainder(float x, float y) noexcept {
    if (!(std::fabs(x) < fastRemainderPeriods * double(y))) return std::remainder(x, y);
    return fastRemainder(x, y);
}

/// out[i] = ieeeRemainder(in[i], y), as one pass the compiler vectorises and
/// a second, element by element, for the rare values beyond the fast range.
/// `in` and `out` may be the same array.
inline void ieeeRemainders(const float* in, float y, float* out, int count) noexcept {
    const double limit = fastRemainderPeriods * double(y);
    bool anyOutside = false;
    for (int i = 0; i < count; ++i) {
        const float x = in[i];
        const bool inside = std::fabs(x) < limit;
        anyOutside |= !inside;
        // Values outside stay as they are for the second pass.
        out[i] = inside ? fastRemainder(x, y) : x;
    }
    if (!anyOutside) return;
    for (int i = 0; i < count; ++i)
        if (!(std::fabs(out[i]) < limit)) out[i] = std::remainder(out[i], y);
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
