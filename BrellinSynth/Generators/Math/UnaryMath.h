#pragma once
// The unary math families: one fixed function of one input, then the mul/add
// stage. Every family is a namespace with `Base`, `Audio` and `Control`
// (`DbAmp` has no `Audio`):
//
//   auto soft = std::make_shared<Tanh::Audio>(in);          // tanh(in[i])
//   auto gain = std::make_shared<DbAmp::Control>(level);    // 10^(level / 20), ramped per control block
//
// The families differ only in their function, so they share one base and two
// class templates whose computes are compiled once, in UnaryMath.cpp, for the
// functions listed there.
//
// Nothing guards a function's domain: Log of 0 is -inf, Sqrt of -1 NaN,
// Reciprocal of -0.0 -inf, and those values flow on into the graph.
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/ControlGenerator.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <cstdint>

namespace brellin {

enum class UnaryMathFunction : std::uint8_t {
    abs,         ///< |x|
    ceil,        ///< the smallest integral value not below x
    cos,         ///< cos x, radians
    dbAmp,       ///< 10^(x / 20): decibels to linear amplitude
    exp,         ///< e^x
    floor,       ///< the largest integral value not above x
    log,         ///< ln x
    reciprocal,  ///< 1 / x
    round,       ///< the nearest integer, halves away from zero
    sign,        ///< -1 below 0, 1 above 0, else 0 (-0.0 and NaN included)
    sin,         ///< sin x, radians
    sqrt,        ///< square root of x
    tan,         ///< tan x, radians
    tanh,        ///< hyperbolic tangent of x
};

/// What every family stores: the input, resolved when built, and the mul/add
/// stage. The input keeps no is-generator flag: an audio class pulls it
/// whatever its kind (a constant gives copies of its value), a control class
/// reads its scalar value.
class UnaryMathBase {
public:
    const ValidGeneratorInput& input() const { return _input; }
    const MulAddSpec& mulAdd() const { return _mulAdd; }

protected:
    UnaryMathBase(ValidGeneratorInput in, ValidGeneratorInput mul, ValidGeneratorInput add);
    ~UnaryMathBase() = default;

    ValidGeneratorInput _input;
    MulAddSpec _mulAdd;
};

/// A family's own base: the shared one, typed by the family's function.
template <UnaryMathFunction F>
class UnaryMathFamilyBase : public UnaryMathBase {
public:
    static constexpr UnaryMathFunction function = F;

protected:
    using UnaryMathBase::UnaryMathBase;
};

/// f of every sample of the input's channel 0 (further channels are ignored).
/// Where the pull is shorter than the compute, or has no channel, the missing
/// samples read as the family's fill value.
template <UnaryMathFunction F>
    requires(F != UnaryMathFunction::dbAmp)
class UnaryMathAudio final : public AudioGenerator, public UnaryMathFamilyBase<F> {
public:
    explicit UnaryMathAudio(ValidGeneratorInput in, ValidGeneratorInput mul = 1.0, ValidGeneratorInput add = 0.0);

    BlockResult computeSamples(const SynthGraph& graph, int count) override;
};

/// Reads the input once per compute, forms f of it, applies mul and add to
/// that one value, and ramps to it from the last target over the compute; a
/// pull longer than the control block computes once per control block.
template <UnaryMathFunction F>
class UnaryMathControl final : public ControlGenerator, public UnaryMathFamilyBase<F> {
public:
    explicit UnaryMathControl(ValidGeneratorInput in, ValidGeneratorInput mul = 1.0, ValidGeneratorInput add = 0.0);

    BlockResult computeSamples(const SynthGraph& graph, int count) override;
};

// The computes live in UnaryMath.cpp, compiled there for every family.
#define BRELLIN_UNARY_MATH_EXTERN(F)                                     \
    extern template class UnaryMathAudio<UnaryMathFunction::F>;          \
    extern template class UnaryMathControl<UnaryMathFunction::F>;
BRELLIN_UNARY_MATH_EXTERN(abs)
BRELLIN_UNARY_MATH_EXTERN(ceil)
BRELLIN_UNARY_MATH_EXTERN(cos)
BRELLIN_UNARY_MATH_EXTERN(exp)
BRELLIN_UNARY_MATH_EXTERN(floor)
BRELLIN_UNARY_MATH_EXTERN(log)
BRELLIN_UNARY_MATH_EXTERN(reciprocal)
BRELLIN_UNARY_MATH_EXTERN(round)
BRELLIN_UNARY_MATH_EXTERN(sign)
BRELLIN_UNARY_MATH_EXTERN(sin)
BRELLIN_UNARY_MATH_EXTERN(sqrt)
BRELLIN_UNARY_MATH_EXTERN(tan)
BRELLIN_UNARY_MATH_EXTERN(tanh)
#undef BRELLIN_UNARY_MATH_EXTERN
extern template class UnaryMathControl<UnaryMathFunction::dbAmp>;

#define BRELLIN_UNARY_MATH_FAMILY(Family, F)                 \
    namespace Family {                                       \
    using Base = UnaryMathFamilyBase<UnaryMathFunction::F>;  \
    using Audio = UnaryMathAudio<UnaryMathFunction::F>;      \
    using Control = UnaryMathControl<UnaryMathFunction::F>;  \
    }
BRELLIN_UNARY_MATH_FAMILY(Abs, abs)
BRELLIN_UNARY_MATH_FAMILY(Ceil, ceil)
BRELLIN_UNARY_MATH_FAMILY(Cos, cos)
BRELLIN_UNARY_MATH_FAMILY(Exp, exp)
BRELLIN_UNARY_MATH_FAMILY(Floor, floor)
BRELLIN_UNARY_MATH_FAMILY(Log, log)
BRELLIN_UNARY_MATH_FAMILY(Reciprocal, reciprocal)
BRELLIN_UNARY_MATH_FAMILY(Round, round)
BRELLIN_UNARY_MATH_FAMILY(Sign, sign)
BRELLIN_UNARY_MATH_FAMILY(Sin, sin)
BRELLIN_UNARY_MATH_FAMILY(Sqrt, sqrt)
BRELLIN_UNARY_MATH_FAMILY(Tan, tan)
BRELLIN_UNARY_MATH_FAMILY(Tanh, tanh)
#undef BRELLIN_UNARY_MATH_FAMILY

/// Decibels to linear amplitude, at control rate only.
namespace DbAmp {
using Base = UnaryMathFamilyBase<UnaryMathFunction::dbAmp>;
using Control = UnaryMathControl<UnaryMathFunction::dbAmp>;
}  // namespace DbAmp

}  // namespace brellin
