#include "BrellinSynth/PlugIn/MIDIHandler.h"

#include <memory>
#include <thread>

namespace brellin {

_MIDIHandlerStorage::~_MIDIHandlerStorage() { delete _atomic.exchange(nullptr); }

void _MIDIHandlerStorage::setHandler(MIDIHandler handler) {
    std::unique_ptr<_MIDIHandlerBox> fresh;
    if (handler) fresh = std::make_unique<_MIDIHandlerBox>(_MIDIHandlerBox{std::move(handler)});
    const std::lock_guard writing(_writers);
    std::unique_ptr<_MIDIHandlerBox> previous(_atomic.exchange(fresh.release()));
    // A reader counts itself in before it loads the box; flipping twice and
    // draining the slot left behind each time outlasts every reader that may
    // hold the previous box, however its load interleaved with the flips.
    for (int round = 0; round < 2; ++round) waitForReaders(_generation.fetch_add(1) & 1u);
    // `previous` dies here, on this thread.
}

MIDIHandler _MIDIHandlerStorage::handler() const {
    const std::lock_guard writing(_writers);
    const _MIDIHandlerBox* box = _atomic.load();
    return box != nullptr ? box->handler : MIDIHandler{};
}

void _MIDIHandlerStorage::waitForReaders(std::uint32_t slot) const {
    // Render calls are short and never wait on a writer: a spin with yields.
    while (_inUse[slot].load() != 0) std::this_thread::yield();
}

_MIDIHandlerStorage::ReadScope::ReadScope(const _MIDIHandlerStorage& storage) noexcept
    : _storage(storage), _slot(storage._generation.load() & 1u), _box(nullptr) {
    _storage._inUse[_slot].fetch_add(1);
    _box = _storage._atomic.load();
}

_MIDIHandlerStorage::ReadScope::~ReadScope() { _storage._inUse[_slot].fetch_sub(1); }

void dispatchMIDIEvents(const plugin::RenderEvent* head, const MIDIHandler* handler) {
    if (handler == nullptr || !*handler) return;
    for (const plugin::RenderEvent* event = head; event != nullptr; event = event->next) {
        if (event->eventType != plugin::RenderEventType::midi) continue;
        // Built in place: the decoder inlines, where from() is a call per event.
        const MIDIMessage message(MIDIMessage::fromBytes, event->data[0], event->data[1], event->data[2]);
        (*handler)(message, event->eventSampleTime);
    }
}

}  // namespace brellin
