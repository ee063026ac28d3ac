#pragma once
// The metre of a whole score or part: from which bar each time signature
// holds, and the pickup before bar 1. Bars are stored nowhere; a bar's length
// follows from the signature in force there. Bar 1 is the first full bar and
// starts at the pickup's end; the pickup is bar 0, and bars below the first
// segment take its signature.
//
// barStart() sums bar by bar on every call. Code that visits bars in turn
// walks them with a BarlineWalk instead of calling barStart() in a loop.
#include "BrellinSynth/Score/Values/BeatPosition.h"
#include "BrellinSynth/Score/Values/Fraction.h"
#include "BrellinSynth/Score/Values/TimeSignature.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace brellin {

class MeterMap {
public:
    class Segment {
    public:
        /// A start bar below 1 stops the program.
        Segment(std::int64_t startBar, TimeSignature timeSignature);

        std::int64_t startBar() const noexcept { return _startBar; }
        const TimeSignature& timeSignature() const noexcept { return _timeSignature; }

        friend bool operator==(const Segment&, const Segment&) = default;
        std::size_t hashValue() const noexcept;

    private:
        std::int64_t _startBar;
        TimeSignature _timeSignature;
    };

    /// The segments in any order, stored sorted (stably) by start bar. An
    /// empty list, a first bar other than 1, two segments at one bar, or a
    /// negative anacrusis stops the program.
    MeterMap(std::vector<Segment> segments, Fraction anacrusis = Fraction::zero);
    /// One signature from bar 1 on.
    explicit MeterMap(TimeSignature timeSignature, Fraction anacrusis = Fraction::zero);

    const std::vector<Segment>& segments() const noexcept { return _segments; }
    Fraction anacrusis() const noexcept { return _anacrusis; }

    const TimeSignature& initialTimeSignature() const noexcept { return _segments.front().timeSignature(); }
    bool isConstant() const noexcept { return _segments.size() == 1; }
    const TimeSignature& timeSignature(std::int64_t atBar) const noexcept;
    /// Where bar n starts in quarters: 0 for n < 1, the anacrusis for bar 1.
    Fraction barStart(std::int64_t bar) const;
    /// The position in quarters from the start of the score. A beat outside
    /// its bar's beat count, or a running beat below 1, stops the program; a
    /// division is not checked against its bar.
    Fraction position(const BeatPosition& of) const;

    friend bool operator==(const MeterMap&, const MeterMap&) = default;
    std::size_t hashValue() const noexcept;

private:
    std::vector<Segment> _segments;
    Fraction _anacrusis;
};

}  // namespace brellin

BRELLIN_VALUE_HASH(brellin::MeterMap::Segment);
BRELLIN_VALUE_HASH(brellin::MeterMap);
