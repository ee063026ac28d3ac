#pragma once
// The ring of object references the render thread lets go of. Every reference
// in it keeps its object alive until the consumer drains the queue, so the
// last release (and the destructor it runs) happens on the draining worker,
// never on the render thread.
//
// A failed push leaves the reference with the caller: the pushing thread never
// drops a reference here, so an object that finds the queue full stays alive
// rather than being freed where it must not be.
#include "BrellinSynth/Queues/SPSCQueue.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace brellin {

class RetainQueue {
public:
    /// `capacity` must be a power of two, at least 1.
    explicit RetainQueue(std::int64_t capacity) : _queue(capacity) {}

    std::int64_t capacity() const { return _queue.capacity(); }

    /// Producer only. Takes a new reference to `object` (a copy) and pushes it.
    bool enqueue(const std::shared_ptr<void>& object) { return _queue.enqueue(object); }
    /// Producer only. Moves the caller's reference in; on a full queue `object`
    /// keeps it.
    bool enqueueRetained(std::shared_ptr<void>&& object) { return _queue.enqueue(std::move(object)); }

    /// Consumer only. Pops until the queue is empty and releases every popped
    /// reference on the calling thread. Returns how many were released.
    std::size_t drain();

    /// Consumer only. The oldest reference, handed over without releasing it.
    std::optional<std::shared_ptr<void>> dequeue() { return _queue.dequeue(); }

    std::int64_t writeIndex() const { return _queue.writeIndex(); }
    std::int64_t readIndex() const { return _queue.readIndex(); }

private:
    SPSCQueue<std::shared_ptr<void>> _queue;
};

}  // namespace brellin
