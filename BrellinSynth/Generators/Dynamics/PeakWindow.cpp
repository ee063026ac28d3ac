/*
 * Sizes the delay ring and the peak queue once from the look-ahead, and rebuilds the queue
 * whenever processAbove() is called with a different floor. The rebuild works because the ring
 * still holds the raw samples the queue was fed from, and write positions map onto ring indices by
 * remainder.
 */
#include "BrellinSynth/Generators/Dynamics/PeakWindow.h"

#include "BrellinSynth/Generators/Dynamics/DynamicsSupport.h"

#include <cstddef>

namespace brellin::dynamics {

namespace {
std::int64_t checkedLookAheadSamples(const char* generator, double lookAhead, double sampleRate) {
    // Negated so that a NaN, which fails every comparison, is refused too.
    if (!(lookAhead >= 0.0)) refuse(generator, "the look-ahead must be 0 or more seconds", lookAhead);
    const double product = lookAhead * sampleRate;
    // The largest double below 2^63 is 2^63 - 1024, so L + 513 cannot overflow.
    if (!(product >= 0.0 && product < 0x1p63))
        refuse(generator, "the look-ahead in samples must be finite, 0 or more and below 2^63", product);
    return static_cast<std::int64_t>(product);
}
}  // namespace

PeakWindow::PeakWindow(const char* generator, double lookAhead, double sampleRate)
    : _lookAheadSamples(checkedLookAheadSamples(generator, lookAhead, sampleRate)),
      _ringSize(_lookAheadSamples + 513),
      _delayRing(static_cast<std::size_t>(_ringSize), 0.0),
      _readIdx(_lookAheadSamples > 0 ? _ringSize - _lookAheadSamples : 0),
      _dequeCapacity(_lookAheadSamples + 2),
      _deque(static_cast<std::size_t>(_dequeCapacity), DequeEntry{0.0, 0}) {}

// Starts from an empty queue and replays the window oldest first, so push() leaves strictly
// decreasing peaks with their original expiry positions.
void PeakWindow::refilter(double floor) {
    Queue queue{_deque.data(), _dequeCapacity, _lookAheadSamples, 0, 0, 0};
    // The samples still in the window of the next one: the last L taken in.
    const std::int64_t first = _writePos > _lookAheadSamples ? _writePos - _lookAheadSamples : 0;
    for (std::int64_t position = first; position < _writePos; ++position) {
        const double magnitude = std::fabs(_delayRing[static_cast<std::size_t>(position % _ringSize)]);
        // The negated test lets a NaN through, as processAbove() does.
        if (!(magnitude <= floor)) queue.push(magnitude, position);
    }
    _dequeHeadIdx = queue.head;
    _dequeTailIdx = queue.tail;
    _dequeCount = queue.entries;
    _floor = floor;
}

}  // namespace brellin::dynamics
