/*
 * Turns bars, beats and divisions into distances in quarters from the start of the score. The
 * constructor sorts and checks the segments once, and the lookups then rely on that order without
 * testing it again. position() chooses its path by the kind of position it gets: the two bar-based
 * kinds add an offset to barStart(), while a running beat is worked out from the first signature
 * alone.
 */
#include "BrellinSynth/Score/Values/MeterMap.h"

#include "Platform/Precondition.h"

#include <algorithm>
#include <string>
#include <type_traits>
#include <utility>

namespace brellin {

MeterMap::Segment::Segment(std::int64_t startBar, TimeSignature timeSignature)
    : _startBar(startBar), _timeSignature(std::move(timeSignature)) {
    platform::precondition(startBar >= 1, "MeterMap: a segment starts before bar 1");
}

std::size_t MeterMap::Segment::hashValue() const noexcept {
    return ValueHasher().add(_startBar).add(_timeSignature.hashValue()).value();
}

MeterMap::MeterMap(std::vector<Segment> segments, Fraction anacrusis)
    : _segments(std::move(segments)), _anacrusis(anacrusis) {
    platform::precondition(!_segments.empty(), "MeterMap: no segments");
    // Must precede the checks below: sorting puts the lowest start bar in front and makes equal
    // start bars neighbours.
    std::stable_sort(_segments.begin(), _segments.end(),
                     [](const Segment& a, const Segment& b) { return a.startBar() < b.startBar(); });
    platform::precondition(_segments.front().startBar() == 1, "MeterMap: the first segment does not start at bar 1");
    for (std::size_t i = 1; i < _segments.size(); ++i)
        platform::precondition(_segments[i].startBar() != _segments[i - 1].startBar(),
                               "MeterMap: two segments start at one bar");
    platform::precondition(_anacrusis >= Fraction::zero, "MeterMap: the anacrusis is negative");
}

MeterMap::MeterMap(TimeSignature timeSignature, Fraction anacrusis)
    : MeterMap(std::vector<Segment>{Segment(1, std::move(timeSignature))}, anacrusis) {}

// Scans back from the last segment. With segments at bars 1, 5 and 9, bar 7 passes over 9 and
// stops at 5.
const TimeSignature& MeterMap::timeSignature(std::int64_t atBar) const noexcept {
    // The last segment starting at or before the bar; the first for bars before it.
    std::size_t i = _segments.size() - 1;
    while (i > 0 && _segments[i].startBar() > atBar) --i;
    return _segments[i].timeSignature();
}

Fraction MeterMap::barStart(std::int64_t bar) const {
    if (bar < 1) return Fraction::zero;
    Fraction start = _anacrusis;
    // Adds the length of each bar before the wanted one, looked up separately. With an anacrusis
    // of 1 and bars of 4, 4 and 3 quarters, bar 4 starts at 12.
    for (std::int64_t i = 1; i < bar; ++i) start += timeSignature(i).measureLength();
    return start;
}

Fraction MeterMap::position(const BeatPosition& of) const {
    return std::visit(
        [&](const auto& c) -> Fraction {
            using Case = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<Case, BeatPosition::Quarters>) {
                return c.quarters;
            } else if constexpr (std::is_same_v<Case, BeatPosition::Beat>) {
                // Running beats count in the first signature from the very
                // start, past the anacrusis and every later segment.
                const TimeSignature& first = initialTimeSignature();
                const double beat = c.beat.doubleValue();
                const std::optional<std::int64_t> whole = flooredToInt64(beat);
                if (!whole || *whole < 1) [[unlikely]]
                    platform::preconditionFailure("MeterMap: running beat " + c.beat.description() + " is below 1");
                const std::int64_t perBar = first.beatCount();
                // Beats count from 1, so one is taken off before dividing and put back after. With
                // 4 beats to the bar, running beat 6.5 has whole 6, giving 1 full bar and beat 2
                // in the next, so within is 2.5.
                std::int64_t bars = floorDivide(*whole - 1, perBar);
                const std::int64_t beatInBar = floorModulo(*whole - 1, perBar) + 1;
                // A beat the grid cannot hold is rounded here: 4/3 becomes 1398101/1048576. The
                // bar-based kinds below use their fractions unrounded.
                Fraction within = Fraction::quantized(static_cast<double>(beatInBar) + (beat - static_cast<double>(*whole)));
                // A beat finer than the grid, just short of the barline, rounds
                // up to one past the bar's last beat: it is the next bar's first.
                if (within >= Fraction(perBar + 1)) {
                    within -= Fraction(perBar);
                    ++bars;
                }
                return Fraction(bars) * first.measureLength() + first.offset(within);
            } else if constexpr (std::is_same_v<Case, BeatPosition::BarBeat>) {
                // For bar 0, barStart() gives 0 and the first segment's signature applies, so
                // beats in the pickup are measured from the start of the score.
                return barStart(c.bar) + timeSignature(c.bar).offset(c.beat);
            } else {
                // Divisions also count from 1: division 3 lies two unit lengths after the bar's
                // start. This branch takes whatever kind the tests above did not.
                return barStart(c.bar) + (c.division - Fraction::one) * timeSignature(c.bar).unitLength();
            }
        },
        of.kind);
}

// Equal maps hash alike even if their segments were passed in different orders, since they are
// stored sorted and the anacrusis is in lowest terms.
std::size_t MeterMap::hashValue() const noexcept {
    ValueHasher hasher;
    hasher.add(_segments.size());
    for (const Segment& segment : _segments) hasher.add(segment.hashValue());
    return hasher.add(_anacrusis.num()).add(_anacrusis.den()).value();
}

}  // namespace brellin
