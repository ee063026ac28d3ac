#pragma once
// The handle every pattern is used through: a shared reference to one engine.
// Copies share the engine, so a source held by two combinators (or also used
// directly) advances once per next() from whichever holder asks. The
// factories are defined in Pattern.h, which is what user code includes; the
// combinator engines include only this, as they hold their sources by handle.
#include "BrellinSynth/Patterns/PatternEngine.h"
#include "BrellinSynth/Patterns/ValueComputable.h"

#include "Platform/Precondition.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace brellin {

template <class T>
class Pattern;

namespace patterndetail {

template <class T>
struct Computable : std::false_type {};
template <>
struct Computable<double> : std::true_type {};
template <>
struct Computable<std::int64_t> : std::true_type {};
template <>
struct Computable<int> : std::true_type {};
template <class U>
struct Computable<Pattern<U>> : Computable<U> {};
template <class X>
struct Computable<std::shared_ptr<X>> : std::bool_constant<std::is_base_of_v<ValueComputable, X>> {};

/// One computable value asked at an index and a time.
template <class T>
double computeOf(T& value, std::int64_t index, double timestamp) {
    if constexpr (std::is_arithmetic_v<T>)
        return static_cast<double>(value);
    else if constexpr (requires { value->compute(index, timestamp); })
        return value->compute(index, timestamp);
    else
        return value.compute(index, timestamp);
}

template <class T>
std::int64_t intComputeOf(T& value, std::int64_t index, double timestamp) {
    if constexpr (std::is_integral_v<T>)
        return static_cast<std::int64_t>(value);
    else if constexpr (std::is_floating_point_v<T>)
        return truncateToInt(value);
    else if constexpr (requires { value->intCompute(index, timestamp); })
        return value->intCompute(index, timestamp);
    else
        return value.intCompute(index, timestamp);
}

/// A pattern of computable values is a value source: each ask takes one
/// value and asks it at the same index and time; 0 once the pattern has ended.
template <class Derived, class T, bool = Computable<T>::value>
class ComputableBase {};

template <class Derived, class T>
class ComputableBase<Derived, T, true> : public ValueComputable {
public:
    double compute(std::int64_t index, double timestamp) override {
        std::optional<T> value = static_cast<Derived&>(*this).next();
        return value ? computeOf(*value, index, timestamp) : 0.0;
    }
    std::int64_t intCompute(std::int64_t index, double timestamp) override {
        std::optional<T> value = static_cast<Derived&>(*this).next();
        return value ? intComputeOf(*value, index, timestamp) : 0;
    }
};

}  // namespace patterndetail

template <class T>
class Pattern : public patterndetail::ComputableBase<Pattern<T>, T> {
public:
    using Element = T;

    /// Wraps `engine`, which must be present.
    explicit Pattern(std::shared_ptr<PatternEngine<T>> engine) : _engine(std::move(engine)) {
        platform::precondition(_engine != nullptr, "Pattern: an engine is needed");
    }

    std::optional<T> next() { return _engine->next(); }
    void reset() { _engine->reset(); }
    bool isExhausted() const { return _engine->isExhausted(); }
    const std::shared_ptr<PatternEngine<T>>& engine() const { return _engine; }

private:
    std::shared_ptr<PatternEngine<T>> _engine;
};

}  // namespace brellin
