#pragma once
// Exact musical time: a rational number of quarter notes, always normalised
// (positive denominator, lowest terms, zero as 0/1, never -2^63 in either
// field), so that equality is field-wise. Sums and products never overflow
// silently: the operators stop the program, and the checked forms, which
// readers of outside data use, answer absent instead. Comparisons are exact
// for every pair of fractions. Allocation-free value arithmetic.
#include "BrellinSynth/Score/Values/ValueSupport.h"

#include <algorithm>
#include <bit>
#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <limits>
#include <optional>
#include <string>

namespace brellin {

class Fraction {
public:
    /// 0/1.
    constexpr Fraction() noexcept = default;
    /// num/den in lowest terms with a positive denominator. A zero
    /// denominator, or -2^63 in either place, stops the program.
    constexpr explicit Fraction(std::int64_t num, std::int64_t den = 1);
    /// A real is never silently truncated into a fraction: quantized() puts
    /// one on the time grid.
    template <std::floating_point Real>
    Fraction(Real) = delete;
    template <class Num, class Den>
        requires(std::floating_point<Num> || std::floating_point<Den>)
    Fraction(Num, Den) = delete;

    static const Fraction zero;
    static const Fraction one;

    constexpr std::int64_t num() const noexcept { return _num; }
    constexpr std::int64_t den() const noexcept { return _den; }
    constexpr double doubleValue() const noexcept { return static_cast<double>(_num) / static_cast<double>(_den); }

    /// The greatest common divisor of |a| and |b|; gcd(0, 0) is 0. -2^63
    /// (which has no absolute value in 64 bits) stops the program.
    static constexpr std::int64_t gcd(std::int64_t a, std::int64_t b);

    /// The non-stopping forms: absent exactly where the exact result, in
    /// lowest terms, does not fit the invariant (or, for checkedMake, where
    /// the constructor would stop).
    static constexpr std::optional<Fraction> checkedMake(std::int64_t num, std::int64_t den) noexcept;
    static constexpr std::optional<Fraction> checkedAdd(Fraction a, Fraction b) noexcept;
    static constexpr std::optional<Fraction> checkedSubtract(Fraction a, Fraction b) noexcept;
    static constexpr std::optional<Fraction> checkedMultiply(Fraction a, Fraction b) noexcept;

    /// A real on the time grid of 1/1048576 (2^-20): value × 2^20 rounded
    /// half away from zero, over 2^20. A value that is not finite, or whose
    /// grid count does not fit 64 bits, stops the program.
    static Fraction quantized(double value);
    static constexpr std::int64_t gridDivisions = 1048576;

    friend constexpr Fraction operator+(Fraction a, Fraction b);
    friend constexpr Fraction operator-(Fraction a, Fraction b);
    friend constexpr Fraction operator*(Fraction a, Fraction b);
    constexpr Fraction& operator+=(Fraction other) { return *this = *this + other; }
    constexpr Fraction& operator-=(Fraction other) { return *this = *this - other; }

    friend constexpr bool operator==(Fraction, Fraction) noexcept = default;
    /// By value, through 128-bit cross products: never overflows.
    friend constexpr std::strong_ordering operator<=>(Fraction a, Fraction b) noexcept {
        return static_cast<__int128>(a._num) * b._den <=> static_cast<__int128>(b._num) * a._den;
    }

    std::size_t hashValue() const noexcept { return ValueHasher().add(_num).add(_den).value(); }
    /// "3/2", "-1/3", "0/1".
    std::string description() const;

private:
    static constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();

    struct Reduced {};
    constexpr Fraction(Reduced, std::int64_t num, std::int64_t den) noexcept : _num(num), _den(den) {}

    static constexpr bool isPowerOfTwo(std::int64_t value) noexcept { return value > 0 && (value & (value - 1)) == 0; }
    /// Euclid on non-negative values. Against a power of two, such as most
    /// musical denominators, the gcd is the lowest set bit, capped: no division.
    static constexpr std::int64_t euclid(std::int64_t a, std::int64_t b) noexcept {
        if (isPowerOfTwo(b)) return a == 0 ? b : std::min(a & -a, b);
        while (b != 0) {
            const std::int64_t r = a % b;
            a = b;
            b = r;
        }
        return a;
    }
    /// value / by for a positive divisor of value: a shift for a power of
    /// two (exact, the sign kept), nothing for 1.
    static constexpr std::int64_t quotient(std::int64_t value, std::int64_t by) noexcept {
        if (isPowerOfTwo(by)) return value >> std::countr_zero(static_cast<std::uint64_t>(by));
        return value / by;
    }
    /// num/den in lowest terms, given their gcd g >= 1.
    static constexpr Fraction dividedBy(std::int64_t num, std::int64_t den, std::int64_t g) noexcept {
        return g == 1 ? Fraction(Reduced{}, num, den) : Fraction(Reduced{}, quotient(num, g), quotient(den, g));
    }
    /// num/den in lowest terms, for den > 0 and num != -2^63.
    static constexpr Fraction reduced(std::int64_t num, std::int64_t den) noexcept {
        return dividedBy(num, den, euclid(num < 0 ? -num : num, den));
    }
    /// The exact result in lowest terms when it fits, for den > 0: where a
    /// 64-bit intermediate overflowed but the reduced value may still fit.
    static constexpr std::optional<Fraction> wideReduced(__int128 num, __int128 den) noexcept;

    [[noreturn]] static void rangeFailure(std::int64_t num, std::int64_t den);
    [[noreturn]] static void overflowFailure(const char* operation, const char* symbol, Fraction a, Fraction b);

    std::int64_t _num = 0;
    std::int64_t _den = 1;
};

std::ostream& operator<<(std::ostream& out, Fraction value);

inline constexpr Fraction Fraction::zero{};
inline constexpr Fraction Fraction::one{Reduced{}, 1, 1};

constexpr Fraction::Fraction(std::int64_t num, std::int64_t den) {
    if (den == 0 || num == lowest || den == lowest) [[unlikely]]
        rangeFailure(num, den);
    *this = den < 0 ? reduced(-num, -den) : reduced(num, den);
}

constexpr std::int64_t Fraction::gcd(std::int64_t a, std::int64_t b) {
    if (a == lowest || b == lowest) [[unlikely]]
        rangeFailure(a, b);
    return euclid(a < 0 ? -a : a, b < 0 ? -b : b);
}

constexpr std::optional<Fraction> Fraction::checkedMake(std::int64_t num, std::int64_t den) noexcept {
    if (den == 0 || num == lowest || den == lowest) return std::nullopt;
    return den < 0 ? reduced(-num, -den) : reduced(num, den);
}

constexpr std::optional<Fraction> Fraction::wideReduced(__int128 num, __int128 den) noexcept {
    __int128 a = num < 0 ? -num : num;
    __int128 b = den;
    while (b != 0) {
        const __int128 r = a % b;
        a = b;
        b = r;
    }
    num /= a;
    den /= a;
    constexpr __int128 highest = std::numeric_limits<std::int64_t>::max();
    if (num < -highest || num > highest || den > highest) return std::nullopt;
    return Fraction(Reduced{}, static_cast<std::int64_t>(num), static_cast<std::int64_t>(den));
}

constexpr std::optional<Fraction> Fraction::checkedAdd(Fraction a, Fraction b) noexcept {
    // a/b + c/d = (a·(d/g) + c·(b/g)) / (b·(d/g)) with g = gcd(b, d).
    const std::int64_t g = a._den == b._den ? a._den : euclid(a._den, b._den);
    const std::int64_t aScale = quotient(a._den, g);
    const std::int64_t bScale = quotient(b._den, g);
    std::int64_t left = 0, right = 0, num = 0, den = 0;
    if (!__builtin_mul_overflow(a._num, bScale, &left) && !__builtin_mul_overflow(b._num, aScale, &right) &&
        !__builtin_add_overflow(left, right, &num) && !__builtin_mul_overflow(a._den, bScale, &den) && num != lowest)
        [[likely]] {
        // Both inputs are in lowest terms, so the sum shares no factor with
        // b/g or d/g: its common factor with the denominator divides g. For
        // g = 1 it is already in lowest terms.
        return g == 1 ? Fraction(Reduced{}, num, den) : dividedBy(num, den, euclid(num < 0 ? -num : num, g));
    }
    // Each product is below 2^126 in magnitude, so the sum fits 128 bits.
    return wideReduced(static_cast<__int128>(a._num) * bScale + static_cast<__int128>(b._num) * aScale,
                       static_cast<__int128>(a._den) * bScale);
}

constexpr std::optional<Fraction> Fraction::checkedSubtract(Fraction a, Fraction b) noexcept {
    // The invariant keeps -2^63 out of b's numerator, so its negation fits.
    return checkedAdd(a, Fraction(Reduced{}, -b._num, b._den));
}

constexpr std::optional<Fraction> Fraction::checkedMultiply(Fraction a, Fraction b) noexcept {
    // Cross-cancelled first, the products are already in lowest terms: an
    // overflow here means the exact result does not fit.
    const std::int64_t g1 = euclid(a._num < 0 ? -a._num : a._num, b._den);
    const std::int64_t g2 = euclid(b._num < 0 ? -b._num : b._num, a._den);
    std::int64_t num = 0, den = 0;
    if (__builtin_mul_overflow(quotient(a._num, g1), quotient(b._num, g2), &num) ||
        __builtin_mul_overflow(quotient(a._den, g2), quotient(b._den, g1), &den) || num == lowest)
        return std::nullopt;
    return num == 0 ? zero : Fraction(Reduced{}, num, den);
}

constexpr Fraction operator+(Fraction a, Fraction b) {
    const std::optional<Fraction> sum = Fraction::checkedAdd(a, b);
    if (!sum) [[unlikely]]
        Fraction::overflowFailure("addition", "+", a, b);
    return *sum;
}

constexpr Fraction operator-(Fraction a, Fraction b) {
    const std::optional<Fraction> difference = Fraction::checkedSubtract(a, b);
    if (!difference) [[unlikely]]
        Fraction::overflowFailure("subtraction", "-", a, b);
    return *difference;
}

constexpr Fraction operator*(Fraction a, Fraction b) {
    const std::optional<Fraction> product = Fraction::checkedMultiply(a, b);
    if (!product) [[unlikely]]
        Fraction::overflowFailure("multiplication", "*", a, b);
    return *product;
}

}  // namespace brellin

BRELLIN_VALUE_HASH(brellin::Fraction);
