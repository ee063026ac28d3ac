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
#include <bit>
#include <cstdint>

namespace brellin {

inline double inlineTanh(double x) {
    const double magnitude = x < 0.0 ? -x : x;  // NaN keeps its bits; its sign is restored below anyway
    // Clamped so that e stays finite (e / (e + 2) would be inf / inf), written
    // so that NaN falls through unclamped.
    const double a = magnitude > 25.0 ? 50.0 : magnitude + magnitude;

    constexpr double invLn2 = 1.44269504088896338700e+00;
    constexpr double ln2Hi = 6.93147180369123816490e-01;  // 32 significant bits: k * ln2Hi is exact
    constexpr double ln2Lo = 1.90821492927058770002e-10;
    constexpr double roundingShift = 0x1.8p52;  // adding it rounds to an integer held in the low bits
    const double shifted = a * invLn2 + roundingShift;
    const double k = shifted - roundingShift;
    const double r = (a - k * ln2Hi) - k * ln2Lo;

    double q = 1.0 / 6227020800.0;  // 1/13!
    q = q * r + 1.0 / 479001600.0;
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
    const double expm1R = r + (r * r) * q;

    // 2^k from the integer in the shifted sum's low bits (0 <= k <= 73 here;
    // for NaN the bits are meaningless but expm1R is NaN already).
    const auto kBits = static_cast<std::uint64_t>(std::bit_cast<std::int64_t>(shifted) & 0xfff);
    const double scale = std::bit_cast<double>((kBits + 1023u) << 52);
    const double e = scale * expm1R + (scale - 1.0);
    const double t = e / (e + 2.0);

    const std::uint64_t sign = std::bit_cast<std::uint64_t>(x) & 0x8000000000000000u;
    return std::bit_cast<double>(std::bit_cast<std::uint64_t>(t) | sign);
}

}  // namespace brellin
