#pragma once
// A written duration: an exact number of quarter notes, or an approximate
// real number of quarter beats. The two kinds never compare equal, even for
// the same length: a `beats` value has not been put on any grid yet.
#include "BrellinSynth/Score/Values/Fraction.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <variant>

namespace brellin {

class NoteDuration {
public:
    enum class Kind : std::uint8_t { fraction, beats };

    static constexpr NoteDuration fraction(Fraction quarters) noexcept { return NoteDuration(quarters); }
    static constexpr NoteDuration beats(double quarterBeats) noexcept { return NoteDuration(quarterBeats); }

    // The named durations, in quarter notes, with their second names.
    static const NoteDuration breve, doubleWhole;                // 8
    static const NoteDuration whole, semibreve;                  // 4
    static const NoteDuration half, minim;                       // 2
    static const NoteDuration quarter, crotchet;                 // 1
    static const NoteDuration eighth, quaver;                    // 1/2
    static const NoteDuration sixteenth, semiquaver;             // 1/4
    static const NoteDuration thirtySecond, demisemiquaver;      // 1/8
    static const NoteDuration sixtyFourth, hemidemisemiquaver;   // 1/16
    static const NoteDuration zero;                              // 0

    constexpr Kind kind() const noexcept { return static_cast<Kind>(_value.index()); }
    /// The length as a real: the beats themselves, or num / den.
    constexpr double quarterBeats() const noexcept {
        const double* beats = std::get_if<double>(&_value);
        return beats != nullptr ? *beats : std::get<Fraction>(_value).doubleValue();
    }
    /// The fraction of a `fraction` duration; absent for `beats`.
    constexpr std::optional<Fraction> exactFraction() const noexcept {
        if (const Fraction* f = std::get_if<Fraction>(&_value)) return *f;
        return std::nullopt;
    }

    /// × 3/2 (beats × 1.5).
    NoteDuration dotted() const;
    /// × 7/4 (beats × 1.75).
    NoteDuration doubleDotted() const;
    /// × by; a `beats` value is multiplied by by's quotient taken as a real first.
    NoteDuration scaled(Fraction by) const;

    /// Same kind and same payload; reals compare as reals, so NaN beats are
    /// never equal.
    friend constexpr bool operator==(const NoteDuration&, const NoteDuration&) noexcept = default;
    std::size_t hashValue() const noexcept;
    /// "fraction(3/2)", "beats(1.75)".
    std::string description() const;

private:
    constexpr explicit NoteDuration(Fraction f) noexcept : _value(f) {}
    constexpr explicit NoteDuration(double beats) noexcept : _value(beats) {}

    std::variant<Fraction, double> _value;
};

inline constexpr NoteDuration NoteDuration::breve = fraction(Fraction(8));
inline constexpr NoteDuration NoteDuration::doubleWhole = breve;
inline constexpr NoteDuration NoteDuration::whole = fraction(Fraction(4));
inline constexpr NoteDuration NoteDuration::semibreve = whole;
inline constexpr NoteDuration NoteDuration::half = fraction(Fraction(2));
inline constexpr NoteDuration NoteDuration::minim = half;
inline constexpr NoteDuration NoteDuration::quarter = fraction(Fraction(1));
inline constexpr NoteDuration NoteDuration::crotchet = quarter;
inline constexpr NoteDuration NoteDuration::eighth = fraction(Fraction(1, 2));
inline constexpr NoteDuration NoteDuration::quaver = eighth;
inline constexpr NoteDuration NoteDuration::sixteenth = fraction(Fraction(1, 4));
inline constexpr NoteDuration NoteDuration::semiquaver = sixteenth;
inline constexpr NoteDuration NoteDuration::thirtySecond = fraction(Fraction(1, 8));
inline constexpr NoteDuration NoteDuration::demisemiquaver = thirtySecond;
inline constexpr NoteDuration NoteDuration::sixtyFourth = fraction(Fraction(1, 16));
inline constexpr NoteDuration NoteDuration::hemidemisemiquaver = sixtyFourth;
inline constexpr NoteDuration NoteDuration::zero = fraction(Fraction::zero);

std::ostream& operator<<(std::ostream& out, const NoteDuration& duration);

}  // namespace brellin

BRELLIN_VALUE_HASH(brellin::NoteDuration);
