#pragma once
// Visits the barlines of a meter map in order: bar 1's start (the end of the
// pickup), then each following barline, one bar length added at a time, so
// visiting n bars costs n additions where calling barStart for each would
// cost n²/2. Agrees with MeterMap::barStart at every bar.
//
//   for (BarlineWalk walk(map); walk.bar() <= lastBar; walk.advance())
//       use(walk.bar(), walk.start(), walk.length());
//
// The walk keeps a reference to the map, which must outlive it; a walk over
// a temporary map does not compile.
#include "BrellinSynth/Score/Values/Fraction.h"
#include "BrellinSynth/Score/Values/MeterMap.h"
#include "BrellinSynth/Score/Values/TimeSignature.h"

#include <cstddef>
#include <cstdint>

namespace brellin {

class BarlineWalk {
public:
    /// At bar 1.
    explicit BarlineWalk(const MeterMap& map);
    explicit BarlineWalk(const MeterMap&& map) = delete;

    /// The bar that starts at the current barline.
    std::int64_t bar() const noexcept { return _bar; }
    /// Where that bar starts, in quarters.
    Fraction start() const noexcept { return _start; }
    /// The signature in force in that bar, and the bar's length.
    const TimeSignature& timeSignature() const noexcept { return _map->segments()[_segment].timeSignature(); }
    Fraction length() const noexcept { return _length; }

    /// On to the next barline. Stops the program where the position
    /// overflows, as barStart would.
    void advance() {
        _start += _length;
        ++_bar;
        if (_bar == _nextSegmentBar) enterSegment(_segment + 1);
    }

private:
    void enterSegment(std::size_t segment);

    const MeterMap* _map;
    std::size_t _segment = 0;
    std::int64_t _nextSegmentBar = 0;  // where the following segment starts; 0 when none follows
    std::int64_t _bar = 1;
    Fraction _start;
    Fraction _length;
};

}  // namespace brellin
