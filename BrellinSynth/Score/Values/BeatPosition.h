#pragma once
// A position in a score, written one of four ways: absolute quarters from the
// start, a running beat count, a beat within a bar, or a division within a
// bar. Only the meter map turns one into quarters (MeterMap::position).
// Reals given to the constructors are put on the 2^-20 grid; a real that is
// not finite or too large for it stops the program.
#include "BrellinSynth/Score/Values/Fraction.h"

#include <cstddef>
#include <cstdint>
#include <variant>

namespace brellin {

struct BeatPosition {
    /// Quarter notes from the start of the score; may be negative.
    struct Quarters {
        Fraction quarters;
        friend constexpr bool operator==(const Quarters&, const Quarters&) = default;
    };
    /// Running beat number from 1 at the start of the score, in beats of the
    /// first time signature.
    struct Beat {
        Fraction beat;
        friend constexpr bool operator==(const Beat&, const Beat&) = default;
    };
    /// Beat number within a bar, counted from 1.
    struct BarBeat {
        std::int64_t bar;
        Fraction beat;
        friend constexpr bool operator==(const BarBeat&, const BarBeat&) = default;
    };
    /// Division (one unit of the denominator) within a bar, counted from 1.
    struct BarDivision {
        std::int64_t bar;
        Fraction division;
        friend constexpr bool operator==(const BarDivision&, const BarDivision&) = default;
    };
    using Kind = std::variant<Quarters, Beat, BarBeat, BarDivision>;

    static constexpr BeatPosition exactQuarters(Fraction quarters) noexcept { return {Quarters{quarters}}; }
    static BeatPosition quarters(double quarters) { return {Quarters{Fraction::quantized(quarters)}}; }
    static BeatPosition beat(double beat) { return {Beat{Fraction::quantized(beat)}}; }
    static BeatPosition barBeat(std::int64_t bar, double beat) { return {BarBeat{bar, Fraction::quantized(beat)}}; }
    static BeatPosition barDivision(std::int64_t bar, double division) {
        return {BarDivision{bar, Fraction::quantized(division)}};
    }

    friend constexpr bool operator==(const BeatPosition&, const BeatPosition&) = default;
    std::size_t hashValue() const noexcept;

    Kind kind;
};

}  // namespace brellin

BRELLIN_VALUE_HASH(brellin::BeatPosition);
