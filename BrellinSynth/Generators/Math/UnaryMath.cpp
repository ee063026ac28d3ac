#include "BrellinSynth/Generators/Math/UnaryMath.h"

#include "BrellinSynth/Graph/GeneratorHelpers.h"
#include "Platform/Vector.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace brellin {

namespace {

// The largest double below 0.5: added with the sign of x and truncated, it
// rounds halves away from zero, yet leaves 0.49999999999999994 itself at 0
// (adding a plain 0.5 would round that sum up to 1).
constexpr double justBelowHalf = 0.49999999999999994;

inline double roundHalfAway(double x) { return std::trunc(x + std::copysign(justBelowHalf, x)); }

// Written so that -0.0 and NaN fail both tests.
inline double signOf(double x) { return x < 0.0 ? -1.0 : (x > 0.0 ? 1.0 : 0.0); }

template <UnaryMathFunction F>
inline double scalarValue(double x) {
    using enum UnaryMathFunction;
    if constexpr (F == abs) return std::fabs(x);
    else if constexpr (F == ceil) return std::ceil(x);
    else if constexpr (F == cos) return std::cos(x);
    else if constexpr (F == dbAmp) return platform::exp10(x / 20.0);  // the division first
    else if constexpr (F == exp) return std::exp(x);
    else if constexpr (F == floor) return std::floor(x);
    else if constexpr (F == log) return std::log(x);
    else if constexpr (F == reciprocal) return 1.0 / x;
    else if constexpr (F == round) return roundHalfAway(x);
    else if constexpr (F == sign) return signOf(x);
    else if constexpr (F == sin) return std::sin(x);
    else if constexpr (F == sqrt) return std::sqrt(x);
    else if constexpr (F == tan) return std::tan(x);
    else return std::tanh(x);
}

/// `count` samples of f from `in` into `out` (which may be `in`).
template <UnaryMathFunction F>
inline void applyToBlock(const double* in, double* out, int count) {
    using enum UnaryMathFunction;
    if constexpr (F == abs) platform::vec::absolute(in, out, count);
    else if constexpr (F == ceil) platform::vec::ceiling(in, out, count);
    else if constexpr (F == cos) platform::vec::cosine(in, out, count);
    else if constexpr (F == exp) platform::vec::exponential(in, out, count);
    else if constexpr (F == floor) platform::vec::floor(in, out, count);
    else if constexpr (F == log) platform::vec::naturalLogarithm(in, out, count);
    else if constexpr (F == sin) platform::vec::sine(in, out, count);
    else if constexpr (F == sqrt) platform::vec::squareRoot(in, out, count);
    else
        for (int i = 0; i < count; ++i) out[i] = scalarValue<F>(in[i]);
}

// Functions whose cost dwarfs a scan for a run of one value: the block of a
// knob at rest, one value throughout, then takes one evaluation.
template <UnaryMathFunction F>
constexpr bool worthOneEvaluationForARun = F == UnaryMathFunction::cos || F == UnaryMathFunction::exp ||
                                           F == UnaryMathFunction::log || F == UnaryMathFunction::sin ||
                                           F == UnaryMathFunction::tan || F == UnaryMathFunction::tanh;

// Where a short input has no sample: 1 for log and reciprocal, so that they
// give 0 and 1 there, 0 for the others.
template <UnaryMathFunction F>
constexpr double fillValue() {
    return F == UnaryMathFunction::log || F == UnaryMathFunction::reciprocal ? 1.0 : 0.0;
}

}  // namespace

UnaryMathBase::UnaryMathBase(ValidGeneratorInput in, ValidGeneratorInput mul, ValidGeneratorInput add)
    : _input(in.resolved()), _mulAdd(std::move(mul), std::move(add)) {}

template <UnaryMathFunction F>
    requires(F != UnaryMathFunction::dbAmp)
UnaryMathAudio<F>::UnaryMathAudio(ValidGeneratorInput in, ValidGeneratorInput mul, ValidGeneratorInput add)
    : AudioGenerator(1), UnaryMathFamilyBase<F>(std::move(in), std::move(mul), std::move(add)) {}

template <UnaryMathFunction F>
    requires(F != UnaryMathFunction::dbAmp)
BlockResult UnaryMathAudio<F>::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    double* out = _result.channel(0);
    const BlockResult pulled = this->_input.readAllowingShortPull(graph, count, true).pulled;
    const int held = pulled.empty() ? 0 : std::clamp(pulled.length, 0, count);
    if (held == count) {
        // The whole block is there: read it in place.
        const double* x = pulled.channel(0);
        if constexpr (worthOneEvaluationForARun<F>) {
            // The same bits: every sample is f of the same value.
            if (count > 1 && platform::vec::endOfBitsRun(x, 1, count, x[0]) == count) {
                platform::vec::fill(scalarValue<F>(x[0]), out, count);
                return finish(graph, count, this->_mulAdd);
            }
        }
        applyToBlock<F>(x, out, count);
    } else {
        if (held > 0) std::memcpy(out, pulled.channel(0), sizeof(double) * static_cast<std::size_t>(held));
        platform::vec::fill(fillValue<F>(), out + held, count - held);
        applyToBlock<F>(out, out, count);
    }
    return finish(graph, count, this->_mulAdd);
}

template <UnaryMathFunction F>
UnaryMathControl<F>::UnaryMathControl(ValidGeneratorInput in, ValidGeneratorInput mul, ValidGeneratorInput add)
    : ControlGenerator(1), UnaryMathFamilyBase<F>(std::move(in), std::move(mul), std::move(add)) {}

template <UnaryMathFunction F>
BlockResult UnaryMathControl<F>::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    const double value = scalarValue<F>(this->_input.floatValue(graph));
    const double target = this->_mulAdd.applyScalar(value, graph);
    fillScalarRampedResult(_result.view(), _previousOutputValue, target, count);
    return finish(graph, count);
}

#define BRELLIN_UNARY_MATH_INSTANTIATE(F)                   \
    template class UnaryMathAudio<UnaryMathFunction::F>;    \
    template class UnaryMathControl<UnaryMathFunction::F>;
BRELLIN_UNARY_MATH_INSTANTIATE(abs)
BRELLIN_UNARY_MATH_INSTANTIATE(ceil)
BRELLIN_UNARY_MATH_INSTANTIATE(cos)
BRELLIN_UNARY_MATH_INSTANTIATE(exp)
BRELLIN_UNARY_MATH_INSTANTIATE(floor)
BRELLIN_UNARY_MATH_INSTANTIATE(log)
BRELLIN_UNARY_MATH_INSTANTIATE(reciprocal)
BRELLIN_UNARY_MATH_INSTANTIATE(round)
BRELLIN_UNARY_MATH_INSTANTIATE(sign)
BRELLIN_UNARY_MATH_INSTANTIATE(sin)
BRELLIN_UNARY_MATH_INSTANTIATE(sqrt)
BRELLIN_UNARY_MATH_INSTANTIATE(tan)
BRELLIN_UNARY_MATH_INSTANTIATE(tanh)
#undef BRELLIN_UNARY_MATH_INSTANTIATE
template class UnaryMathControl<UnaryMathFunction::dbAmp>;

}  // namespace brellin
