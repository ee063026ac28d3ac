#pragma once
// One metre: how many units of the denominator make a bar, and how the bar
// groups them into beats (6/8 as two beats of three eighths). Lengths are in
// quarter notes. A signature that breaks its rules stops the program.
#include "BrellinSynth/Score/Values/Fraction.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace brellin {

class TimeSignature {
public:
    /// Numerator and denominator above zero; every group at least 1, the
    /// groups summing to the numerator (so an empty grouping is refused).
    TimeSignature(std::int64_t numerator, std::int64_t denominator, std::vector<std::int64_t> beatGrouping);
    /// The usual grouping: a numerator of at least 4 that divides by 3, over
    /// 8 or 16, gives groups of three (6/8 as 3, 3); anything else gives one
    /// group per unit (3/8 as 1, 1, 1; 5/8 as five ones).
    TimeSignature(std::int64_t numerator, std::int64_t denominator);

    static const TimeSignature& fourFour();
    static const TimeSignature& threeFour();
    static const TimeSignature& twoFour();
    static const TimeSignature& twoTwo();
    static const TimeSignature& sixEight();
    static const TimeSignature& sixEightInSix();
    static const TimeSignature& nineEight();
    static const TimeSignature& twelveEight();

    std::int64_t numerator() const noexcept { return _numerator; }
    std::int64_t denominator() const noexcept { return _denominator; }
    const std::vector<std::int64_t>& beatGrouping() const noexcept { return _beatGrouping; }

    /// 4/denominator: one unit.
    Fraction unitLength() const { return Fraction(4, _denominator); }
    /// 4 × numerator / denominator: one bar.
    Fraction measureLength() const;
    std::int64_t beatCount() const noexcept { return static_cast<std::int64_t>(_beatGrouping.size()); }
    /// Where each beat starts within the bar: 0, then the groups summed.
    std::vector<Fraction> beatOnsets() const;
    std::vector<Fraction> beatLengths() const;
    /// Whether some beat spans more than one unit.
    bool isCompound() const noexcept;

    /// The quarter offset from the start of the bar of a beat number counted
    /// from 1. A fractional part is placed on a grid of 2^-20 of that beat's
    /// length. A beat below 1 or beyond the beat count stops the program.
    Fraction offset(Fraction ofBeat) const;

    friend bool operator==(const TimeSignature&, const TimeSignature&) = default;
    std::size_t hashValue() const noexcept;

private:
    Fraction beatOnset(std::size_t beat) const;

    std::int64_t _numerator;
    std::int64_t _denominator;
    std::vector<std::int64_t> _beatGrouping;
};

}  // namespace brellin

BRELLIN_VALUE_HASH(brellin::TimeSignature);
