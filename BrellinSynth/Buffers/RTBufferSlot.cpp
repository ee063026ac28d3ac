#include "BrellinSynth/Buffers/RTBufferSlot.h"

#include <new>
#include <optional>
#include <utility>

namespace brellin {

RTBufferSlot::RTBufferSlot(std::shared_ptr<BrellinBuffer> initial)
    : _current(std::move(initial)), _pending(pendingCapacity) {}

RTBufferSlot::~RTBufferSlot() {
    while (std::optional<std::shared_ptr<BrellinBuffer>> post = _pending.dequeue()) post->reset();
    _current.reset();
    for (auto& held : _held) held.reset();
}

bool RTBufferSlot::swap(const std::shared_ptr<BrellinBuffer>& buffer, GraphEngine& engine) {
    // The copy is made only when a cell is free, so a refusal leaves the
    // caller's count untouched.
    if (_pending.enqueue(buffer)) return true;
    engine.noteBufferSlotOverflow();
    return false;
}

void RTBufferSlot::takeUp(const SynthGraph& graph) noexcept {
    if (_heldCount != 0) retryHeld(graph);
    // At most one ring's worth: a main thread posting meanwhile cannot keep
    // the render here, and what it posts now waits for the next block.
    for (int taken = 0; taken < pendingCapacity; ++taken) {
        std::optional<std::shared_ptr<BrellinBuffer>> post = _pending.dequeue();
        if (!post) return;
        retire(std::move(_current), graph);
        _current = std::move(*post);
    }
}

void RTBufferSlot::retire(std::shared_ptr<BrellinBuffer>&& buffer, const SynthGraph& graph) noexcept {
    if (buffer == nullptr) return;
    // A converting move: the reference changes type, not count.
    std::shared_ptr<void> reference(std::move(buffer));
    // Buffers held back earlier go first, so the queue sees them in order.
    if (_heldCount == 0 && graph.handOff(reference, ReleaseQueue::bufferSwaps)) return;
    graph.engine->noteBufferSlotOverflow();
    if (_heldCount < heldCapacity) {
        _held[static_cast<std::size_t>(_heldCount++)] = std::move(reference);
        return;
    }
    // The queue has refused for blocks on end and the slot is full too: keep
    // the buffer alive for good rather than release it here. Placement into
    // storage that is never destroyed.
    alignas(std::shared_ptr<void>) unsigned char keep[sizeof(std::shared_ptr<void>)];
    new (keep) std::shared_ptr<void>(std::move(reference));
}

void RTBufferSlot::retryHeld(const SynthGraph& graph) noexcept {
    int handed = 0;
    while (handed < _heldCount && graph.handOff(_held[static_cast<std::size_t>(handed)], ReleaseQueue::bufferSwaps))
        ++handed;
    if (handed == 0) return;
    // The vacated front cells are empty, so these moves release nothing.
    for (int i = handed; i < _heldCount; ++i)
        _held[static_cast<std::size_t>(i - handed)] = std::move(_held[static_cast<std::size_t>(i)]);
    _heldCount -= handed;
}

}  // namespace brellin
