#pragma once
// A bounded single-producer single-consumer ring: the one way objects cross
// between the main thread, the render thread and the engine's workers.
//
// Push and pop take no lock, use no read-modify-write instruction and allocate
// nothing: the slots are allocated whole at construction and reused. Each side
// writes only its own counter (a release store once the slot is filled or
// emptied) and reads the other side's with an acquire load. The counters grow
// forever (2^63 operations do not happen) and are never wrapped; the slot of
// counter value i is i & mask, which is why capacities are powers of two.
//
// Each side also keeps a private copy of the other side's counter and reloads
// it only when that copy says full (producer) or empty (consumer). A stale copy
// only makes the queue look fuller or emptier than it is, never the reverse,
// and it spares a cache-line transfer on nearly every operation.
#include "Platform/Precondition.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace brellin {

template <typename T>
class SPSCQueue {
public:
    /// `capacity` must be a power of two, at least 1.
    explicit SPSCQueue(std::int64_t capacity)
        : _slots((platform::precondition(capacity >= 1 && (capacity & (capacity - 1)) == 0,
                                         "SPSCQueue capacity must be a power of two >= 1"),
                  std::make_unique<std::optional<T>[]>(static_cast<std::size_t>(capacity)))),
          _mask(capacity - 1) {}

    SPSCQueue(const SPSCQueue&) = delete;
    SPSCQueue& operator=(const SPSCQueue&) = delete;

    std::int64_t capacity() const { return _mask + 1; }

    /// Producer only. Moves `element` in and returns true; on a full queue
    /// returns false and leaves `element` untouched, still the caller's.
    bool enqueue(T&& element) {
        const std::int64_t w = _producer.writeIdx.load(std::memory_order_relaxed);
        if (!hasRoom(w)) return false;
        _slots[static_cast<std::size_t>(w & _mask)].emplace(std::move(element));
        _producer.writeIdx.store(w + 1, std::memory_order_release);
        return true;
    }

    /// Producer only. Copies `element` in when there is room.
    bool enqueue(const T& element)
        requires std::is_copy_constructible_v<T>
    {
        const std::int64_t w = _producer.writeIdx.load(std::memory_order_relaxed);
        if (!hasRoom(w)) return false;
        _slots[static_cast<std::size_t>(w & _mask)].emplace(element);
        _producer.writeIdx.store(w + 1, std::memory_order_release);
        return true;
    }

    /// Consumer only. Moves the oldest element out; its slot is left empty, so
    /// the queue no longer keeps the element alive. None when empty.
    std::optional<T> dequeue() {
        const std::int64_t r = _consumer.readIdx.load(std::memory_order_relaxed);
        if (r >= _consumer.cachedWriteIdx) {
            _consumer.cachedWriteIdx = _producer.writeIdx.load(std::memory_order_acquire);
            if (r >= _consumer.cachedWriteIdx) return std::nullopt;
        }
        std::optional<T>& slot = _slots[static_cast<std::size_t>(r & _mask)];
        std::optional<T> element(std::move(slot));
        slot.reset();
        _consumer.readIdx.store(r + 1, std::memory_order_release);
        return element;
    }

    /// Elements ever pushed and popped; for tests and meters, never wrapped.
    std::int64_t writeIndex() const { return _producer.writeIdx.load(std::memory_order_acquire); }
    std::int64_t readIndex() const { return _consumer.readIdx.load(std::memory_order_acquire); }

private:
    static constexpr std::size_t cacheLine = 64;

    bool hasRoom(std::int64_t w) {
        if (w - _producer.cachedReadIdx < capacity()) return true;
        _producer.cachedReadIdx = _consumer.readIdx.load(std::memory_order_acquire);
        return w - _producer.cachedReadIdx < capacity();
    }

    // Read-only after construction, shared by both sides.
    const std::unique_ptr<std::optional<T>[]> _slots;
    const std::int64_t _mask;

    // Each side's own counter and its copy of the other's, one line per side;
    // the class's own alignment keeps whatever follows it off the last line.
    struct alignas(cacheLine) Producer {
        std::atomic<std::int64_t> writeIdx{0};
        std::int64_t cachedReadIdx = 0;
    } _producer;
    struct alignas(cacheLine) Consumer {
        std::atomic<std::int64_t> readIdx{0};
        std::int64_t cachedWriteIdx = 0;
    } _consumer;
};

}  // namespace brellin
