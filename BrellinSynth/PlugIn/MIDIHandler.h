#pragma once
// Host MIDI for a plug-in unit: the one replaceable handler every MIDI event
// of a render call goes to, and the walk over the host's event list.
//
// The render side borrows the current handler for a call through a
// ReadScope; a control thread installs or removes handlers. The old handler
// is destroyed on the installing thread once no render call that could have
// seen it is still running: the render thread never frees and never locks.
#include "BrellinSynth/Midi/MIDIMessage.h"
#include "BrellinSynth/PlugIn/RenderEvent.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

namespace brellin {

using MIDIHandler = std::function<void(const MIDIMessage&, std::int64_t sampleTime)>;

struct _MIDIHandlerBox {
    MIDIHandler handler;
};

class _MIDIHandlerStorage {
public:
    _MIDIHandlerStorage() = default;
    ~_MIDIHandlerStorage();
    _MIDIHandlerStorage(const _MIDIHandlerStorage&) = delete;
    _MIDIHandlerStorage& operator=(const _MIDIHandlerStorage&) = delete;

    /// Installs `handler` (an empty one removes it). Control threads; returns
    /// once the previous handler is destroyed. Waits, briefly, for render calls
    /// that started before the exchange.
    void setHandler(MIDIHandler handler);
    /// A copy of the current handler, empty when none. Control threads.
    MIDIHandler handler() const;

    /// The current handler for one render call, kept alive until the scope ends.
    class ReadScope {
    public:
        explicit ReadScope(const _MIDIHandlerStorage& storage) noexcept;
        ~ReadScope();
        ReadScope(const ReadScope&) = delete;
        ReadScope& operator=(const ReadScope&) = delete;
        /// Null when no handler is installed.
        const MIDIHandler* handler() const noexcept { return _box != nullptr ? &_box->handler : nullptr; }

    private:
        const _MIDIHandlerStorage& _storage;
        std::uint32_t _slot;
        const _MIDIHandlerBox* _box;
    };

private:
    void waitForReaders(std::uint32_t slot) const;

    std::atomic<_MIDIHandlerBox*> _atomic{nullptr};
    // Render calls in flight, counted in the slot of the generation they began
    // in; a writer flips the generation and waits for the old slot to empty,
    // twice, so that every call begun before its exchange has ended.
    mutable std::atomic<std::uint32_t> _generation{0};
    mutable std::atomic<std::int64_t> _inUse[2] = {0, 0};
    mutable std::mutex _writers;
};

/// Hands every MIDI event of the list to `handler`, in list order, with the
/// event's sample time unchanged; events of other types are skipped. No
/// handler: the list is not looked at. Never allocates.
void dispatchMIDIEvents(const plugin::RenderEvent* head, const MIDIHandler* handler);

}  // namespace brellin
