#pragma once
// The arithmetic every score value shares: the one rounding rule for reals
// that become integers, conversions of reals to 64-bit integers that say when
// they cannot, floor division, the hash combiner behind every value's
// std::hash, and the base of the payload-free enumerations. Header only and
// allocation-free.
#include <bit>
#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace brellin {

/// Halves away from zero, as the score rounds every real: the value plus
/// 0.49999999999999994 carrying its sign, truncated. Not std::round: that
/// constant keeps 0.49999999999999994 itself from rounding up. NaN stays NaN.
inline double roundHalfAwayFromZero(double x) noexcept {
    return std::trunc(x + std::copysign(0.49999999999999994, x));
}

/// A whole-numbered real as a 64-bit integer; absent for NaN, the infinities
/// and anything outside -2^63 ... 2^63 - 1.
inline std::optional<std::int64_t> wholeToInt64(double x) noexcept {
    // 2^63 is exact as a double; the range test also refuses NaN.
    if (!(x >= -9223372036854775808.0 && x < 9223372036854775808.0)) return std::nullopt;
    return static_cast<std::int64_t>(x);
}

/// roundHalfAwayFromZero(x) as a 64-bit integer, or absent when it is not
/// finite or does not fit.
inline std::optional<std::int64_t> roundedToInt64(double x) noexcept {
    return wholeToInt64(roundHalfAwayFromZero(x));
}

/// floor(x) as a 64-bit integer, or absent when it is not finite or does not fit.
inline std::optional<std::int64_t> flooredToInt64(double x) noexcept { return wholeToInt64(std::floor(x)); }

/// Division and remainder rounded towards negative infinity, for a positive
/// divisor: floorDivide(-1, 4) is -1 and floorModulo(-1, 4) is 3. The divisor
/// must be positive (a precondition the callers keep).
constexpr std::int64_t floorDivide(std::int64_t a, std::int64_t b) noexcept {
    const std::int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}
constexpr std::int64_t floorModulo(std::int64_t a, std::int64_t b) noexcept {
    const std::int64_t r = a % b;
    return r < 0 ? r + b : r;
}

/// Feeds a value's fields in order into one hash. Reals hash by their bits
/// with -0.0 taken as 0.0, so that values that compare equal hash alike.
class ValueHasher {
public:
    template <std::integral T>
    ValueHasher& add(T value) noexcept {
        return mix(static_cast<std::uint64_t>(value));
    }
    ValueHasher& add(double value) noexcept { return mix(std::bit_cast<std::uint64_t>(value == 0.0 ? 0.0 : value)); }
    ValueHasher& add(std::string_view text) noexcept {
        add(text.size());
        for (const char c : text) mix(static_cast<unsigned char>(c));
        return *this;
    }

    std::size_t value() const noexcept { return static_cast<std::size_t>(_state); }

private:
    ValueHasher& mix(std::uint64_t word) noexcept {
        // One round of a 64-bit finaliser per word, chained through the state.
        std::uint64_t z = _state ^ (word + 0x9E3779B97F4A7C15ull + (_state << 6) + (_state >> 2));
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        _state = z ^ (z >> 31);
        return *this;
    }

    std::uint64_t _state = 0x2545F4914F6CDD1Dull;
};

/// What every payload-free enumeration of the score shares: a value over
/// one case of `Enum`, made from the case, equal by case and hashed by its
/// position. The enumerations add their constants and their tables.
template <class Enum>
class CaseValue {
public:
    using Case = Enum;

    constexpr CaseValue(Case value) noexcept : _value(value) {}

    constexpr Case value() const noexcept { return _value; }

    friend constexpr bool operator==(CaseValue, CaseValue) noexcept = default;
    std::size_t hashValue() const noexcept { return ValueHasher().add(static_cast<int>(_value)).value(); }

protected:
    Case _value;
};

}  // namespace brellin

/// std::hash for a score value through its hashValue().
#define BRELLIN_VALUE_HASH(Type)                                                              \
    template <>                                                                               \
    struct std::hash<Type> {                                                                  \
        std::size_t operator()(const Type& value) const noexcept { return value.hashValue(); } \
    }
