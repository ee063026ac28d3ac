#pragma once
// Graph arithmetic: `in * gain`, `1.0 - mix`, `a + b`. Each operator builds one
// BinaryOpGenerator from its two operands, each of which may be a generator of
// any type held by std::shared_ptr (parameter nodes included), a
// ValidGeneratorInput or a plain number.
//
// Two numbers keep C++'s own arithmetic (`2.0 + 3` is 5.0); a generator over
// two constants is built with BinaryOpGenerator::make. A GeneratorArray on
// either side is left to the array's element-wise operators, which these
// decline so that no expression finds two equally good candidates.
#include "BrellinSynth/Generators/Math/BinaryOpGenerator.h"
#include "BrellinSynth/Graph/Generator.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <concepts>
#include <memory>
#include <type_traits>

namespace brellin {

class GeneratorArray;

namespace operators_detail {

template <class T>
struct Pointee {
    using type = void;
};
template <class G>
struct Pointee<std::shared_ptr<G>> {
    using type = G;
};

}  // namespace operators_detail

/// A std::shared_ptr to a generator type other than GeneratorArray. The array
/// test comes first, so an array type that is only declared is refused before
/// its derivation is asked for.
template <class T>
concept GeneratorPointerOperand =
    !std::is_void_v<typename operators_detail::Pointee<T>::type> &&
    !std::same_as<std::remove_cv_t<typename operators_detail::Pointee<T>::type>, GeneratorArray> &&
    !std::is_const_v<typename operators_detail::Pointee<T>::type> &&
    std::derived_from<typename operators_detail::Pointee<T>::type, Generator>;

/// The numbers an input takes as a constant: doubles and floats, and integers other than bool.
template <class T>
concept NumberOperand = std::same_as<T, double> || std::same_as<T, float> ||
                        (std::integral<T> && !std::same_as<T, bool>);

template <class T>
concept GeneratorOperand = GeneratorPointerOperand<T> || std::same_as<T, ValidGeneratorInput> || NumberOperand<T>;

/// Two operands, at least one of them not a number.
template <class L, class R>
concept GeneratorOperands = GeneratorOperand<L> && GeneratorOperand<R> && !(NumberOperand<L> && NumberOperand<R>);

template <class L, class R>
    requires GeneratorOperands<L, R>
std::shared_ptr<BinaryOpGenerator> operator+(const L& lhs, const R& rhs) {
    return BinaryOpGenerator::make(ValidGeneratorInput(lhs), ValidGeneratorInput(rhs), BinaryOpKind::add);
}

template <class L, class R>
    requires GeneratorOperands<L, R>
std::shared_ptr<BinaryOpGenerator> operator-(const L& lhs, const R& rhs) {
    return BinaryOpGenerator::make(ValidGeneratorInput(lhs), ValidGeneratorInput(rhs), BinaryOpKind::subtract);
}

template <class L, class R>
    requires GeneratorOperands<L, R>
std::shared_ptr<BinaryOpGenerator> operator*(const L& lhs, const R& rhs) {
    return BinaryOpGenerator::makeMultiply(ValidGeneratorInput(lhs), ValidGeneratorInput(rhs));
}

template <class L, class R>
    requires GeneratorOperands<L, R>
std::shared_ptr<BinaryOpGenerator> operator/(const L& lhs, const R& rhs) {
    return BinaryOpGenerator::make(ValidGeneratorInput(lhs), ValidGeneratorInput(rhs), BinaryOpKind::divide);
}

}  // namespace brellin
