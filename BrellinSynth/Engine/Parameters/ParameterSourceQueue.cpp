#include "BrellinSynth/Engine/Parameters/ParameterSourceQueue.h"

#include <utility>

namespace brellin {

ParameterSourceQueue::ParameterSourceQueue() : _queue(capacity) {}

std::optional<SourcePacket> ParameterSourceQueue::drain() {
    _droppedCount = 0;
    std::optional<SourcePacket> newest = _queue.dequeue();
    if (!newest) return newest;
    for (int taken = 1; taken < capacity; ++taken) {
        std::optional<SourcePacket> next = _queue.dequeue();
        if (!next) break;
        // A box the caller has not moved out yet would be overwritten (and
        // freed here): the caller empties the buffer after every drain.
        if (newest->box) _droppedBuffer[static_cast<std::size_t>(_droppedCount++)] = std::move(newest->box);
        newest = std::move(next);
    }
    return newest;
}

}  // namespace brellin
