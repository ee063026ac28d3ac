#pragma once
// Hands the triggers that generators report from the render thread to control
// code. The render pushes events into the engine's trigger ring and signals a
// wake; the listener drains the ring on its own serial queue ("brellin.trigger")
// and calls the registered handlers there, one at a time. An offline render,
// which has no wake, drains the same ring synchronously between blocks.
//
// The engine refers to its listener weakly and signals only the wake it found
// when it last started: the closure installed then owns that wake, so the
// render never calls into a listener that is gone, and a listener started
// after the engine is signalled from the engine's next start on.
#include "BrellinSynth/Engine/Core/TriggerContext.h"
#include "BrellinSynth/Graph/TriggerEvent.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace platform {
class SerialQueue;
class WakeSignal;
}  // namespace platform

namespace brellin {

class SynthesisEngine;

/// Names one registered handler; numbered 1, 2, 3, ... per listener.
struct TriggerHandlerToken {
    std::uint64_t id = 0;
    friend bool operator==(const TriggerHandlerToken&, const TriggerHandlerToken&) = default;
};

class TriggerListener : public std::enable_shared_from_this<TriggerListener> {
    struct Passkey {
        explicit Passkey() = default;
    };

public:
    /// Runs on the listener's queue (or the offline render thread); must not throw.
    using Handler = std::function<void(const TriggerEvent&, TriggerContext&)>;
    /// Makes the context each queue drain hands to its handlers.
    using ContextFactory = std::function<std::unique_ptr<TriggerContext>(const std::shared_ptr<SynthesisEngine>&)>;

    /// A listener for `engine`, which from now on refers to it (replacing any
    /// earlier listener). Not started: nothing wakes it until start().
    /// Without `makeContext`, each queue drain hands out a message context for the engine.
    static std::shared_ptr<TriggerListener> make(std::shared_ptr<SynthesisEngine> engine,
                                                 ContextFactory makeContext = {});

    TriggerListener(Passkey, std::shared_ptr<SynthesisEngine> engine, ContextFactory makeContext);
    /// Stops the wake. A render still signalling the engine's copy of it reaches nobody.
    ~TriggerListener();
    TriggerListener(const TriggerListener&) = delete;
    TriggerListener& operator=(const TriggerListener&) = delete;

    const std::shared_ptr<SynthesisEngine>& engine() const { return _engine; }
    /// "brellin.trigger", on the engine's clock: where queue drains and their handlers run.
    platform::SerialQueue& handlerQueue() { return *_handlerQueue; }

    /// Creates the wake and the thread that waits on it; each wake queues one
    /// drain (signals coalesce). Does nothing when already started.
    void start();
    /// Ends the wake; start() may make a new one. A drain already queued still runs.
    void stop();
    /// As stop(), and the engine forgets this listener if it is still its listener.
    void detach();
    bool isStarted() const;
    /// The wake the engine signals from its next start; null while not started.
    std::shared_ptr<platform::WakeSignal> wakeSource() const;

    /// Any thread. `id` none matches every trigger. Takes effect at the next drain.
    TriggerHandlerToken addHandler(std::optional<std::int32_t> id, Handler handler);
    /// Any thread. An unknown token changes nothing.
    void removeHandler(TriggerHandlerToken token);

    /// Takes every event in the engine's ring, in push order, and calls the
    /// handlers registered when the drain began, in registration order, each
    /// whose id is none or the event's. Then, when the render has dropped
    /// events since the last drain, posts one warning naming how many to the
    /// message centre and clears the engine's count. The ring has one
    /// consumer: call this only while the listener is not started (the
    /// offline render does).
    void drain(TriggerContext& context);

private:
    struct Entry {
        TriggerHandlerToken token;
        std::optional<std::int32_t> id;
        std::shared_ptr<const Handler> handler;
    };
    struct Source;

    void drainOnQueue();
    static void waitForWakes(Source& source, platform::SerialQueue& queue, std::weak_ptr<TriggerListener> listener);

    const std::shared_ptr<SynthesisEngine> _engine;
    const ContextFactory _makeContext;
    std::atomic<std::uint64_t> _nextTokenID{0};

    mutable std::mutex _handlersLock;  // held only to change or copy the list
    std::vector<Entry> _handlers;

    mutable std::mutex _sourceLock;
    std::unique_ptr<Source> _source;

    // Last: goes first, after the wake's thread has been joined.
    std::unique_ptr<platform::SerialQueue> _handlerQueue;
};

}  // namespace brellin
