// Trigger senders in running graphs, through the engine's ring to handlers in
// control code: the time, value, id and thread of each event, on a device's
// render and offline; a ring that fills (counted, reported once, never sent
// late); a render whose listener is stuck; and senders in parallel branches.
// Every render runs under the audio-thread guard.
#include "BrellinSynth/Engine/Nodes/ParallelGroup.h"
#include "BrellinSynth/Engine/Nodes/SynthesizerBase.h"
#include "BrellinSynth/Engine/Core/TriggerListener.h"
#include "BrellinSynth/Generators/Routing/StampedSwitch.h"
#include "BrellinSynth/Generators/Triggers/SendTrigger.h"
#include "BrellinSynth/Messaging/BrellinMessageCenter.h"
#include "Platform/SerialQueue.h"
#include "Platform/WakeSignal.h"
#include "tests/BrellinSynth/Drivers/NRTTestSupport.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/EngineTestRig.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestSignals.h"
#include "tests/support/TriggerTestSupport.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

/// What a handler saw, from whichever thread ran it.
struct Seen {
    TriggerEvent event;
    std::string thread;
    /// The engine's clock when the handler ran.
    std::int64_t clock;
};

class EventLog {
public:
    TriggerListener::Handler recorder() {
        return [this](const TriggerEvent& event, TriggerContext& context) {
            char name[32] = {};
            pthread_getname_np(pthread_self(), name, sizeof name);
            std::lock_guard lock(_mutex);
            _seen.push_back({event, name, context.engine()->currentTime()});
            _changed.notify_all();
        };
    }

    std::vector<Seen> seen() const {
        std::lock_guard lock(_mutex);
        return _seen;
    }
    std::vector<TriggerEvent> events() const {
        std::vector<TriggerEvent> out;
        for (const Seen& s : seen()) out.push_back(s.event);
        return out;
    }
    /// Waits on a condition until `count` events have been seen; the bound
    /// only catches a hang.
    bool waitFor(std::size_t count) {
        std::unique_lock lock(_mutex);
        return _changed.wait_for(lock, std::chrono::seconds(30), [&] { return _seen.size() >= count; });
    }

private:
    mutable std::mutex _mutex;
    std::condition_variable _changed;
    std::vector<Seen> _seen;
};


/// A synthesizer whose graph is whatever its closure builds; the closure runs
/// on every build.
class BuiltBy final : public SynthesizerBase {
public:
    explicit BuiltBy(std::function<void(SynthesizerBase&)> build) : _build(std::move(build)) {}
    void build() override { _build(*this); }

private:
    std::function<void(SynthesizerBase&)> _build;
};

/// The warnings in the message centre that report dropped triggers.
std::vector<std::string> dropWarnings() {
    std::vector<std::string> texts;
    for (const BrellinMessage& m : BrellinMessageCenter::shared().messages())
        if (m.tier == BrellinMessageTier::warning && m.text.find("trigger events were dropped") != std::string::npos)
            texts.push_back(m.text);
    return texts;
}

// ---- Time, value and thread ------------------------------------------------------

/// The trigger and value of the first test, stamped on exact samples.
struct StampedInputs {
    std::shared_ptr<StampedSwitch> trigger = std::make_shared<StampedSwitch>();
    std::shared_ptr<StampedSwitch> value = std::make_shared<StampedSwitch>();

    StampedInputs() {
        for (const auto& [v, at] : std::vector<std::pair<double, std::int64_t>>{
                 {1.0, 1000}, {0.0, 1001}, {1.0, 1003}, {0.0, 1010}, {1.0, 5000}})
            EXPECT_TRUE(trigger->post(v, at));
        for (const auto& [v, at] : std::vector<std::pair<double, std::int64_t>>{{0.25, 1000}, {0.5, 1003}, {0.75, 5000}})
            EXPECT_TRUE(value->post(v, at));
    }

    /// The sender, its output on bus 20 and the trigger itself on bus 21.
    std::shared_ptr<SynthesizerBase> synth() {
        return std::make_shared<BuiltBy>([trigger = trigger, value = value](SynthesizerBase& s) {
            auto sender = SendTrigger::Audio::make({.trigger = trigger, .id = 7, .value = value});
            s.output(ValidBus(std::int64_t{20}), sender);
            s.output(ValidBus(std::int64_t{21}), trigger);
        });
    }
};

const std::vector<TriggerEvent> stampedEvents = {{7, 0.25, 512}, {7, 0.5, 512}, {7, 0.75, 4608}};

TEST(TriggerSendingTest, EventsReachTheirHandlerOnTheListenersThreadWithTheBlocksTimeAndTheEdgesValue) {
    EngineRig rig;
    SynthesisEngine& engine = *rig.engine;
    auto listener = TriggerListener::make(rig.engine);
    EventLog log;
    listener->addHandler(7, log.recorder());
    listener->addHandler(8, [](const TriggerEvent&, TriggerContext&) { ADD_FAILURE() << "another id's handler ran"; });
    listener->start();  // before the engine: its start takes the wake
    StampedInputs inputs;
    engine.add(inputs.synth());
    engine.start();

    rig.driver->setGuardRenderThread(true);
    {
        AllocationGuard guard;
        AllocationGuard::Pause self;  // the test thread is the control side
        for (int b = 0; b < 12; ++b) {
            rig.driver->step(1);
            EXPECT_EQ(rig.bus(20), rig.bus(21)) << "block " << b << ": the output is the trigger";
        }
    }
    rig.driver->setGuardRenderThread(false);

    ASSERT_TRUE(log.waitFor(3));
    listener->handlerQueue().sync([] {});  // anything more would have arrived by now
    EXPECT_EQ(log.events(), stampedEvents);
    for (const Seen& s : log.seen()) EXPECT_EQ(s.thread, "brellin.trigger");
    listener->stop();
    rig.drainFreesAndStop();
}

TEST(TriggerSendingTest, AnOfflineRenderDeliversTheSameEventsBetweenBlocksOnItsOwnThread) {
    TempFolder folder;
    NRTRig rig(std::make_unique<NRTDriver>(folder / "triggers.wav", 12 * 512 / 48000.0, AudioFileFormat::wavFloat32),
               {.sampleRate = 48000.0});
    auto listener = TriggerListener::make(rig.engine);
    EventLog log;
    listener->addHandler(7, log.recorder());
    rig.driver->setTriggerListener(listener);
    StampedInputs inputs;
    rig.engine->add(inputs.synth());
    char caller[32] = {};
    pthread_getname_np(pthread_self(), caller, sizeof caller);

    rig.engine->start();  // the whole render, on this thread

    EXPECT_EQ(log.events(), stampedEvents);
    const std::vector<Seen> seen = log.seen();
    ASSERT_EQ(seen.size(), 3u);
    // Each handled right after the block that sent it.
    EXPECT_EQ(seen[0].clock, 1024);
    EXPECT_EQ(seen[1].clock, 1024);
    EXPECT_EQ(seen[2].clock, 5120);
    for (const Seen& s : seen) EXPECT_EQ(s.thread, caller);
}

TEST(TriggerSendingTest, AHandlerForEveryIdSeesEachSendersOwnId) {
    EngineRig rig;
    auto listener = TriggerListener::make(rig.engine);
    EventLog log;
    listener->addHandler(std::nullopt, log.recorder());
    listener->start();
    auto first = std::make_shared<StampedSwitch>();
    auto second = std::make_shared<StampedSwitch>();
    ASSERT_TRUE(first->pulse(1.0, 100));
    ASSERT_TRUE(second->pulse(1.0, 700));
    rig.engine->add(std::make_shared<BuiltBy>([first, second](SynthesizerBase&) {
        SendTrigger::Audio::make({.trigger = first, .id = 1, .value = 0.5});
        SendTrigger::Control::make({.trigger = second, .id = 2, .value = -0.5});
    }));
    rig.engine->start();
    rig.driver->setGuardRenderThread(true);
    {
        AllocationGuard guard;
        AllocationGuard::Pause self;
        rig.driver->step(2);
    }
    rig.driver->setGuardRenderThread(false);
    ASSERT_TRUE(log.waitFor(2));
    listener->handlerQueue().sync([] {});
    EXPECT_EQ(log.events(), (std::vector<TriggerEvent>{{1, 0.5, 0}, {2, -0.5, 512}}));
    listener->stop();
    rig.drainFreesAndStop();
}

// ---- A full ring -------------------------------------------------------------------

/// Rises on every other sample: 256 events a block, each valued at its block's index.
std::shared_ptr<SynthesizerBase> everyOtherSample(std::int32_t id) {
    return std::make_shared<BuiltBy>([id](SynthesizerBase&) {
        auto alternating = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return i % 2 == 0 ? 0.0 : 1.0; });
        auto blockIndex = std::make_shared<TestSource>(
            1, [](int compute, int, std::int64_t) { return static_cast<double>(compute - 1); });
        SendTrigger::Audio::make({.trigger = alternating, .id = id, .value = blockIndex});
    });
}

TEST(TriggerSendingTest, AFullRingDropsCountsAndTheListenerSaysSoOnce) {
    EngineRig rig;
    SynthesisEngine& engine = *rig.engine;
    auto listener = TriggerListener::make(rig.engine);  // made, not started: nobody drains
    EventLog log;
    listener->addHandler(std::nullopt, log.recorder());
    engine.add(everyOtherSample(3));
    engine.start();
    rig.driver->setGuardRenderThread(true);
    {
        AllocationGuard guard;
        AllocationGuard::Pause self;
        rig.driver->step(4);
        EXPECT_EQ(engine.triggerQueue().writeIndex(), 1024);
        EXPECT_EQ(engine.droppedTriggerCount(), 0u);
        rig.driver->step(1);
    }
    rig.driver->setGuardRenderThread(false);
    EXPECT_EQ(engine.triggerQueue().writeIndex(), 1024) << "the fifth block's edges found no room";
    EXPECT_EQ(engine.droppedTriggerCount(), 256u);
    const std::size_t warningsBefore = dropWarnings().size();

    // Started now, it hears of the ring at its first wake.
    listener->start();
    listener->wakeSource()->signal();
    ASSERT_TRUE(log.waitFor(1024));
    listener->handlerQueue().sync([] {});
    rig.main.pump();
    const std::vector<TriggerEvent> events = log.events();
    ASSERT_EQ(events.size(), 1024u);
    for (const TriggerEvent& e : events) ASSERT_LT(e.value, 4.0) << "an event of the fifth block came late";
    EXPECT_EQ(events.back().sampleTime, 3 * 512);
    const std::vector<std::string> warnings = dropWarnings();
    ASSERT_EQ(warnings.size(), warningsBefore + 1);
    EXPECT_EQ(warnings.back(), "256 trigger events were dropped: the trigger queue was full");
    EXPECT_EQ(engine.droppedTriggerCount(), 0u) << "the count starts again";

    // A drain that finds nothing dropped says nothing.
    listener->wakeSource()->signal();
    listener->handlerQueue().sync([] {});
    rig.main.pump();
    EXPECT_EQ(dropWarnings().size(), warningsBefore + 1);
    listener->stop();
    rig.drainFreesAndStop();
}

TEST(TriggerSendingTest, TheRenderNeverWaitsForAStuckHandler) {
    EngineRig rig;
    SynthesisEngine& engine = *rig.engine;
    auto listener = TriggerListener::make(rig.engine);
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
    std::size_t handled = 0;
    listener->addHandler(std::nullopt, [&](const TriggerEvent&, TriggerContext&) {
        std::unique_lock lock(mutex);
        entered = true;
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
        ++handled;
        changed.notify_all();
    });
    listener->start();
    engine.add(everyOtherSample(4));
    engine.start();

    // The first block's events wake the listener, whose handler then holds on
    // to the first of them: the drain takes no more until it is let go.
    rig.driver->step(1);
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return entered; }));
    }
    rig.driver->setGuardRenderThread(true);
    {
        AllocationGuard guard;
        AllocationGuard::Pause self;
        rig.driver->step(10);
    }
    rig.driver->setGuardRenderThread(false);
    // 255 waited in the ring; of the next 2560, room for 769.
    EXPECT_EQ(engine.droppedTriggerCount(), 2560u - 769u);
    const std::size_t warningsBefore = dropWarnings().size();

    {
        std::unique_lock lock(mutex);
        released = true;
        changed.notify_all();
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return handled == 1025; }));
    }
    listener->handlerQueue().sync([] {});
    rig.main.pump();
    EXPECT_EQ(handled, 1025u);
    const std::vector<std::string> warnings = dropWarnings();
    ASSERT_EQ(warnings.size(), warningsBefore + 1);
    EXPECT_EQ(warnings.back(), "1791 trigger events were dropped: the trigger queue was full");
    listener->stop();
    rig.drainFreesAndStop();
}

// ---- Parallel branches -------------------------------------------------------------

/// Rises 100 times a block (every fifth sample of the first 500) and sends the
/// engine sample index of each edge as its value.
std::shared_ptr<SynthesizerBase> hundredPerBlock(std::int32_t id) {
    return std::make_shared<BuiltBy>([id](SynthesizerBase&) {
        auto trigger = std::make_shared<TestSource>(1, [](int, std::int64_t i) {
            const std::int64_t k = i % 512;
            return k < 500 && k % 5 == 0 ? 1.0 : 0.0;
        });
        trigger->running = true;
        auto index = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return static_cast<double>(i); });
        index->running = true;
        SendTrigger::Audio::make({.trigger = trigger, .id = id, .value = index});
    });
}

TEST(TriggerSendingTest, SendersInParallelBranchesLoseNothingAndKeepTheirOrder) {
    EngineRig rig;
    SynthesisEngine& engine = *rig.engine;
    auto listener = TriggerListener::make(rig.engine);
    EventLog log;
    listener->addHandler(std::nullopt, log.recorder());
    listener->start();
    auto group = std::make_shared<ParallelGroup>(engine, "senders");
    group->add(hundredPerBlock(1));
    group->add(hundredPerBlock(2));
    engine.add(group);
    engine.start();

    constexpr int blocks = 50;
    rig.driver->setGuardRenderThread(true);
    for (int b = 0; b < blocks; ++b) {
        {
            AllocationGuard guard;
            AllocationGuard::Pause self;
            rig.driver->step(1);
        }
        // Drained before the next block, so the ring never fills.
        ASSERT_TRUE(log.waitFor(static_cast<std::size_t>(b + 1) * 200)) << "block " << b;
    }
    rig.driver->setGuardRenderThread(false);
    listener->handlerQueue().sync([] {});
    EXPECT_EQ(engine.droppedTriggerCount(), 0u);

    const std::vector<TriggerEvent> events = log.events();
    ASSERT_EQ(events.size(), static_cast<std::size_t>(blocks) * 200);
    for (const std::int32_t id : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "id " << id);
        std::vector<std::int64_t> expected;
        for (std::int64_t b = 0; b < blocks; ++b)
            for (std::int64_t k = 0; k < 500; k += 5) expected.push_back(b * 512 + k);
        std::vector<std::int64_t> indices;
        for (const TriggerEvent& e : events) {
            if (e.id != id) continue;
            const auto index = static_cast<std::int64_t>(e.value);
            indices.push_back(index);
            ASSERT_EQ(e.sampleTime, index / 512 * 512) << "the edge at " << index;
        }
        EXPECT_EQ(indices, expected) << "every edge once, in sample order";
    }
    // Within a block the first branch's events come first, as a serial render gives them.
    for (std::size_t block = 0; block < static_cast<std::size_t>(blocks); ++block) {
        ASSERT_EQ(events[block * 200].id, 1);
        ASSERT_EQ(events[block * 200 + 100].id, 2);
    }
    listener->stop();
    rig.drainFreesAndStop();
}

}  // namespace
}  // namespace fuzzmoor::test
