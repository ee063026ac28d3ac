#pragma once
// Trigger events a parallel branch sends, held until the render thread pushes
// them onto the engine's trigger ring after the join. The ring has one
// producer, the render thread; branches running side by side on the pool must
// not push to it, so each stages into a list of its own.
//
// Sized once on the control side. A full list drops the event and counts it,
// as a full ring does; the count joins the engine's when the list is handed on.
#include "BrellinSynth/Graph/GraphEngine.h"
#include "BrellinSynth/Graph/TriggerEvent.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace brellin {

class TriggerStaging {
public:
    explicit TriggerStaging(std::size_t capacity)
        : _events(std::make_unique<TriggerEvent[]>(capacity)), _capacity(capacity) {}

    /// Branch side. Keeps `event`, or drops and counts it when the list is full.
    void stage(const TriggerEvent& event) noexcept {
        if (_count == _capacity) [[unlikely]] {
            ++_dropped;
            return;
        }
        _events[_count++] = event;
    }

    /// Render thread, after the join. Queues the staged events on `engine`'s
    /// ring, oldest first (what the ring refuses is dropped and counted),
    /// adds the list's own drops to the engine's count and empties the list.
    /// Wakes nobody: the caller signals once for every list it handed on.
    /// Returns how many events the ring took.
    std::size_t handTo(GraphEngine& engine) noexcept {
        std::size_t queued = 0;
        for (std::size_t i = 0; i < _count; ++i)
            if (engine.enqueueTrigger(_events[i])) ++queued;
        if (_dropped != 0) engine.countDroppedTriggers(_dropped);
        _count = 0;
        _dropped = 0;
        return queued;
    }

    std::size_t size() const noexcept { return _count; }
    std::size_t capacity() const noexcept { return _capacity; }
    /// Events dropped since the list was last handed on.
    std::uint64_t droppedCount() const noexcept { return _dropped; }

private:
    std::unique_ptr<TriggerEvent[]> _events;
    std::size_t _capacity;
    std::size_t _count = 0;
    std::uint64_t _dropped = 0;
};

}  // namespace brellin
