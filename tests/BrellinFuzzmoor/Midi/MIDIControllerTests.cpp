// The controller's lifecycle, device detection and message intake, on the
// loopback MIDI backend with the test thread as the main thread on virtual time.
#include "BrellinFuzzmoor/Midi/MIDIController.h"

#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "BrellinSynth/Midi/MIDI.h"
#include "Platform/Uuid.h"
#include "tests/BrellinFuzzmoor/Support/MIDIControllerRig.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using brellin::MIDIMessage;

namespace fuzzmoor::test {
namespace {

using Names = std::vector<std::string>;
using Operation = platform::LoopbackMidiBackend::Operation;

/// Counts the notifications of one observable property.
struct Notifications {
    int count = 0;
    // Members are destroyed in reverse order of declaration, so the subscription goes before the
    // count its callback writes to.
    platform::Subscription subscription;
};

// The callback holds a raw pointer to the counter, so the object lives on the heap: its address
// stays the same when the unique_ptr is handed to the caller. Keep the result in a named variable
// for as long as changes are to be counted. Only changes after this call are counted, not the
// value the property already has.
template <class Property>
std::unique_ptr<Notifications> watch(Property& property) {
    auto watched = std::make_unique<Notifications>();
    watched->subscription = property.subscribe([counter = watched.get()](const auto&) { ++counter->count; });
    return watched;
}

TEST(MIDIControllerTest, StartOpensTheClientListensReadsTheDevicesAtOnceAndPollsEverySecond) {
    MIDIControllerRig rig;
    rig.backend->addSource("Foot Controller");
    // Drained before the start, so that the source is already in place for the one read that start
    // makes.
    rig.backend->drain();
    EXPECT_FALSE(rig.controller->midi().isStarted());
    EXPECT_FALSE(rig.controller->isConnected.get()) << "made, the controller starts nothing";

    rig.controller->start();
    EXPECT_TRUE(rig.controller->midi().isStarted());
    EXPECT_EQ(rig.controller->connectedDeviceNames.get(), Names{"Foot Controller"}) << "read once at start";
    EXPECT_TRUE(rig.controller->isConnected.get());
    // Virtual time has not moved since the start, so the deadline can be compared exactly and not
    // within a tolerance.
    EXPECT_EQ(rig.main().executor().nextTimerDeadline(), rig.main().clock().now() + 1s);

    // The handler is on: a program change reaches the map.
    rig.fuzzmoor().assignMidiMap(mapOf({programBinding(5, MIDIMap::RigMute{})}));
    rig.send({MIDIMessage::programChange(0, 5)});
    rig.settle();
    EXPECT_TRUE(rig.fuzzmoor().rigMuted.get());

    rig.controller->stop();
    EXPECT_FALSE(rig.controller->midi().isStarted());
    EXPECT_EQ(rig.main().executor().nextTimerDeadline(), std::nullopt) << "the poll is cancelled";
    // The binding is still assigned, so only the missing handler can keep this message from
    // acting. The check below has force because a second RigMute would undo the first.
    rig.send({MIDIMessage::programChange(0, 5)});
    rig.settle();
    EXPECT_TRUE(rig.fuzzmoor().rigMuted.get()) << "the handler is gone";
}

TEST(MIDIControllerTest, AFailedClientStartIsPrintedOnceAndTheHandlerAndThePollStillRun) {
    MIDIControllerRig rig;
    // The injected code comes back in the log line as clientCreateFailed(-5), which shows that the
    // backend's own error is passed through. It has to be set before start, which is when the
    // client is created.
    rig.backend->injectFailure(Operation::createClient, -5);
    LogCapture log;
    rig.controller->start();
    EXPECT_EQ(log.lines(), Names{"[MIDIController] MIDI control is off: the MIDI service refused the client "
                                 "(clientCreateFailed(-5))."});
    EXPECT_FALSE(rig.controller->midi().isStarted());
    EXPECT_FALSE(rig.controller->isConnected.get());

    // The poll ticks: a source the client lists shows at the next second.
    rig.backend->injectFailure(Operation::createClient, 0);
    // Starts the client directly and not through the controller, so no second handler or poll can
    // come from here. Whatever works from now on was set up by the start that failed.
    rig.controller->midi().start();
    rig.backend->addSource("Late Pedal");
    rig.backend->drain();
    // The clock has stood still since start, so one second lands exactly on the first tick.
    rig.main().advance(1s);
    EXPECT_EQ(rig.controller->connectedDeviceNames.get(), Names{"Late Pedal"});

    // The handler was registered all along.
    rig.fuzzmoor().assignMidiMap(mapOf({programBinding(5, MIDIMap::RigMute{})}));
    rig.send({MIDIMessage::programChange(0, 5)});
    rig.settle();
    EXPECT_TRUE(rig.fuzzmoor().rigMuted.get());
    // Still the one line from the failed start: neither the tick nor the later client start added
    // another.
    EXPECT_EQ(log.lines().size(), 1u);
}

TEST(MIDIControllerTest, StopBeforeStartStillStopsTheClientAndNothingElse) {
    MIDIControllerRig rig;
    // Opens the client behind the controller's back. The controller itself was never started and
    // has no handler or poll of its own, yet stop must still close the client.
    rig.controller->midi().start();
    rig.controller->stop();
    EXPECT_FALSE(rig.controller->midi().isStarted());
    EXPECT_EQ(rig.main().executor().nextTimerDeadline(), std::nullopt);
    rig.controller->stop();  // and again: still nothing to cancel
}

// A second start while started would register a second handler and a second
// poll and run every binding twice.
TEST(MIDIControllerTest, ASecondStartWhileStartedDoesNothingAndARestartAfterStopListensOnce) {
    MIDIControllerRig rig;
    // This pedal counts its toggles, so a message handled twice shows as 2. An on/off state
    // flipped twice would look as if nothing had happened.
    auto transport = std::make_shared<TransportTestPedal>();
    rig.addBoard({transport});
    rig.fuzzmoor().assignMidiMap(
        mapOf({programBinding(5, MIDIMap::PedalAction{transport->id(), MIDIMap::PedalPrimaryTransport{}})}));
    LogCapture log;
    rig.controller->start();
    rig.controller->start();
    rig.send({MIDIMessage::programChange(0, 5)});
    rig.settle();
    EXPECT_EQ(transport->toggles, 1);
    EXPECT_TRUE(log.lines().empty()) << "the client was not started twice";

    rig.controller->stop();
    rig.controller->start();
    // The count runs on from the first half: 1 before the restart plus 1 now makes 2. A handler
    // left over from the first start would make it 3.
    rig.send({MIDIMessage::programChange(0, 5)});
    rig.settle();
    EXPECT_EQ(transport->toggles, 2);
}

TEST(MIDIControllerTest, DetectionRefreshesOnTheSecondAndNotifiesOnlyOnAChange) {
    MIDIControllerRig rig;
    rig.controller->start();
    // Watched only after start, so the read that start makes is not in the counts.
    const auto names = watch(rig.controller->connectedDeviceNames);
    const auto connected = watch(rig.controller->isConnected);

    const auto first = rig.backend->addSource("Foot Controller");
    rig.backend->drain();
    // 990 ms and then 10 ms add up to exactly the first tick, which pins the refresh to the full
    // second from both sides.
    rig.main().advance(990ms);
    EXPECT_TRUE(rig.controller->connectedDeviceNames.get().empty()) << "no refresh before the first second";
    rig.main().advance(10ms);
    EXPECT_EQ(rig.controller->connectedDeviceNames.get(), Names{"Foot Controller"});
    EXPECT_TRUE(rig.controller->isConnected.get());

    // Two sources in the client's order; one without a readable name.
    rig.backend->addSource(std::nullopt);
    rig.backend->drain();
    const Names both{"Foot Controller", brellin::MIDI::unknownName};
    // The client lists the new source at once, while the controller's property keeps the old list
    // until its next tick. This makes sure that the size of 1 checked below comes from the wait
    // for the poll and not from a source that never arrived.
    ASSERT_EQ(rig.controller->midi().sources().size(), 2u);
    rig.main().advance(999ms);
    EXPECT_EQ(rig.controller->connectedDeviceNames.get().size(), 1u);
    rig.main().advance(1ms);
    EXPECT_EQ(rig.controller->connectedDeviceNames.get(), both);
    // The list changed twice, from empty to one name to two, but the connection only once, from
    // false to true. The second device must not announce it again.
    EXPECT_EQ(names->count, 2);
    EXPECT_EQ(connected->count, 1);

    // Unchanged lists tell nobody.
    for (int tick = 0; tick < 3; ++tick) rig.main().advance(1s);
    EXPECT_EQ(names->count, 2);
    EXPECT_EQ(connected->count, 1);

    // Unplugged: gone at the next tick, and with the last one, the connection.
    rig.backend->removeEndpoint(first);
    rig.backend->drain();
    rig.main().advance(1s);
    // Removing the first source leaves the nameless one, so the list changes while the connection
    // stays up.
    EXPECT_EQ(rig.controller->connectedDeviceNames.get(), Names{brellin::MIDI::unknownName});
    EXPECT_TRUE(rig.controller->isConnected.get());
    for (const auto& source : rig.controller->midi().sources()) rig.backend->removeEndpoint(source.endpointRef);
    rig.backend->drain();
    rig.main().advance(1s);
    EXPECT_TRUE(rig.controller->connectedDeviceNames.get().empty());
    EXPECT_FALSE(rig.controller->isConnected.get());
    // One notification for the first device to arrive and one for the last to go; nothing in
    // between counted.
    EXPECT_EQ(connected->count, 2);
}

TEST(MIDIControllerTest, MessagesAreHandledInArrivalOrderOnTheMainThreadOnly) {
    MIDIControllerRig rig;
    std::vector<std::shared_ptr<TransportTestPedal>> pedals;
    std::vector<int> heard;
    MIDIMap map;
    for (int n = 0; n < 3; ++n) {
        pedals.push_back(std::make_shared<TransportTestPedal>());
        // Each pedal writes down its own number, with n captured by value because the loop
        // variable changes. Program n is bound to pedal n, so the numbers heard can be compared
        // directly with the programs sent.
        pedals.back()->onToggle = [&heard, n] { heard.push_back(n); };
        map.switches.push_back(
            programBinding(std::uint8_t(n), MIDIMap::PedalAction{pedals.back()->id(), MIDIMap::PedalPrimaryTransport{}}));
    }
    rig.addBoard({pedals[0], pedals[1], pedals[2]});
    rig.fuzzmoor().assignMidiMap(map);
    rig.controller->start();

    // Out of numerical order and with repeats next to each other, so that sorting, merging equal
    // messages or dropping duplicates would each give a different list.
    const std::vector<int> order{2, 0, 1, 1, 0, 2, 2};
    for (int program : order) rig.send({MIDIMessage::programChange(0, std::uint8_t(program))});
    // Delivery alone brings the messages as far as the handler. Nothing is heard until the main
    // thread's queue is pumped, so the two steps are kept apart here where other tests use settle.
    rig.deliver();
    EXPECT_TRUE(heard.empty()) << "the handler only posts to the main thread";
    rig.main().pump();
    EXPECT_EQ(heard, order);
}

TEST(MIDIControllerTest, AControllerGoneWithMessagesAndTicksQueuedDropsThem) {
    MIDIControllerRig rig;
    rig.fuzzmoor().assignMidiMap(mapOf({programBinding(5, MIDIMap::RigMute{})}));
    rig.controller->start();
    // An odd number of messages: had they run, the rig would end up muted whether each one toggles
    // the mute or just sets it. A false at the end therefore means that they had no effect.
    rig.send({MIDIMessage::programChange(0, 5), MIDIMessage::programChange(0, 5), MIDIMessage::programChange(0, 5)});
    rig.deliver();
    // Without queued work the rest of the test would pass for the wrong reason.
    ASSERT_GT(rig.main().executor().pendingCount(), 0u);
    const std::weak_ptr<MIDIController> gone = rig.controller;
    rig.controller.reset();
    // The rig held the last owning pointer. If a queued task or the poll owned the controller as
    // well, it would still be alive here.
    EXPECT_TRUE(gone.expired());
    // Runs the queued messages and goes past three poll deadlines, so both kinds of leftover work
    // get their chance to touch the destroyed controller.
    rig.main().advance(3s);
    EXPECT_FALSE(rig.fuzzmoor().rigMuted.get());
}

// Learn takes only the kind of input it waits for; everything else is
// dispatched as usual, and channel messages of other kinds change nothing.
TEST(MIDIControllerTest, MessagesAreRoutedByTheirKindAndTheLearnState) {
    enum class Learn { none, cc, action, key };
    struct Case {
        const char* name;
        MIDIMessage message;
        Learn learn;
        bool mutes;        // PC 5 ran rigMute
        bool movesKnob;    // CC 7 moved the gain knob
        bool learnEnds;    // learn took the message
    };
    const MIDIMessage pc = MIDIMessage::programChange(0, 5);
    // Value 0 sends the knob to the bottom of its range. The gain pedal starts at the top, so a
    // move cannot be mistaken for the initial value.
    const MIDIMessage cc = MIDIMessage::controlChange(0, 7, 0);
    std::vector<Case> cases;
    // Three kinds of message in four learn states give twelve cases in which nothing may change,
    // an armed learn included. A note does not end even a key learn.
    for (Learn learn : {Learn::none, Learn::cc, Learn::action, Learn::key}) {
        cases.push_back({"note on", MIDIMessage::noteOn(0, 60, 100), learn, false, false, false});
        cases.push_back({"pitch bend", MIDIMessage::pitchBend(0, 4000), learn, false, false, false});
        cases.push_back({"clock", MIDIMessage::clock(), learn, false, false, false});
    }
    cases.push_back({"program change", pc, Learn::none, true, false, false});
    cases.push_back({"control change", cc, Learn::none, false, true, false});
    cases.push_back({"program change while a controller is learnt", pc, Learn::cc, true, false, false});
    cases.push_back({"control change while a controller is learnt", cc, Learn::cc, false, false, true});
    // The message is taken by learn and not dispatched as well, so the mute bound to program 5
    // stays off.
    cases.push_back({"program change while a switch is learnt", pc, Learn::action, false, false, true});
    cases.push_back({"control change while a switch is learnt", cc, Learn::action, false, true, false});
    cases.push_back({"program change while a key is learnt", pc, Learn::key, true, false, false});
    cases.push_back({"control change while a key is learnt", cc, Learn::key, false, true, false});

    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << ", learn " << int(c.learn));
        // A new rig for each case, so no mute, knob position or armed learn carries over into the
        // next.
        MIDIControllerRig rig;
        auto gain = std::make_shared<KnobGainTestPedal>();
        rig.addBoard({gain});
        rig.fuzzmoor().assignMidiMap(mapOf({programBinding(5, MIDIMap::RigMute{})},
                                           {controllerBinding(7, pedalControl(*gain, 0))}));
        rig.controller->start();
        switch (c.learn) {
            case Learn::none: break;
            // The learn targets differ from the actions already bound, so the checks can tell an
            // old binding that ran from a target that was learnt.
            case Learn::cc: rig.controller->armCCLearn(MIDIMap::RigVolume{}); break;
            case Learn::action: rig.controller->armSwitchLearn(MIDIMap::TunerToggle{}); break;
            case Learn::key: rig.controller->armKeyLearn(MIDIMap::TunerToggle{}); break;
        }
        // Taken after arming, so that a learn which must stay armed is compared with its exact
        // target and not merely with being set.
        const auto learning = rig.controller->learnTarget.get();

        rig.send({c.message});
        rig.settle();
        EXPECT_EQ(rig.fuzzmoor().rigMuted.get(), c.mutes);
        EXPECT_EQ(gain->gain.node()->value(), c.movesKnob ? 0.0 : KnobGainTestPedal::gainRange.upper);
        // Learning a switch stores the action without running it, so the tuner stays off even in
        // the case where its learn completes.
        EXPECT_FALSE(rig.fuzzmoor().tunerEngaged.get());
        if (c.learnEnds)
            EXPECT_EQ(rig.controller->learnTarget.get(), std::nullopt);
        else
            EXPECT_EQ(rig.controller->learnTarget.get(), learning);
    }
}

}  // namespace
}  // namespace fuzzmoor::test
