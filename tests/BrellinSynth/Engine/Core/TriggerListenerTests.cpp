/*
 * Follows trigger events from the engine's ring to the registered handlers by both routes: a
 * synchronous drain on the test's own thread, and a started listener that the render wakes and
 * whose handlers run on its serial queue. TriggerSender produces events during a render,
 * NumberedContext marks which drain delivered them, and CallLog records under a lock what the
 * handlers saw. For the render to wake a listener, the listener has to be started before the
 * engine is.
 */
#include "BrellinSynth/Engine/Core/TriggerListener.h"

#include "BrellinSynth/Engine/Core/BrellinMessageContext.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "Platform/SerialQueue.h"
#include "Platform/WakeSignal.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/EngineTestRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

/// Stands in for a trigger-sending generator: in the blocks it is armed for,
/// it pushes its events into the engine's ring, stamped with the block's
/// time, then signals.
class TriggerSender : public Synthesizer {
public:
    explicit TriggerSender(std::vector<TriggerEvent> events, bool everyBlock = false)
        : _events(std::move(events)), _everyBlock(everyBlock) {}

    /// Main thread, between blocks: send once more in the next block.
    void arm() { _armed.store(true); }
    int signals() const { return _signals.load(); }

    void evaluate(const SynthGraph& graph, int count) override {
        (void)count;
        // The exchange uses up the arming, so one arm() gives one sending block. With _everyBlock
        // set the flag is not even read.
        if (!_everyBlock && !_armed.exchange(false)) return;
        SynthesisEngine& engine = SynthesisEngine::rendering(graph);
        for (TriggerEvent event : _events) {
            // The stored event is copied by the loop and only the copy is stamped, so the same
            // list can be sent again later. In the second 512-sample block, at offset 0, the stamp
            // is 512.
            event.sampleTime = engine.currentTime() + graph.busOffset;
            engine.triggerQueue().enqueue(event);
        }
        // Signalled once after the whole batch is in the ring, so a single wake is enough for the
        // drain to find all of it.
        engine.signalTrigger();
        _signals.fetch_add(1);
    }

private:
    const std::vector<TriggerEvent> _events;
    const bool _everyBlock;
    // Starts armed: the first block that renders the sender sends without a call to arm().
    std::atomic<bool> _armed{true};
    std::atomic<int> _signals{0};
};

/// One per queue drain, numbered, so tests can tell which drain delivered what.
class NumberedContext final : public TriggerContext {
public:
    NumberedContext(std::shared_ptr<SynthesisEngine> engine, int drain) : _engine(std::move(engine)), drain(drain) {}
    const std::shared_ptr<SynthesisEngine>& engine() const override { return _engine; }

private:
    std::shared_ptr<SynthesisEngine> _engine;

public:
    const int drain;
};

/// What the handlers saw, from whichever thread ran them.
class CallLog {
public:
    struct Call {
        std::string handler;
        std::int32_t id;
        double value;
        std::int64_t sampleTime;
        int drain;  // 0 for a context that is not numbered
        bool onTriggerQueue;
        friend bool operator==(const Call&, const Call&) = default;
    };

    // Builds a handler that appends one Call per event. The drain number is found by a
    // dynamic_cast and stays 0 for other contexts. Without a listener argument, onTriggerQueue is
    // always false, so a synchronous test can leave it out.
    TriggerListener::Handler recorder(std::string name, TriggerListener* listener = nullptr) {
        return [this, name, listener](const TriggerEvent& event, TriggerContext& context) {
            const auto* numbered = dynamic_cast<const NumberedContext*>(&context);
            std::lock_guard lock(_mutex);
            _calls.push_back({name, event.id, event.value, event.sampleTime, numbered ? numbered->drain : 0,
                              listener != nullptr && listener->handlerQueue().isCurrent()});
            _changed.notify_all();
        };
    }

    // Returns a copy made under the lock, so a test can compare it while handlers may still be
    // adding calls.
    std::vector<Call> calls() const {
        std::lock_guard lock(_mutex);
        return _calls;
    }

    /// Waits (on a condition, with a generous bound against a hang) until
    /// `count` calls have been made.
    bool waitFor(std::size_t count) {
        std::unique_lock lock(_mutex);
        // The predicate is tested before the first sleep, so calls made earlier count as well. The
        // result is false if the time runs out, which callers assert on.
        return _changed.wait_for(lock, std::chrono::seconds(20), [&] { return _calls.size() >= count; });
    }

private:
    mutable std::mutex _mutex;
    std::condition_variable _changed;
    std::vector<Call> _calls;
};

/// A listener whose queue drains hand out numbered contexts.
std::shared_ptr<TriggerListener> numberedListener(const std::shared_ptr<SynthesisEngine>& engine,
                                                  std::shared_ptr<std::atomic<int>> drains) {
    // The factory shares ownership of the counter with the test that reads it. fetch_add returns
    // the old value, so the added 1 makes the first drain number 1 and keeps 0 for contexts
    // without a number.
    return TriggerListener::make(engine, [drains](const std::shared_ptr<SynthesisEngine>& e) {
        return std::make_unique<NumberedContext>(e, drains->fetch_add(1) + 1);
    });
}

// Fills the ring from the test thread with a sample time of 0. The assertion needs a void function
// and returns only from this helper, so the calling test goes on after a failure.
void push(SynthesisEngine& engine, std::int32_t id, double value = 0.0) {
    ASSERT_TRUE(engine.triggerQueue().enqueue(TriggerEvent{id, value, 0}));
}

// MARK: handlers and tokens (synchronous drains: no wake, no render)

TEST(TriggerListenerTest, TokensCountFromOnePerListener) {
    EngineRig rig;
    auto first = TriggerListener::make(rig.engine);
    auto second = TriggerListener::make(rig.engine);
    auto none = [](const TriggerEvent&, TriggerContext&) {};
    EXPECT_EQ(first->addHandler(std::nullopt, none), TriggerHandlerToken{1});
    EXPECT_EQ(first->addHandler(5, none), TriggerHandlerToken{2});
    EXPECT_EQ(second->addHandler(5, none), TriggerHandlerToken{1});
    first->removeHandler(TriggerHandlerToken{2});
    EXPECT_EQ(first->addHandler(std::nullopt, none), TriggerHandlerToken{3}) << "tokens are never reused";
}

TEST(TriggerListenerTest, HandlersGetTheirIdOrEverythingInRegistrationOrder) {
    EngineRig rig;
    auto listener = TriggerListener::make(rig.engine);
    CallLog log;
    listener->addHandler(5, log.recorder("five"));
    listener->addHandler(std::nullopt, log.recorder("all"));
    listener->addHandler(7, log.recorder("seven"));
    listener->addHandler(5, log.recorder("five again"));
    // Values are half the id, so each call can be matched to its event: 5 gives 2.5 and -5 gives
    // -2.5. Ids 3 and -5 have no handler of their own and reach only the one registered for
    // everything.
    for (std::int32_t id : {5, 7, 3, -5}) push(*rig.engine, id, id * 0.5);

    // The number 9 is arbitrary but must come back in every recorded call, which shows that the
    // drain passes on the very context it was given.
    NumberedContext context(rig.engine, 9);
    listener->drain(context);

    using Call = CallLog::Call;
    EXPECT_EQ(log.calls(), (std::vector<Call>{
                               {"five", 5, 2.5, 0, 9, false},
                               {"all", 5, 2.5, 0, 9, false},
                               {"five again", 5, 2.5, 0, 9, false},
                               {"all", 7, 3.5, 0, 9, false},
                               {"seven", 7, 3.5, 0, 9, false},
                               {"all", 3, 1.5, 0, 9, false},
                               {"all", -5, -2.5, 0, 9, false},
                           }));
    EXPECT_EQ(rig.engine->triggerQueue().readIndex(), 4) << "the drain empties the ring";
}

TEST(TriggerListenerTest, ChangesMadeDuringADrainTakeEffectAtTheNextDrain) {
    EngineRig rig;
    auto listener = TriggerListener::make(rig.engine);
    CallLog log;
    // Optional because the first handler needs a token that is issued only after that handler has
    // been registered. It is filled before the drain runs.
    std::optional<TriggerHandlerToken> doomed;
    bool changed = false;
    listener->addHandler(1, [&](const TriggerEvent&, TriggerContext&) {
        if (changed) return;
        changed = true;
        listener->addHandler(std::nullopt, log.recorder("late"));
        listener->removeHandler(*doomed);
    });
    doomed = listener->addHandler(std::nullopt, log.recorder("doomed"));
    push(*rig.engine, 1);
    push(*rig.engine, 2);

    NumberedContext context(rig.engine, 0);
    listener->drain(context);
    using Call = CallLog::Call;
    // The changes are made while event 1 is being handled, yet "doomed" still gets events 1 and 2
    // and "late" gets neither: the whole drain uses the handlers registered when it began.
    EXPECT_EQ(log.calls(), (std::vector<Call>{{"doomed", 1, 0.0, 0, 0, false}, {"doomed", 2, 0.0, 0, 0, false}}));

    push(*rig.engine, 3);
    listener->drain(context);
    EXPECT_EQ(log.calls().size(), 3u);
    EXPECT_EQ(log.calls().back(), (Call{"late", 3, 0.0, 0, 0, false}));
}

TEST(TriggerListenerTest, RemovingAnUnknownTokenChangesNothing) {
    EngineRig rig;
    auto listener = TriggerListener::make(rig.engine);
    CallLog log;
    listener->addHandler(std::nullopt, log.recorder("a"));
    const TriggerHandlerToken b = listener->addHandler(std::nullopt, log.recorder("b"));
    listener->addHandler(std::nullopt, log.recorder("c"));
    listener->removeHandler(b);
    // A removal that went by position would now take "c", which has moved into the place of "b".
    // Looking the token up leaves the list alone.
    listener->removeHandler(b);                        // no longer registered
    listener->removeHandler(TriggerHandlerToken{99});  // never handed out
    listener->removeHandler(TriggerHandlerToken{0});
    push(*rig.engine, 4);

    NumberedContext context(rig.engine, 0);
    listener->drain(context);
    ASSERT_EQ(log.calls().size(), 2u);
    EXPECT_EQ(log.calls()[0].handler, "a");
    EXPECT_EQ(log.calls()[1].handler, "c");
}

// MARK: the wake and the engine's reference

TEST(TriggerListenerTest, StartingTwiceKeepsOneWakeAndARestartMakesANewOne) {
    EngineRig rig;
    auto listener = TriggerListener::make(rig.engine);
    EXPECT_FALSE(listener->isStarted());
    EXPECT_EQ(listener->wakeSource(), nullptr);
    listener->start();
    const auto wake = listener->wakeSource();
    ASSERT_NE(wake, nullptr);
    listener->start();
    EXPECT_EQ(listener->wakeSource(), wake);
    listener->stop();
    EXPECT_FALSE(listener->isStarted());
    EXPECT_EQ(listener->wakeSource(), nullptr);
    listener->start();
    EXPECT_NE(listener->wakeSource(), wake);
}

TEST(TriggerListenerTest, DetachClearsTheEnginesReferenceOnlyToItself) {
    EngineRig rig;
    auto first = TriggerListener::make(rig.engine);
    EXPECT_EQ(rig.engine->triggerListener(), first);
    auto second = TriggerListener::make(rig.engine);
    EXPECT_EQ(rig.engine->triggerListener(), second) << "a new listener replaces the old";
    first->detach();
    EXPECT_EQ(rig.engine->triggerListener(), second) << "the replaced listener's detach leaves the new one";
    second->start();
    // Detaching a started listener also stops it, so no separate stop() is needed first.
    second->detach();
    EXPECT_FALSE(second->isStarted());
    EXPECT_EQ(rig.engine->triggerListener(), nullptr);

    auto held = TriggerListener::make(rig.engine);
    held.reset();
    EXPECT_EQ(rig.engine->triggerListener(), nullptr) << "the engine holds its listener weakly";
}

// Three outcomes: false without a listener, false with the ring untouched while the listener is
// started, and true with the event delivered once it is stopped.
TEST(TriggerListenerTest, TheEnginesSynchronousDrainSkipsAStartedListener) {
    EngineRig rig;
    NumberedContext context(rig.engine, 0);
    EXPECT_FALSE(rig.engine->drainTriggersSynchronously(context)) << "no listener";

    auto listener = TriggerListener::make(rig.engine);
    CallLog log;
    listener->addHandler(std::nullopt, log.recorder("all"));
    push(*rig.engine, 1);
    listener->start();
    EXPECT_FALSE(rig.engine->drainTriggersSynchronously(context));
    EXPECT_EQ(rig.engine->triggerQueue().readIndex(), 0) << "a started listener's ring is its queue's";
    listener->stop();
    EXPECT_TRUE(rig.engine->drainTriggersSynchronously(context));
    EXPECT_EQ(log.calls().size(), 1u);
}

// MARK: from the render thread

TEST(TriggerListenerTest, EventsPushedBeforeOneWakeArriveInPushOrderInOneQueueDrain) {
    EngineRig rig;
    auto drains = std::make_shared<std::atomic<int>>(0);
    auto listener = numberedListener(rig.engine, drains);
    CallLog log;
    listener->addHandler(std::nullopt, log.recorder("all", listener.get()));
    std::atomic<bool> contextNamesTheEngine{false};
    listener->addHandler(2, [&](const TriggerEvent& event, TriggerContext& context) {
        (void)event;
        contextNamesTheEngine = context.engine() == rig.engine;
    });
    listener->start();
    rig.engine->start();
    // Id 2 is sent before id 1, so a delivery sorted by id would not pass for push order.
    auto sender = std::make_shared<TriggerSender>(std::vector<TriggerEvent>{{2, 0.25, 0}, {1, 0.75, 0}});
    rig.engine->add(sender);
    // One block is enough, because the queued add is applied and the sender, already armed, is
    // rendered in the same step.
    rig.driver->step(1);

    ASSERT_TRUE(log.waitFor(2));
    // The queue is serial, so this empty task runs after the drain in progress has ended. Without
    // it the log could be read while that drain still had calls to make.
    listener->handlerQueue().sync([] {});
    using Call = CallLog::Call;
    EXPECT_EQ(log.calls(), (std::vector<Call>{{"all", 2, 0.25, 0, 1, true}, {"all", 1, 0.75, 0, 1, true}}));
    EXPECT_EQ(drains->load(), 1);
    EXPECT_TRUE(contextNamesTheEngine);

    // A later block's trigger comes in a drain of its own, stamped with its time.
    sender->arm();
    rig.driver->step(1);
    ASSERT_TRUE(log.waitFor(4));
    EXPECT_EQ(log.calls()[2], (Call{"all", 2, 0.25, 512, 2, true}));
    rig.drainFreesAndStop();
}

TEST(TriggerListenerTest, AListenerStartedAfterTheEngineIsSignalledFromTheNextStart) {
    EngineRig rig;
    auto drains = std::make_shared<std::atomic<int>>(0);
    auto listener = numberedListener(rig.engine, drains);
    CallLog log;
    listener->addHandler(std::nullopt, log.recorder("all", listener.get()));
    rig.engine->start();
    // Comes after the engine's start, so the running engine has no wake of this listener to
    // signal, although the sender still counts its call below.
    listener->start();
    auto sender = std::make_shared<TriggerSender>(std::vector<TriggerEvent>{{1, 1.0, 0}});
    rig.engine->add(sender);
    rig.driver->step(1);
    ASSERT_EQ(sender->signals(), 1);

    // Whatever the waiter was woken for has been queued once it is joined.
    listener->stop();
    listener->handlerQueue().sync([] {});
    EXPECT_TRUE(log.calls().empty());
    EXPECT_EQ(rig.engine->triggerQueue().readIndex(), 0) << "the event waits in the ring";

    listener->start();
    rig.engine->stop();
    // The engine takes up the listener's wake when it starts, so this restart is what connects the
    // two.
    rig.engine->start();
    rig.engine->add(sender);
    sender->arm();
    rig.driver->step(1);
    // Two events are due: the one left in the ring by the first block and the one sent in this
    // block.
    ASSERT_TRUE(log.waitFor(2));
    listener->handlerQueue().sync([] {});
    const auto calls = log.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].drain, 1) << "both events in the first drain: the first block woke nobody";
    EXPECT_EQ(calls[1].drain, 1);
    rig.drainFreesAndStop();
}

TEST(TriggerListenerTest, DestroyingTheListenerWhileRenderingIsSafeAndTheSignalNeitherAllocatesNorFrees) {
    EngineRig rig;
    auto listener = TriggerListener::make(rig.engine);
    std::atomic<int> handled{0};
    std::atomic<bool> messageContexts{true};
    listener->addHandler(std::nullopt, [&](const TriggerEvent&, TriggerContext& context) {
        if (dynamic_cast<BrellinMessageContext*>(&context) == nullptr) messageContexts = false;
        handled.fetch_add(1);
    });
    listener->start();
    rig.engine->start();
    // Sends in every block, so the trigger path stays busy before, during and after the listener's
    // destruction.
    auto sender = std::make_shared<TriggerSender>(std::vector<TriggerEvent>{{3, 1.0, 0}}, true);
    rig.engine->add(sender);
    rig.driver->step(1);  // the add is applied: from here on only the trigger path runs

    constexpr int blocks = 400;
    std::atomic<bool> letGo{false};
    rig.driver->setGuardRenderThread(true);
    {
        AllocationGuard guard;
        // The main thread uses the heap within this scope: it starts a thread and lets go of the
        // listener.
        AllocationGuard::Pause self;
        std::thread render([&] {
            for (int b = 0; b < blocks; ++b) {
                // Halfway the render waits for the listener to be let go of,
                // so that it goes mid-render however fast either side runs.
                if (b == blocks / 2) letGo.wait(false);
                rig.driver->step(1);
            }
        });
        // Let the listener see some of it, then let go of it mid-render.
        while (handled.load() < 5) std::this_thread::yield();
        listener.reset();
        // Stored before the notify. If the render has not reached its wait yet, it finds the flag
        // already true and passes straight through, so neither order can leave it hanging.
        letGo.store(true);
        letGo.notify_all();
        render.join();
    }
    rig.driver->setGuardRenderThread(false);
    // The extra one comes from the step before the loop. The count also shows that the sender kept
    // signalling after the listener was gone.
    EXPECT_EQ(sender->signals(), blocks + 1);
    EXPECT_GE(handled.load(), 1);
    EXPECT_TRUE(messageContexts.load()) << "queue drains hand out message contexts by default";
    EXPECT_EQ(rig.engine->triggerListener(), nullptr);
    rig.drainFreesAndStop();
}

}  // namespace
}  // namespace fuzzmoor::test
