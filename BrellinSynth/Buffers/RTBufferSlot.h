#pragma once
// How a running generator takes up a new sample buffer: the main thread posts
// buffers into a small ring, and the generator picks the newest up at the
// start of its next block. The buffer it drops goes to the engine's
// bufferSwapKillQueue, so its last release happens on the free worker.
//
// A post copies the pointer on the main thread (the one reference count change
// of a hand-over) and moves it into a ring cell allocated with the slot. The
// render side only moves pointers: out of the ring, and the retired current
// buffer into the kill queue. It never changes a reference count, allocates,
// frees or locks.
#include "BrellinSynth/Buffers/BrellinBuffer.h"
#include "BrellinSynth/Graph/SynthGraph.h"
#include "BrellinSynth/Queues/SPSCQueue.h"

#include <array>
#include <cstdint>
#include <memory>

namespace brellin {


class RTBufferSlot final {
public:
    /// Posts that may wait between two blocks.
    static constexpr int pendingCapacity = 8;
    /// Retired buffers the slot holds itself while the kill queue refuses them.
    static constexpr int heldCapacity = 2 * (pendingCapacity + 1);

    /// Takes `initial` (none: no buffer) as the current buffer.
    explicit RTBufferSlot(std::shared_ptr<BrellinBuffer> initial = nullptr);
    /// Off the render thread only (with the generator, on the free worker or
    /// the main thread): releases the posts still pending, then the current
    /// buffer.
    ~RTBufferSlot();
    RTBufferSlot(const RTBufferSlot&) = delete;
    RTBufferSlot& operator=(const RTBufferSlot&) = delete;

    /// Main thread, the slot's one producer. Posts `buffer` (none posts the
    /// absence of a buffer). False when `pendingCapacity` posts already wait:
    /// the post is dropped, `buffer` keeps exactly the references it had, and
    /// the engine's buffer-slot warning is raised.
    bool swap(const std::shared_ptr<BrellinBuffer>& buffer, GraphEngine& engine);

    /// Render side, at the start of the generator's block, before any sample
    /// is read. Takes up every pending post; the newest becomes current and
    /// each buffer it supersedes is retired to the kill queue. With nothing
    /// pending this is one comparison of the ring's counters.
    void acquire(GraphEngine& engine) noexcept {
        if (hasWork()) takeUp(SynthGraph(&engine, 0, 0));
    }
    /// The same from a generator's render: inside a parallel branch the
    /// retired buffers are staged for the render thread (the kill queues take
    /// one producer), and handed on with the branch's other releases.
    void acquire(const SynthGraph& graph) noexcept {
        if (hasWork()) takeUp(graph);
    }

    /// The buffer taken up by the last acquire, valid for the rest of the
    /// block; null without one.
    BrellinBuffer* currentBuffer() const noexcept { return _current.get(); }

    /// Posts waiting for the next acquire; for tests and meters.
    std::int64_t pendingCount() const { return _pending.writeIndex() - _pending.readIndex(); }
    /// Retired buffers held back because the kill queue was full.
    int heldCount() const noexcept { return _heldCount; }

private:
    // Inline, so the common block costs the caller two loads and a compare.
    bool hasWork() const noexcept { return _heldCount != 0 || _pending.writeIndex() != _pending.readIndex(); }
    void takeUp(const SynthGraph& graph) noexcept;
    void retire(std::shared_ptr<BrellinBuffer>&& buffer, const SynthGraph& graph) noexcept;
    void retryHeld(const SynthGraph& graph) noexcept;

    std::shared_ptr<BrellinBuffer> _current;
    SPSCQueue<std::shared_ptr<BrellinBuffer>> _pending;
    // Render side only. Cells exist from construction; filling and emptying
    // them moves references, so holding neither allocates nor frees.
    std::array<std::shared_ptr<void>, heldCapacity> _held;
    int _heldCount = 0;
};

}  // namespace brellin
