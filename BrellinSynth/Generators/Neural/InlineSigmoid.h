#pragma once
// The logistic function 1 / (e^-z + 1) as the LSTM's gates use it, in a form
// the compiler can inline and vectorise: the gates call it three times per
// hidden unit and sample, and the library's exp is an out-of-line call.
//
// With t = e^-|z| (never above 1, so never overflowing): 1 / (1 + t) for
// z >= 0 and t / (1 + t) below, within a few ulps of 1 / (std::exp(-z) + 1)
// wherever that is a normal number. It saturates to exactly 1 at large z and
// to 0 at very negative z (through the subnormals, which it keeps where the
// library's form has already fallen to 0); NaN stays NaN.
//
// inlineSigmoidLanes is the same arithmetic on four doubles at once: lane for
// lane it gives inlineSigmoid's bits.
#include "BrellinSynth/Generators/Math/InlineExp.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace brellin {

namespace inline_sigmoid {

template <class Real>
[[gnu::always_inline]] inline Real sigmoidOf(Real z) {
    using L = inline_math::Lanes<Real>;
    const Real t = inline_math::expNonPositive(L::real(L::bits(z) | inline_math::signBit));
    const Real one = Real{} + 1.0;
    return L::ifNotNegative(z, one, t) / (one + t);
}

}  // namespace inline_sigmoid

inline double inlineSigmoid(double z) { return inline_sigmoid::sigmoidOf(z); }

/// In place, as inlineTanhLanes.
[[gnu::always_inline]] inline void inlineSigmoidLanes(DoubleLanes& z) { z = inline_sigmoid::sigmoidOf(z); }

}  // namespace brellin

#pragma GCC diagnostic pop
