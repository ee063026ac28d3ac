#pragma once
// A pattern engine produces a stream of values, one per call, until it ends.
// Engines are driven through next() (or nextStep(), its register-friendly
// twin), reset() and isExhausted() only, by one thread at a time; the value,
// series and random engines touch only their own fields there, so a demand
// source may drive one on the render thread.
// Anything that allocates (a permutation, a weight table) is done when the
// engine is built.
#include "BrellinSynth/Random/BrellinRandom.h"

#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>

namespace brellin {

/// What next() says, for a number: the value and whether there is one. g++
/// returns a std::optional<double> through the stack, storing its one-byte
/// flag and reading it back as a word, which stalls every call until the
/// store has landed; this pair comes back in two registers. It converts from
/// and to std::optional, so an engine's body reads the same either way.
template <class T>
struct ScalarPatternStep {
    T value{};
    bool present = false;

    constexpr ScalarPatternStep(std::nullopt_t) noexcept {}
    template <class U>
        requires std::is_convertible_v<U&&, T>
    constexpr ScalarPatternStep(U&& v) noexcept : value(static_cast<T>(std::forward<U>(v))), present(true) {}
    constexpr ScalarPatternStep(const std::optional<T>& v) noexcept
        : value(v ? *v : T{}), present(v.has_value()) {}

    constexpr operator std::optional<T>() const noexcept {
        return present ? std::optional<T>(value) : std::nullopt;
    }
};

/// The register pair for numbers, the optional itself for anything else.
template <class T>
using PatternStep = std::conditional_t<std::is_arithmetic_v<T>, ScalarPatternStep<T>, std::optional<T>>;

template <class T>
class PatternEngine {
public:
    virtual ~PatternEngine() = default;

    /// The next value; none once the stream has ended.
    virtual std::optional<T> next() = 0;
    /// Back to the starting position. Random engines are not reseeded, so the
    /// values after a reset differ from the first pass.
    virtual void reset() = 0;
    /// True once the engine gives nothing more without a reset.
    virtual bool isExhausted() const = 0;

    /// next(), in the shape the Pattern handle reads for numbers. Engines
    /// here write their step as this and next() as `return nextStep();`;
    /// one that only writes next() is still read correctly, a call later.
    virtual PatternStep<T> nextStep() { return next(); }
};

/// The seed of a random engine: the given one, else the seed tick source's
/// reading. Zero is left for BrellinRandom to replace.
std::uint64_t patternSeed(std::optional<std::uint64_t> seed) noexcept;

/// Every random engine owns one xorshift state, by value.
class RandomPatternBase {
public:
    /// The raw state, for callers that save or preset it.
    BrellinRandom& random() noexcept { return _random; }

protected:
    explicit RandomPatternBase(std::optional<std::uint64_t> seed) noexcept : _random(patternSeed(seed)) {}

    /// One step: the new state modulo `n` (unsigned). `n` must be above 0.
    std::uint64_t drawIndex(std::uint64_t n) noexcept {
        _random.unit();
        return _random.state() % n;
    }

    BrellinRandom _random;
};

}  // namespace brellin
