// The single-precision passes the spectral frames run: products, square
// roots, the phase wrap and the polar conversion both ways; and the sine and
// dot product of the additive resynthesis.
//
// The build compiles this file without floating-point trap semantics and
// without errno from the maths functions (Platform/CMakeLists.txt): nothing
// here or in its callers reads the trap flags or errno, and while they are
// kept the compiler leaves the selects of the polar loops and the square roots
// scalar.
// The values are the same either way. As in Vector.cpp, the ordinary
// vectoriser cost model is asked for before the includes.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("vect-cost-model=dynamic")
#endif

#include "Platform/Vector.h"

#include <cmath>
#include <limits>

namespace platform::vec {

void subtract(const float* minuend, const float* subtrahend, float* out, int count) noexcept {
    for (int i = 0; i < count; ++i) out[i] = minuend[i] - subtrahend[i];
}

void multiply(const float* a, const float* b, float* out, int count) noexcept {
    for (int i = 0; i < count; ++i) out[i] = a[i] * b[i];
}

void interpolate(const float* a, const float* b, float fraction, float* out, int count) noexcept {
    for (int i = 0; i < count; ++i) out[i] = a[i] + fraction * (b[i] - a[i]);
}

__attribute__((target_clones("avx2", "default"))) float dotProduct(const float* a, const float* b,
                                                                   int count) noexcept {
    constexpr int lanes = 16;
    float sums[lanes] = {};
    int i = 0;
    for (; i + lanes <= count; i += lanes)
        for (int l = 0; l < lanes; ++l) sums[l] += a[i + l] * b[i + l];
    for (int l = 0; i < count; ++i, ++l) sums[l] += a[i] * b[i];
    for (int width = lanes / 2; width >= 1; width /= 2)
        for (int l = 0; l < width; ++l) sums[l] += sums[l + width];
    return sums[0];
}

void squareRoot(const float* in, float* out, int count) noexcept {
    for (int i = 0; i < count; ++i) out[i] = std::sqrt(in[i]);
}

void squaredMagnitude(const float* real, const float* imag, float* out, int count) noexcept {
    for (int i = 0; i < count; ++i) out[i] = real[i] * real[i] + imag[i] * imag[i];
}

void wrapOnce(const float* in, float limit, float period, float* out, int count) noexcept {
    for (int i = 0; i < count; ++i) {
        const float x = in[i];
        const float lowered = x - period;
        const float raised = x + period;
        out[i] = x > limit ? lowered : (x < -limit ? raised : x);
    }
}

// The two polar loops below run every arithmetic operation for every element
// and choose between values already computed, so that they become vector
// code; their coefficients are the classic single-precision minimax ones.

namespace {

constexpr float quarterPi = 0.785398163397448309615f;
constexpr float halfPi = 1.57079632679489661923f;
constexpr float pi = 3.14159265358979323846f;
constexpr float infinity = std::numeric_limits<float>::infinity();

}  // namespace

// atan of t = min(|x|, |y|) / max(|x|, |y|) in 0...1, taken to 0...tan(pi/8)
// by atan(t) = pi/4 + atan((t - 1) / (t + 1)) above tan(pi/8), then moved to
// its octant: pi/2 - a where |y| > |x|, pi - a for a negative x, negated for
// a negative y. One division per element: the reduced argument's numerator
// and denominator are chosen first.
__attribute__((target_clones("avx2", "default"))) void arcTangent2(const float* y, const float* x, float* out,
                                                                    int count) noexcept {
    constexpr float tanEighthPi = 0.414213562373095048802f;
    for (int i = 0; i < count; ++i) {
        const float ax = std::fabs(x[i]);
        const float ay = std::fabs(y[i]);
        const bool steep = ay > ax;
        const float big = steep ? ay : ax;
        const float small = steep ? ax : ay;
        const bool upper = small > tanEighthPi * big;
        const float difference = small - big;
        const float sum = small + big;
        const float numerator = upper ? difference : small;
        // Both zero: 0 / 1.
        const float denominator = upper ? sum : (big == 0.0f ? 1.0f : big);
        const float r = numerator / denominator;
        const float z = r * r;
        const float p = (((8.05374449538e-2f * z - 1.38776856032e-1f) * z + 1.99777106478e-1f) * z -
                         3.33329491539e-1f) * z * r + r;
        const float octant = (upper ? quarterPi : 0.0f) + p;
        // Both infinite: the diagonal, as libm has it (a NaN stays a NaN).
        const float a = small == infinity && big == infinity ? quarterPi : octant;
        const float firstQuadrant = steep ? halfPi - a : a;
        const float halfPlane = std::signbit(x[i]) ? pi - firstQuadrant : firstQuadrant;
        out[i] = std::signbit(y[i]) ? -halfPlane : halfPlane;
    }
}

// |x| reduced by the nearest even multiple j of pi/4 below it (in three parts
// of pi/4, exact up to |x| of 8192), the sine and cosine polynomials on the
// remainder r in -pi/4...pi/4, then swapped and signed by the quadrant j / 2.
// Arguments beyond 8192, infinities and NaN are taken by libm afterwards.

namespace {

constexpr float reductionLimit = 8192.0f;

/// sin and cos of |x| for |x| <= reductionLimit (0 for anything else), the
/// sine not yet signed by x.
struct ReducedSineCosine {
    float sine;
    float cosine;
};

[[gnu::always_inline]] inline ReducedSineCosine reducedSineCosine(float ax) {
    constexpr float fourOverPi = 1.27323954473516268615f;
    constexpr float pi4a = 0.78515625f;
    constexpr float pi4b = 2.4187564849853515625e-4f;
    constexpr float pi4c = 3.77489497744594108e-8f;
    const float a = ax <= reductionLimit ? ax : 0.0f;
    const int j = (static_cast<int>(a * fourOverPi) + 1) & ~1;
    const float fj = static_cast<float>(j);
    const float r = ((a - fj * pi4a) - fj * pi4b) - fj * pi4c;
    const float z = r * r;
    const float s = ((-1.9515295891e-4f * z + 8.3321608736e-3f) * z - 1.6666654611e-1f) * z * r + r;
    const float c = ((2.443315711809948e-5f * z - 1.388731625493765e-3f) * z + 4.166664568298827e-2f) * z * z -
                    0.5f * z + 1.0f;
    // sin(a) is -sin(r) or -cos(r) in quadrants 2 and 3, cos(a) is -sin(r)
    // or -cos(r) in quadrants 1 and 2.
    const int quadrant = j >> 1;
    const int swapped = quadrant & 1;
    const float sineSign = (quadrant & 2) != 0 ? -1.0f : 1.0f;
    const float cosineSign = ((quadrant + 1) & 2) != 0 ? -1.0f : 1.0f;
    return {(swapped != 0 ? c : s) * sineSign, (swapped != 0 ? s : c) * cosineSign};
}

}  // namespace

__attribute__((target_clones("avx2", "default"))) void sineCosine(const float* __restrict in,
                                                                   float* __restrict sine,
                                                                   float* __restrict cosine, int count) noexcept {
    int outside = 0;
    for (int i = 0; i < count; ++i) {
        const float x = in[i];
        const float ax = std::fabs(x);
        // NaN is not inside either.
        outside |= !(ax <= reductionLimit);
        const ReducedSineCosine sc = reducedSineCosine(ax);
        // sin(x) takes x's sign (a product, so that -0 keeps its sign).
        sine[i] = sc.sine * (std::signbit(x) ? -1.0f : 1.0f);
        cosine[i] = sc.cosine;
    }
    if (outside == 0) return;
    for (int i = 0; i < count; ++i) {
        if (std::fabs(in[i]) <= reductionLimit) continue;
        sine[i] = std::sin(in[i]);
        cosine[i] = std::cos(in[i]);
    }
}

// The sine alone, as the additive resynthesis runs it once per partial and
// sample: the same reduction and polynomials. An argument libm must take is
// kept as it stands in the first pass (no result of the polynomial is beyond
// 1), so the second finds it even when the output is the input.
__attribute__((target_clones("avx2", "default"))) void sine(const float* in, float* out, int count) noexcept {
    int outside = 0;
    for (int i = 0; i < count; ++i) {
        const float x = in[i];
        const float ax = std::fabs(x);
        const bool inside = ax <= reductionLimit;
        outside |= !inside;
        const float y = reducedSineCosine(ax).sine * (std::signbit(x) ? -1.0f : 1.0f);
        out[i] = inside ? y : x;
    }
    if (outside == 0) return;
    for (int i = 0; i < count; ++i)
        if (!(std::fabs(out[i]) <= reductionLimit)) out[i] = std::sin(out[i]);
}

}  // namespace platform::vec
