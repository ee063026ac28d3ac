/*
 * Both inputs are resolved once, at construction, and the per-sample and control helpers read
 * these stored forms on every compute.
 */
#include "BrellinSynth/Generators/Math/TwoInputMath.h"

#include <utility>

namespace brellin {

TwoInputMathBase::TwoInputMathBase(ValidGeneratorInput first, ValidGeneratorInput second, ValidGeneratorInput mul,
                                   ValidGeneratorInput add)
    : _first(first.resolved()), _second(second.resolved()), _mulAdd(std::move(mul), std::move(add)) {}

}  // namespace brellin
