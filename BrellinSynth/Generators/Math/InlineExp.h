#pragma once
// The exponential pieces the inline curves share, in forms the compiler can
// inline and vectorise: the reduction x = k ln2 + r with |r| <= ln2/2 (ln2
// split so that k ln2hi is exact), e^r - 1 as r + r^2 (1/2! + r/3! + ... +
// r^11/13!) (the first omitted term is below 2^-56 of r), and from them
// e^x for x <= 0, down through the subnormals to exactly 0.
//
// Each function has one body for a double and for four at once in the
// compiler's generic vectors (DoubleLanes: one register where the target has
// 256-bit vectors, two or four where it has less), so that lane for lane the
// two give the same bits. inlineTanh (InlineTanh.h) stands on the same pieces.
#include <bit>
#include <cstdint>

// Everything below is inline and never called across a library's boundary, so
// which registers a vector argument travels in never matters.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace brellin {

/// Four doubles in the compiler's generic vectors.
using DoubleLanes = double __attribute__((vector_size(32)));

namespace inline_math {

using LaneBits = std::uint64_t __attribute__((vector_size(32)));

template <class Real>
struct Lanes;

template <>
struct Lanes<double> {
    using Bits = std::uint64_t;
    static Bits bits(double x) { return std::bit_cast<Bits>(x); }
    static double real(Bits b) { return std::bit_cast<double>(b); }
    /// `limit` where v > limit; v itself otherwise, NaN included.
    static double capped(double v, double limit) { return v > limit ? limit : v; }
    /// `limit` where v < limit; v itself otherwise, NaN included.
    static double floored(double v, double limit) { return v < limit ? limit : v; }
    /// `a` where v >= 0 (-0 included), `b` otherwise (NaN included).
    static double ifNotNegative(double v, double a, double b) { return v >= 0.0 ? a : b; }
};

template <>
struct Lanes<DoubleLanes> {
    using Bits = LaneBits;
    // A cast between vector types of one size keeps the bits.
    [[gnu::always_inline]] static Bits bits(DoubleLanes x) { return (Bits)x; }
    [[gnu::always_inline]] static DoubleLanes real(Bits b) { return (DoubleLanes)b; }
    [[gnu::always_inline]] static DoubleLanes capped(DoubleLanes v, double limit) {
        const DoubleLanes limits = DoubleLanes{} + limit;
        return v > limits ? limits : v;
    }
    [[gnu::always_inline]] static DoubleLanes floored(DoubleLanes v, double limit) {
        const DoubleLanes limits = DoubleLanes{} + limit;
        return v < limits ? limits : v;
    }
    [[gnu::always_inline]] static DoubleLanes ifNotNegative(DoubleLanes v, DoubleLanes a, DoubleLanes b) {
        return v >= DoubleLanes{} ? a : b;
    }
};

inline constexpr std::uint64_t signBit = 0x8000000000000000u;
inline constexpr double roundingShift = 0x1.8p52;  // adding it rounds to an integer held in the low bits

/// x = k ln2 + r: `shifted` holds k in its low bits (roundingShift + k), r is
/// within ±ln2/2. For |x| up to 2^20 or so (k ln2hi must stay exact).
template <class Real>
struct Reduced {
    Real shifted;
    Real r;
};

/// Always inlined, as everything here: a caller built for AVX (a target
/// clone) and an out-of-line copy built without it would pass a vector in
/// different places.
template <class Real>
[[gnu::always_inline]] inline Reduced<Real> reduce(Real x) {
    constexpr double invLn2 = 1.44269504088896338700e+00;
    constexpr double ln2Hi = 6.93147180369123816490e-01;  // 32 significant bits: k * ln2Hi is exact
    constexpr double ln2Lo = 1.90821492927058770002e-10;
    const Real shifted = x * invLn2 + roundingShift;
    const Real k = shifted - roundingShift;
    return {shifted, (x - k * ln2Hi) - k * ln2Lo};
}

/// e^r - 1 for |r| <= ln2/2.
template <class Real>
[[gnu::always_inline]] inline Real expm1Near0(Real r) {
    Real q = r * (1.0 / 6227020800.0) + 1.0 / 479001600.0;  // 1/13!, 1/12!
    q = q * r + 1.0 / 39916800.0;
    q = q * r + 1.0 / 3628800.0;
    q = q * r + 1.0 / 362880.0;
    q = q * r + 1.0 / 40320.0;
    q = q * r + 1.0 / 5040.0;
    q = q * r + 1.0 / 720.0;
    q = q * r + 1.0 / 120.0;
    q = q * r + 1.0 / 24.0;
    q = q * r + 1.0 / 6.0;
    q = q * r + 0.5;
    return r + (r * r) * q;
}

/// e^x for x <= 0 (a positive x is a caller's error), within a few ulps of
/// std::exp: 1 at ±0, subnormals rounded once, 0 below about -745, NaN for NaN.
template <class Real>
[[gnu::always_inline]] inline Real expNonPositive(Real x) {
    using L = Lanes<Real>;
    // Below -750 every result rounds to 0; the floor keeps k where 2^(k + 64)
    // is a normal number. NaN compares false and passes.
    const Reduced<Real> reduced = reduce(L::floored(x, -750.0));
    const Real em1 = expm1Near0(reduced.r);
    // k (-1082 <= k <= 0) as the difference of the shifted sum's bits from
    // the shift's own; 2^(k + 64) from it. The last product by 2^-64 rounds a
    // subnormal result once, and is exact for every other.
    const auto k = L::bits(reduced.shifted) - std::bit_cast<std::uint64_t>(roundingShift);
    const Real scale = L::real((k + (1023u + 64u)) << 52);
    return (scale * em1 + scale) * 0x1p-64;
}

}  // namespace inline_math

/// e^x for x <= 0; see inline_math::expNonPositive.
inline double inlineExpNonPositive(double x) { return inline_math::expNonPositive(x); }

/// In place: a vector taken or returned by value would travel in different
/// registers with and without AVX, which the compiler warns of.
[[gnu::always_inline]] inline void inlineExpNonPositiveLanes(DoubleLanes& x) { x = inline_math::expNonPositive(x); }

}  // namespace brellin

#pragma GCC diagnostic pop
