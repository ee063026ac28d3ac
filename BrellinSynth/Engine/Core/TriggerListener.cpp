/*
 * Turns wake signals into handler calls across two threads. A waiter thread blocks on the wake and
 * puts one drain on the serial queue per wake; the drain copies the handler list, empties the ring
 * and calls the handlers that match. Both the waiter and the queued blocks refer to the listener
 * weakly. The handler list and the wake source have separate locks, and neither is held while a
 * handler runs or the waiter is joined.
 */
#include "BrellinSynth/Engine/Core/TriggerListener.h"

#include "BrellinSynth/Engine/Core/BrellinMessageContext.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Messaging/BrellinMessageCenter.h"
#include "Platform/Precondition.h"
#include "Platform/SerialQueue.h"
#include "Platform/WakeSignal.h"

#include <algorithm>
#include <string>
#include <thread>
#include <utility>

namespace brellin {

// The wake and the thread that turns wakes into queued drains. The thread
// never owns the listener, so the listener never dies on it (and never has to
// join the thread it is running on).
struct TriggerListener::Source {
    std::shared_ptr<platform::WakeSignal> wake = std::make_shared<platform::WakeSignal>();
    std::atomic<bool> cancelled{false};
    std::thread waiter;
};

std::shared_ptr<TriggerListener> TriggerListener::make(std::shared_ptr<SynthesisEngine> engine,
                                                       ContextFactory makeContext) {
    platform::precondition(engine != nullptr, "TriggerListener needs an engine");
    auto listener = std::make_shared<TriggerListener>(Passkey{}, std::move(engine), std::move(makeContext));
    // Has to follow construction: the engine is given the shared pointer, which does not exist
    // inside the constructor.
    listener->_engine->setTriggerListener(listener);
    return listener;
}

TriggerListener::TriggerListener(Passkey, std::shared_ptr<SynthesisEngine> engine, ContextFactory makeContext)
    : _engine(std::move(engine)),
      _makeContext(makeContext ? std::move(makeContext)
                               : ContextFactory([](const std::shared_ptr<SynthesisEngine>& e) {
                                     return std::make_unique<BrellinMessageContext>(e);
                                 })),
      _handlerQueue(std::make_unique<platform::SerialQueue>("brellin.trigger", _engine->clock())) {}

TriggerListener::~TriggerListener() {
    stop();
}

void TriggerListener::start() {
    std::lock_guard lock(_sourceLock);
    if (_source) return;
    auto source = std::make_unique<Source>();
    // The waiter borrows both objects. The source sits on the heap, so moving its unique_ptr
    // leaves the reference valid, and stop() joins the thread before destroying it.
    source->waiter = std::thread(&TriggerListener::waitForWakes, std::ref(*source), std::ref(*_handlerQueue),
                                 weak_from_this());
    _source = std::move(source);
}

void TriggerListener::waitForWakes(Source& source, platform::SerialQueue& queue,
                                   std::weak_ptr<TriggerListener> listener) {
    for (;;) {
        source.wake->wait();
        if (source.cancelled.load()) return;
        queue.async([listener] {
            // Locked when the block runs, not when it is queued: a drain that outlives the
            // listener does nothing.
            if (auto self = listener.lock()) self->drainOnQueue();
        });
    }
}

void TriggerListener::stop() {
    std::unique_ptr<Source> source;
    {
        std::lock_guard lock(_sourceLock);
        // Taking the source out under the lock means that of two concurrent stops only one joins;
        // the other finds null. The join then happens unlocked, so isStarted() and wakeSource()
        // need not wait for it.
        source = std::move(_source);
    }
    if (!source) return;
    // Set before the signal. The other way round, the waiter could wake, read false, queue a drain
    // and wait again, and join() would not return.
    source->cancelled.store(true);
    source->wake->signal();
    source->waiter.join();
}

void TriggerListener::detach() {
    stop();
    _engine->clearTriggerListener(this);
}

bool TriggerListener::isStarted() const {
    std::lock_guard lock(_sourceLock);
    return _source != nullptr;
}

std::shared_ptr<platform::WakeSignal> TriggerListener::wakeSource() const {
    std::lock_guard lock(_sourceLock);
    return _source ? _source->wake : nullptr;
}

TriggerHandlerToken TriggerListener::addHandler(std::optional<std::int32_t> id, Handler handler) {
    platform::precondition(static_cast<bool>(handler), "TriggerListener.addHandler needs a handler");
    // fetch_add returns the old value, so the first token is 0 + 1 = 1, and a default token (0)
    // does not match it.
    const TriggerHandlerToken token{_nextTokenID.fetch_add(1) + 1};
    // Shared, so that a drain's copy of the list copies pointers, and a handler removed during
    // that drain stays alive until it ends.
    auto shared = std::make_shared<const Handler>(std::move(handler));
    std::lock_guard lock(_handlersLock);
    _handlers.push_back(Entry{token, id, std::move(shared)});
    return token;
}

void TriggerListener::removeHandler(TriggerHandlerToken token) {
    std::lock_guard lock(_handlersLock);
    std::erase_if(_handlers, [&](const Entry& entry) { return entry.token == token; });
}

void TriggerListener::drain(TriggerContext& context) {
    std::vector<Entry> handlers;
    {
        std::lock_guard lock(_handlersLock);
        // Working on a copy lets a handler add or remove handlers without deadlocking on this
        // lock.
        handlers = _handlers;
    }
    SPSCQueue<TriggerEvent>& ring = _engine->triggerQueue();
    while (std::optional<TriggerEvent> event = ring.dequeue()) {
        for (const Entry& entry : handlers)
            if (!entry.id || *entry.id == event->id) (*entry.handler)(*event, context);
    }
    // The render only counts what it had to drop; saying so is the control
    // side's work, once per drain that finds drops.
    if (const std::uint64_t dropped = _engine->resetDroppedTriggerCount(); dropped > 0)
        BrellinMessageCenter::shared().warning(
            std::to_string(dropped) + " trigger events were dropped: the trigger queue was full", "TriggerListener.drain");
}

void TriggerListener::drainOnQueue() {
    std::unique_ptr<TriggerContext> context = _makeContext(_engine);
    drain(*context);
}

}  // namespace brellin
