#pragma once
// References a parallel branch lets go of, held until the render thread hands
// them to the engine's kill queue after the join. The kill queue has one
// producer, the render thread; branches running side by side on the pool must
// not push to it, so each stages into a list of its own.
//
// Sized once on the control side. Staging moves a reference into a slot that
// already exists, so it neither allocates nor frees; a full list refuses and
// leaves the reference with the caller, never dropping it where it could be
// the last one.
#include "BrellinSynth/Queues/RetainQueue.h"

#include <cstddef>
#include <memory>
#include <utility>

namespace brellin {

class ReleaseStaging {
public:
    explicit ReleaseStaging(std::size_t capacity)
        : _slots(std::make_unique<std::shared_ptr<void>[]>(capacity)), _capacity(capacity) {}

    /// Branch side. Moves `reference` in; false when full, and `reference` keeps it.
    bool stage(std::shared_ptr<void>&& reference) noexcept {
        if (_count == _capacity) return false;
        _slots[_count++] = std::move(reference);
        return true;
    }

    /// Render thread, after the join. Moves the staged references, oldest
    /// first, into `queue` until it refuses; the rest stay staged, in order,
    /// for a later call. True when everything went.
    bool handTo(RetainQueue& queue) noexcept {
        std::size_t handed = 0;
        while (handed < _count && queue.enqueueRetained(std::move(_slots[handed]))) ++handed;
        if (handed == 0) return _count == 0;
        // The vacated front slots are empty, so these moves release nothing.
        for (std::size_t i = handed; i < _count; ++i) _slots[i - handed] = std::move(_slots[i]);
        _count -= handed;
        return _count == 0;
    }

    std::size_t size() const noexcept { return _count; }
    std::size_t capacity() const noexcept { return _capacity; }
    bool isEmpty() const noexcept { return _count == 0; }
    bool isFull() const noexcept { return _count == _capacity; }

private:
    std::unique_ptr<std::shared_ptr<void>[]> _slots;
    std::size_t _capacity;
    std::size_t _count = 0;
};

}  // namespace brellin
