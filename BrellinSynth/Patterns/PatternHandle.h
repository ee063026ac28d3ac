#pragma once
// The handle every pattern is used through: a shared reference to one engine.
// Copies share the engine, so a source held by two combinators (or also used
// directly) advances once per next() from whichever holder asks. The
// factories are defined in Pattern.h, which is what user code includes; the
// combinator engines include only this, as they hold their sources by handle.
#include "BrellinSynth/Patterns/PatternEngine.h"
#include "BrellinSynth/Patterns/ValueComputable.h"

#include "Platform/Precondition.h"

#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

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

    std::optional<T> next() {
        if constexpr (std::is_arithmetic_v<T>)
            return _engine->nextStep();
        else
            return _engine->next();
    }
    void reset() { _engine->reset(); }
    bool isExhausted() const { return _engine->isExhausted(); }
    const std::shared_ptr<PatternEngine<T>>& engine() const { return _engine; }

    // Factories, defined in Pattern.h. A count, repeats or length of -1 is
    // endless; an absent seed reads the seed tick source. None has defaults:
    // every call says what it means.
    static Pattern sequence(std::vector<T> values, std::int64_t repeats, std::int64_t offset);
    static Pattern shuffle(std::vector<T> values, std::int64_t repeats, std::optional<std::uint64_t> seed);
    /// `repeats` counts values here, not cycles.
    static Pattern nonRepeatingRandom(std::vector<T> values, std::int64_t repeats, std::optional<std::uint64_t> seed);
    /// `repeats` counts values here, not cycles.
    static Pattern weightedRandom(std::vector<T> values, const std::vector<double>& weights, std::int64_t repeats,
                                  std::optional<std::uint64_t> seed);
    static Pattern closure(std::function<std::optional<T>()> body);
    static Pattern repeating(Pattern source, std::int64_t count);
    static Pattern limit(Pattern source, std::int64_t count);
    static Pattern drop(Pattern source, std::int64_t count);
    static Pattern stutter(Pattern source, Pattern<std::int64_t> count);
    static Pattern switching(std::vector<Pattern> patterns, Pattern<std::int64_t> index);
    static Pattern concatenate(std::vector<Pattern> patterns);
    static Pattern roundRobin(std::vector<Pattern> patterns);
    static Pattern<std::vector<T>> tuple(std::vector<Pattern> patterns);
    static Pattern interleave(std::vector<std::vector<T>> lists, std::int64_t repeats);
    /// transform(v) for each value v of a pattern of any element type.
    template <class U, class F>
        requires std::is_invocable_r_v<T, F&, const U&>
    static Pattern map(Pattern<U> source, F transform);
    /// The same with a plain function, so an overloaded one (midiToHz) can be named.
    template <class U>
    static Pattern map(Pattern<U> source, T (*transform)(U));
    static Pattern filter(Pattern source, std::function<bool(const T&)> predicate);
    /// The values for which the predicate does not hold.
    static Pattern reject(Pattern source, std::function<bool(const T&)> predicate);

    // Patterns of doubles only.
    static Pattern series(double start, double step, std::int64_t length)
        requires std::same_as<T, double>;
    static Pattern geometric(double start, double ratio, std::int64_t length)
        requires std::same_as<T, double>;
    static Pattern uniformRandom(double low, double high, std::int64_t length, std::optional<std::uint64_t> seed)
        requires std::same_as<T, double>;
    /// An absent start is the middle of low ... high.
    static Pattern brownian(double low, double high, double step, std::optional<double> start, std::int64_t length,
                            std::optional<std::uint64_t> seed)
        requires std::same_as<T, double>;
    static Pattern gaussian(double mean, double stdDev, std::int64_t length, std::optional<std::uint64_t> seed)
        requires std::same_as<T, double>;
    static Pattern cauchy(double location, double scale, std::int64_t length, std::optional<std::uint64_t> seed)
        requires std::same_as<T, double>;
    static Pattern beta(double alpha, double beta, std::int64_t length, std::optional<std::uint64_t> seed)
        requires std::same_as<T, double>;
    static Pattern accumulate(Pattern source, double initial)
        requires std::same_as<T, double>;
    static Pattern difference(Pattern source)
        requires std::same_as<T, double>;
    /// The coefficient is clamped to 0 ... 1.
    static Pattern smooth(Pattern source, double coefficient)
        requires std::same_as<T, double>;
    /// Into low ..< high, by whole ranges; low must be below high.
    static Pattern wrap(Pattern source, double low, double high)
        requires std::same_as<T, double>;
    /// Into low ... high; low must not be above high.
    static Pattern clip(Pattern source, double low, double high)
        requires std::same_as<T, double>;
    /// To the nearest multiple of `step`, halves away from zero; step must be above 0.
    static Pattern round(Pattern source, double step)
        requires std::same_as<T, double>;

private:
    std::shared_ptr<PatternEngine<T>> _engine;
};

}  // namespace brellin
