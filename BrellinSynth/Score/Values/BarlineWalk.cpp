#include "BrellinSynth/Score/Values/BarlineWalk.h"

namespace brellin {

BarlineWalk::BarlineWalk(const MeterMap& map) : _map(&map), _start(map.anacrusis()) { enterSegment(); }

void BarlineWalk::advance() {
    _start += _length;
    ++_bar;
    const auto& segments = _map->segments();
    if (_segment + 1 < segments.size() && segments[_segment + 1].startBar() == _bar) {
        ++_segment;
        enterSegment();
    }
}

void BarlineWalk::enterSegment() { _length = timeSignature().measureLength(); }

}  // namespace brellin
