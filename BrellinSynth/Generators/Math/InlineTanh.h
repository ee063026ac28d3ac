#pragma once
// A hyperbolic tangent that the compiler can inline and vectorise: the triode
// stages call it four times per engine sample, and the library's tanh (an
// out-of-line call that itself calls expm1) was most of their cost.
//
// Within 4 ulps of std::tanh over the whole double range (tested against it
// from subnormals to overflow): tanh(x) = e / (e + 2) with e = expm1(2|x|),
// the sign put back last. The expm1 reduces 2|x| = k ln2 + r with |r| <= ln2/2
// (ln2 split so that k ln2hi is exact), sums r + r^2 (1/2! + r/3! + ... + r^11/13!)
// (the first omitted term is below 2^-56 of r) and rebuilds 2^k r' + (2^k - 1),
// which for k >= 0 needs no cancelling subtraction. tanh(±0) = ±0, tanh(±inf)
// = ±1 and NaN stays NaN; |x| >= 25 gives exactly ±1, as the library does.
//
// inlineTanhLanes is the same arithmetic on four doubles at once, in the
// compiler's generic vectors (one register where the target has 256-bit
// vectors, two or four where it has less): lane for lane it gives
// inlineTanh's bits. It exists because the auto-vectoriser will not take a
// loop of inlineTanh calls: it splits the loop at the clamp, whose constant
// arm it folds through the rest of the function.
#include "BrellinSynth/Generators/Math/InlineExp.h"

// Everything below is inline and never called across a library's boundary, so
// which registers a vector argument travels in never matters.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace brellin {

namespace inline_tanh {

/// The one body of both forms, so that they round alike. Always inlined: a
/// caller built for AVX (a target clone) and an out-of-line copy built
/// without it would pass a vector in different places.
template <class Real>
[[gnu::always_inline]] inline Real tanhOf(Real x) {
    using L = inline_math::Lanes<Real>;
    using inline_math::signBit;
    // The magnitude clears the sign bit (NaN keeps its payload; the sign is
    // restored below). 2|x| is exact, so capping it at 50 is capping |x| at
    // 25; that keeps e finite (e / (e + 2) would be inf / inf), and NaN
    // compares false and falls through uncapped.
    const Real doubled = L::real(L::bits(x) & ~signBit) * 2.0;
    const Real a = L::capped(doubled, 50.0);

    const inline_math::Reduced<Real> reduced = inline_math::reduce(a);
    const Real expm1R = inline_math::expm1Near0(reduced.r);

    // 2^k from the integer in the shifted sum's low bits (0 <= k <= 73 here;
    // for NaN the bits are meaningless but expm1R is NaN already).
    const auto kBits = L::bits(reduced.shifted) & 0xfffu;
    const Real scale = L::real((kBits + 1023u) << 52);
    const Real e = scale * expm1R + (scale - 1.0);
    const Real t = e / (e + 2.0);

    return L::real(L::bits(t) | (L::bits(x) & signBit));
}

}  // namespace inline_tanh

inline double inlineTanh(double x) { return inline_tanh::tanhOf(x); }

/// In place: a vector taken or returned by value would travel in different
/// registers with and without AVX, which the compiler warns of.
[[gnu::always_inline]] inline void inlineTanhLanes(DoubleLanes& x) { x = inline_tanh::tanhOf(x); }

}  // namespace brellin

#pragma GCC diagnostic pop
