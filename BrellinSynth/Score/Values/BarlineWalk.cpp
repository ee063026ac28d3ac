/*
 * Caches one meter segment's bar length and end, so that advance looks at the map only when a
 * segment changes.
 */
#include "BrellinSynth/Score/Values/BarlineWalk.h"

namespace brellin {

BarlineWalk::BarlineWalk(const MeterMap& map) : _map(&map), _start(map.anacrusis()) { enterSegment(0); }

void BarlineWalk::enterSegment(std::size_t segment) {
    const auto& segments = _map->segments();
    _segment = segment;
    // Bars count up from 1, so 0 never matches in advance.
    _nextSegmentBar = segment + 1 < segments.size() ? segments[segment + 1].startBar() : 0;
    _length = segments[segment].timeSignature().measureLength();
}

}  // namespace brellin
