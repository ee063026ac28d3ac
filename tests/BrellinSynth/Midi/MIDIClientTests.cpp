/*
 * Exercises a MIDI client from the device side of a loopback backend, which records what the
 * client creates, disposes, connects and sends. Written words travel from a backend source or the
 * client's virtual destination into the client, are parsed into messages, and reach the handlers
 * as items on a separate handler queue. Because of those two stages a test has to wait for the
 * backend and then for the queue before it reads what the handlers recorded. Failures are injected
 * per backend operation with a status, and have to come back as the matching MIDIError.
 */
#include "BrellinSynth/Midi/MIDI.h"

#include "BrellinSynth/Engine/Core/BrellinMessageContext.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "Platform/Midi/LoopbackMidiBackend.h"
#include "Platform/Midi/MidiWords.h"
#include "Platform/SerialQueue.h"
#include "tests/support/LogCapture.h"
#include "tests/support/StubAudioDriver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

using platform::LoopbackMidiBackend;
using platform::MidiNotification;
using platform::MidiPacketList;
using Kind = LoopbackMidiBackend::ObjectKind;
using Operation = LoopbackMidiBackend::Operation;

// No test here renders a block, so a stub driver, eight buses of each kind and a short event queue
// are enough. The engine serves mainly as the identity that handler contexts are checked against.
std::shared_ptr<SynthesisEngine> smallEngine() {
    auto config = applicationConfig(std::make_unique<StubAudioDriver>());
    config.numAudioBuses = 8;
    config.numControlBuses = 8;
    config.eventQueueCapacity = 16;
    return SynthesisEngine::make(std::move(config));
}

std::vector<std::uint32_t> wordsOf(const MIDIMessage& message) { return message.umpWords(); }

/// One type-3 packet of `status` holding `chunk` (at most 6 bytes).
std::vector<std::uint32_t> sysexPacket(platform::midi::SysExPacketStatus status, std::vector<std::uint8_t> chunk) {
    // A type-3 packet is 64 bits, hence two words. Type, group, status and byte count take the
    // upper half of the first, leaving room for two data bytes there and four in the second.
    std::vector<std::uint32_t> words(2);
    platform::midi::writeSysExPacket(status, chunk, words.data());
    return words;
}

/// What the handlers were called with, labelled by handler.
class Calls {
public:
    // Both lists grow under one lock, so entry i of the engines belongs to entry i of the calls.
    // The engine is kept as a bare address, for comparison only.
    MIDI::Handler handler(std::string label) {
        return [this, label](const MIDIMessage& message, const BrellinMessageContext& context) {
            std::lock_guard lock(_mutex);
            _calls.push_back({label, message});
            _engines.push_back(context.engine().get());
        };
    }
    // Hands out a copy, so the test can compare it without holding the lock while the handler
    // queue may still append.
    std::vector<std::pair<std::string, MIDIMessage>> calls() const {
        std::lock_guard lock(_mutex);
        return _calls;
    }
    std::vector<MIDIMessage> messages() const {
        std::lock_guard lock(_mutex);
        std::vector<MIDIMessage> list;
        for (const auto& [label, message] : _calls) list.push_back(message);
        return list;
    }
    std::vector<const SynthesisEngine*> engines() const {
        std::lock_guard lock(_mutex);
        return _engines;
    }

private:
    // Mutable because the const readers have to lock it too.
    mutable std::mutex _mutex;
    std::vector<std::pair<std::string, MIDIMessage>> _calls;
    std::vector<const SynthesisEngine*> _engines;
};

// Each test gets a fresh backend, engine and client. The client is not yet started, so a test can
// first add endpoints and handlers or inject failures.
class MIDIClientTest : public ::testing::Test {
protected:
    /// Everything posted to the backend has arrived and every handler item it
    /// produced has run.
    void settle() {
        // The order matters: delivery by the backend is what puts items on the handler queue, and
        // the empty block then waits behind them. The other way round, the sync could return
        // before the last message had been queued.
        backend->drain();
        midi->handlerQueue().sync([] {});
    }
    // Looks the name up in the client's own list, not the backend's. A miss is recorded as a
    // failure and an empty destination returned, since the fatal ASSERT macros cannot be used in a
    // function that returns a value.
    MIDIDestination destinationNamed(const std::string& name) const {
        for (const auto& destination : midi->destinations())
            if (destination.name == name) return destination;
        ADD_FAILURE() << "no destination " << name;
        return {};
    }
    /// The objects of the running client, by kind.
    platform::MidiObjectRef live(Kind kind) const {
        // Takes the first match among objects not yet disposed, which is enough while the client
        // has one of each kind. 0 means there is none.
        for (const auto& object : backend->live())
            if (object.kind == kind) return object.ref;
        return 0;
    }

    std::shared_ptr<LoopbackMidiBackend> backend = std::make_shared<LoopbackMidiBackend>();
    std::shared_ptr<SynthesisEngine> engine = smallEngine();
    // Built from the two members above, so it has to stay declared after them. The backend is
    // shared with the test, which can therefore still read its records once the client is gone.
    std::unique_ptr<MIDI> midi = std::make_unique<MIDI>(engine, "Fuzzmoor", backend);
    Calls calls;
};

TEST_F(MIDIClientTest, HandlersReceiveEveryMessageInArrivalOrderWithAContextOnTheEngine) {
    // Passing false adds the source without a notification. Starting the client afterwards
    // connects it all the same.
    const auto keys = backend->addSource("Keys", false);
    const auto a = midi->addHandler("A", calls.handler("A"));
    const auto b = midi->addHandler("B", calls.handler("B"));
    const auto c = midi->addHandler("C", calls.handler("C"));
    // Tokens count up from 1 in the order of registration.
    EXPECT_EQ(a, MIDIHandlerToken{1});
    EXPECT_EQ(b, MIDIHandlerToken{2});
    EXPECT_EQ(c, MIDIHandlerToken{3});
    midi->removeHandler(c);
    // Removing a token twice, or one that was never given out, has to be harmless and leave A and
    // B registered.
    midi->removeHandler(c);
    midi->removeHandler(MIDIHandlerToken{99});
    midi->start();

    // In 0x20903C64 the 2 is the packet type, 0x90 a note-on for channel 0, 0x3C note 60 and 0x64
    // velocity 100. The word after it has velocity 0 and is expected as a note-off. 0x20E00000
    // carries a bend of 0, which becomes 0 - 8192 = -8192. The first packet holds two messages, so
    // three packets give four.
    backend->write(keys, {{0x20903C64u, 0x20903C00u}, {0x20B00764u}, {0x20E00000u}});
    settle();
    const std::vector<MIDIMessage> expected{MIDIMessage::noteOn(0, 60, 100), MIDIMessage::noteOff(0, 60, 0),
                                            MIDIMessage::controlChange(0, 7, 100), MIDIMessage::pitchBend(0, -8192)};
    std::vector<std::pair<std::string, MIDIMessage>> expectedCalls;
    for (const auto& message : expected) {
        // A message goes to the handlers in registration order before the next one is handled:
        // four messages and two handlers give eight calls, A and B alternating.
        expectedCalls.emplace_back("A", message);
        expectedCalls.emplace_back("B", message);
    }
    EXPECT_EQ(calls.calls(), expectedCalls);
    EXPECT_EQ(calls.engines(), std::vector<const SynthesisEngine*>(expectedCalls.size(), engine.get()));

    // A is removed while the client runs, so the timing clock (status 0xF8) adds one call, not
    // two.
    midi->removeHandler(a);
    backend->write(keys, {{0x10F80000u}});
    settle();
    EXPECT_EQ(calls.calls().back(), (std::pair<std::string, MIDIMessage>{"B", MIDIMessage::clock()}));
    EXPECT_EQ(calls.calls().size(), expectedCalls.size() + 1);
    // Token numbers are not reused: 1 and 3 are free by now, yet the next is 4.
    EXPECT_EQ(midi->addHandler("D", calls.handler("D")), MIDIHandlerToken{4});
}

TEST_F(MIDIClientTest, HandlersAddedBeforeStartSurviveStop) {
    const auto keys = backend->addSource("Keys", false);
    midi->addHandler("A", calls.handler("A"));
    midi->start();
    // The handler is added once only. The second start has to connect the source again and still
    // find that handler.
    midi->stop();
    midi->start();
    backend->write(keys, {{0x10FA0000u}});
    settle();
    EXPECT_EQ(calls.messages(), std::vector<MIDIMessage>{MIDIMessage::start()});
}

TEST_F(MIDIClientTest, AHandlerSeesExactlyTheMessagesReceivedWhileItWasRegistered) {
    const auto keys = backend->addSource("Keys", false);
    const auto removedLater = midi->addHandler("A", calls.handler("A"));
    midi->start();
    // Hold the handler queue so that the message is received and handed over,
    // but not yet handled, when the handlers change.
    std::promise<void> release;
    // Occupies the serial queue until the promise is set. The future is shared because a plain one
    // can only be moved, which would make the closure impossible to copy.
    midi->handlerQueue().async([held = release.get_future().share()] { held.wait(); });
    backend->write(keys, {{0x20903C64u}});
    // Only the backend is drained here. Calling settle() would also wait for the handler queue,
    // which is blocked until the release below.
    backend->drain();
    // The handlers for a message are fixed when it is received, not when its item runs: A still
    // gets the note although it is removed, and B, added before the item runs, does not.
    midi->removeHandler(removedLater);
    midi->addHandler("B", calls.handler("B"));
    release.set_value();
    midi->handlerQueue().sync([] {});

    EXPECT_EQ(calls.calls(),
              (std::vector<std::pair<std::string, MIDIMessage>>{{"A", MIDIMessage::noteOn(0, 60, 100)}}));
}

TEST_F(MIDIClientTest, StartsOnceAtATimeAndAgainAfterStop) {
    midi->start();
    EXPECT_TRUE(midi->isStarted());
    try {
        midi->start();
        ADD_FAILURE() << "a second start succeeded";
    } catch (const MIDIError& error) {
        EXPECT_EQ(error, MIDIError::alreadyStarted());
    }
    // Client, input port and output port, all from the first start. The refused one created
    // nothing.
    EXPECT_EQ(backend->created().size(), 3u);

    midi->stop();
    EXPECT_FALSE(midi->isStarted());
    EXPECT_TRUE(backend->live().empty());
    midi->start();
    EXPECT_TRUE(midi->isStarted());
    const auto live = backend->live();
    // Fatal on a mismatch, since the lines below index into the list.
    ASSERT_EQ(live.size(), 3u);
    EXPECT_EQ(live[0].name, "Fuzzmoor");
    // The ref is copied from the object itself, so the comparison judges only its kind and its
    // name.
    EXPECT_EQ(live[1], (LoopbackMidiBackend::Object{live[1].ref, Kind::inputPort, "BrellinIn"}));
    EXPECT_EQ(live[2], (LoopbackMidiBackend::Object{live[2].ref, Kind::outputPort, "BrellinOut"}));
}

TEST_F(MIDIClientTest, StopBeforeStartSucceedsAndDisposesNothing) {
    midi->stop();
    midi->stop();
    EXPECT_FALSE(midi->isStarted());
    EXPECT_TRUE(backend->disposed().empty());
}

TEST_F(MIDIClientTest, StopDisposesEveryObjectInOrder) {
    midi->start();
    midi->createVirtualOutput("Fuzzmoor Out");
    midi->createVirtualInput("Fuzzmoor In");
    // Creation order gives the indexes used below: client 0, input port 1, output port 2, virtual
    // source 3, virtual destination 4.
    const auto created = backend->created();
    ASSERT_EQ(created.size(), 5u);
    midi->stop();
    // Virtual destination, virtual source, input port, output port, client.
    EXPECT_EQ(backend->disposed(),
              (std::vector<LoopbackMidiBackend::Object>{created[4], created[3], created[1], created[2], created[0]}));
}

TEST_F(MIDIClientTest, AFailedStartReportsTheStatusAndDisposesWhatItMadeInOrder) {
    struct Case {
        const char* name;
        Operation operation;
        // Whether the backend makes the object although it reports a failure. The client then has
        // to dispose it even though the call did not succeed.
        bool leavesObject;
        MIDIError error;
        // Indexes into what was created: client 0, input port 1.
        std::vector<std::size_t> disposed;
    };
    // Cleanup runs backwards through what exists: when the output port fails, the input port (1)
    // goes before the client (0) that owns it.
    const Case cases[] = {
        {"client", Operation::createClient, false, MIDIError::clientCreateFailed(-2), {}},
        {"client left behind", Operation::createClient, true, MIDIError::clientCreateFailed(-3), {0}},
        {"input port", Operation::createInputPort, false, MIDIError::portCreateFailed(-4), {0}},
        {"output port", Operation::createOutputPort, false, MIDIError::portCreateFailed(-5), {1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A backend and client per case, so that the created and disposed lists start empty and
        // the indexes hold.
        auto loopback = std::make_shared<LoopbackMidiBackend>();
        MIDI client(engine, "Fuzzmoor", loopback);
        // The injected status is read from the expected error, so the two cannot drift apart.
        loopback->injectFailure(c.operation, c.error.status(), c.leavesObject);
        try {
            client.start();
            ADD_FAILURE() << "start succeeded";
        } catch (const MIDIError& error) {
            EXPECT_EQ(error, c.error);
        }
        EXPECT_FALSE(client.isStarted());
        EXPECT_TRUE(loopback->live().empty());
        const auto created = loopback->created();
        std::vector<LoopbackMidiBackend::Object> expected;
        for (std::size_t index : c.disposed) expected.push_back(created.at(index));
        EXPECT_EQ(loopback->disposed(), expected);
        // After a failed start the client has to refuse work just as one that was never started.
        EXPECT_THROW(client.sendVirtual(MIDIMessage::clock()), MIDIError);

        // Status 0 lifts the failure. The same client must then start, which shows that the failed
        // attempt left no state behind.
        loopback->injectFailure(c.operation, 0);
        client.start();
        EXPECT_TRUE(client.isStarted());
    }
}

TEST_F(MIDIClientTest, EndpointsAndSendsNeedAStartedClient) {
    const auto synth = backend->addDestination("Synth", false);
    const MIDIDestination destination{"Synth", synth};
    // Empty SysEx messages are listed because a started client sends nothing for them. The check
    // for a started client must therefore come before that shortcut, or these calls would quietly
    // succeed.
    const std::vector<std::pair<const char*, std::function<void()>>> operations{
        {"createVirtualOutput", [&] { midi->createVirtualOutput("Out"); }},
        {"createVirtualInput", [&] { midi->createVirtualInput("In"); }},
        {"send", [&] { midi->send(MIDIMessage::noteOn(0, 60, 100), destination); }},
        {"send empty sysex", [&] { midi->send(MIDIMessage::sysex({}), destination); }},
        {"sendVirtual", [&] { midi->sendVirtual(MIDIMessage::noteOn(0, 60, 100)); }},
        {"sendVirtual empty sysex", [&] { midi->sendVirtual(MIDIMessage::sysex({})); }},
    };
    // Runs the whole list twice, on a client that was never started and on one that was stopped.
    auto expectNotStarted = [&](const char* when) {
        for (const auto& [name, operation] : operations) {
            SCOPED_TRACE(std::string(when) + " " + name);
            try {
                operation();
                ADD_FAILURE() << "succeeded";
            } catch (const MIDIError& error) {
                EXPECT_EQ(error, MIDIError::notStarted());
            }
        }
    };
    expectNotStarted("before start");
    midi->start();
    midi->stop();
    expectNotStarted("after stop");
    EXPECT_TRUE(backend->sent().empty());
    EXPECT_TRUE(backend->emitted().empty());
    // No attempts at all, rather than failed ones: the refusal comes before the backend is asked.
    EXPECT_EQ(backend->attempts(Operation::createVirtualSource), 0u);
    EXPECT_EQ(backend->attempts(Operation::createVirtualDestination), 0u);
}

TEST_F(MIDIClientTest, SendsToOneDestinationAndEmitsFromTheVirtualSource) {
    const auto synth = backend->addDestination("Synth", false);
    backend->addDestination("Other", false);
    midi->start();
    midi->createVirtualOutput("Fuzzmoor Out");
    const auto destination = destinationNamed("Synth");
    ASSERT_EQ(destination.endpointRef, synth);

    midi->send(MIDIMessage::controlChange(0, 7, 100), destination);
    // Twenty bytes need several packets at six bytes each, and the values 1 to 20 all differ, so a
    // lost or swapped byte would show.
    std::vector<std::uint8_t> payload(20);
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i + 1);
    midi->send(MIDIMessage::sysex(payload), destination);
    // An empty payload succeeds without sending: neither list below has an entry for it.
    midi->send(MIDIMessage::sysex({}), destination);
    midi->sendVirtual(MIDIMessage::noteOn(0, 60, 100));
    midi->sendVirtual(MIDIMessage::sysex({}));

    const auto output = live(Kind::outputPort);
    const auto virtualSource = live(Kind::virtualSource);
    // The long SysEx counts as one send holding all its words, and nothing goes to the destination
    // "Other".
    EXPECT_EQ(backend->sent(), (std::vector<LoopbackMidiBackend::Sent>{
                                   {output, synth, {0x20B00764u}},
                                   {output, synth, wordsOf(MIDIMessage::sysex(payload))}}));
    // An emitted entry has 0 in place of a destination, since a virtual source sends to whoever
    // listens.
    EXPECT_EQ(backend->emitted(), (std::vector<LoopbackMidiBackend::Sent>{{virtualSource, 0, {0x20903C64u}}}));
}

TEST_F(MIDIClientTest, ARefusedSendReportsItsStatusAndIsNotRetried) {
    const auto synth = backend->addDestination("Synth", false);
    midi->start();
    midi->createVirtualOutput("Out");
    struct Case {
        const char* name;
        Operation operation;
        std::function<void()> call;
    };
    const Case cases[] = {
        {"send", Operation::send, [&] { midi->send(MIDIMessage::clock(), MIDIDestination{"Synth", synth}); }},
        {"sendVirtual", Operation::emit, [&] { midi->sendVirtual(MIDIMessage::clock()); }},
    };
    // Each case injects into its own operation and lifts the failure afterwards, so the attempts
    // are counted separately.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backend->injectFailure(c.operation, -32);
        try {
            c.call();
            ADD_FAILURE() << "succeeded";
        } catch (const MIDIError& error) {
            EXPECT_EQ(error, MIDIError::sendFailed(-32));
        }
        EXPECT_EQ(backend->attempts(c.operation), 1u);
        backend->injectFailure(c.operation, 0);
    }
    EXPECT_TRUE(backend->sent().empty());
    EXPECT_TRUE(backend->emitted().empty());
}

TEST_F(MIDIClientTest, AFailedVirtualEndpointReportsItsStatus) {
    midi->start();
    backend->injectFailure(Operation::createVirtualSource, -7);
    backend->injectFailure(Operation::createVirtualDestination, -8);
    // The inner catch compares the exact error and throws it on, so that EXPECT_THROW still sees
    // it. If nothing is thrown, the outer check fails.
    EXPECT_THROW(
        try { midi->createVirtualOutput("Out"); } catch (const MIDIError& error) {
            EXPECT_EQ(error, MIDIError::virtualPortFailed(-7));
            throw;
        },
        MIDIError);
    EXPECT_THROW(
        try { midi->createVirtualInput("In"); } catch (const MIDIError& error) {
            EXPECT_EQ(error, MIDIError::virtualPortFailed(-8));
            throw;
        },
        MIDIError);
    try {
        // The client is started here, but the virtual source could not be made. That gives the
        // same error as a client that is not started.
        midi->sendVirtual(MIDIMessage::clock());
        ADD_FAILURE() << "sendVirtual without a virtual source succeeded";
    } catch (const MIDIError& error) {
        EXPECT_EQ(error, MIDIError::notStarted());
    }
}

TEST_F(MIDIClientTest, PluggingInRefreshesBothListsAndConnectsEverySourceAndUnpluggingRefreshes) {
    midi->start();
    EXPECT_TRUE(midi->sources().empty());
    EXPECT_TRUE(midi->destinations().empty());
    const auto input = live(Kind::inputPort);

    // Added without a notice: nothing changes until the platform announces it.
    const auto quiet = backend->addSource("Quiet", false);
    const auto synth = backend->addDestination("Synth", false);
    backend->drain();
    EXPECT_TRUE(midi->sources().empty());

    // This source is announced. The refresh it causes also picks up the earlier "Quiet" and
    // "Synth", and both sources are connected, not just the new one.
    const auto keys = backend->addSource("Keys");
    backend->drain();
    EXPECT_EQ(midi->sources(), (std::vector<MIDISource>{{"Quiet", quiet}, {"Keys", keys}}));
    EXPECT_EQ(midi->destinations(), (std::vector<MIDIDestination>{{"Synth", synth}}));
    EXPECT_EQ(backend->connections(input), (std::vector<platform::MidiEndpointRef>{quiet, keys}));

    midi->addHandler("A", calls.handler("A"));
    backend->write(keys, {{0x20B00764u}});
    // The last byte tells the two sources apart: 0x64 is 100 from "Keys" and 0x65 is 101 from
    // "Quiet".
    backend->write(quiet, {{0x20B00765u}});
    settle();
    EXPECT_EQ(calls.messages(), (std::vector<MIDIMessage>{MIDIMessage::controlChange(0, 7, 100),
                                                          MIDIMessage::controlChange(0, 7, 101)}));

    backend->removeEndpoint(keys);
    backend->drain();
    EXPECT_EQ(midi->sources(), (std::vector<MIDISource>{{"Quiet", quiet}}));

    // A setup change refreshes without connecting.
    const auto pads = backend->addSource("Pads", false);
    backend->postNotification(MidiNotification::setupChanged);
    backend->drain();
    EXPECT_EQ(midi->sources(), (std::vector<MIDISource>{{"Quiet", quiet}, {"Pads", pads}}));
    EXPECT_EQ(backend->connections(input), (std::vector<platform::MidiEndpointRef>{quiet}));
}

TEST_F(MIDIClientTest, UnreadableNamesShowAsUnknownAndEmptyNamesStayEmpty) {
    const auto unreadable = backend->addSource(std::nullopt, false);
    const auto empty = backend->addSource("", false);
    const auto unreadableDestination = backend->addDestination(std::nullopt, false);
    const auto emptyDestination = backend->addDestination("", false);
    midi->start();
    // No notification was posted and nothing drained, so both lists must have been filled by
    // start() itself.
    EXPECT_EQ(midi->sources(), (std::vector<MIDISource>{{"Unknown", unreadable}, {"", empty}}));
    EXPECT_EQ(midi->destinations(),
              (std::vector<MIDIDestination>{{"Unknown", unreadableDestination}, {"", emptyDestination}}));
}

TEST_F(MIDIClientTest, OwnVirtualSourceIsNeverHeardAndTheVirtualDestinationIsHandled) {
    const auto keys = backend->addSource("Keys", false);
    midi->addHandler("A", calls.handler("A"));
    midi->start();
    midi->createVirtualOutput("Fuzzmoor Out");
    midi->createVirtualInput("Fuzzmoor In");
    // Another device arriving connects every source again.
    backend->addSource("Pads");
    backend->drain();
    const auto virtualSource = live(Kind::virtualSource);
    const auto virtualDestination = live(Kind::virtualDestination);
    ASSERT_NE(virtualSource, 0u);
    // "Keys", "Pads" and the client's own virtual source: it is listed like the others, but must
    // not be connected.
    EXPECT_EQ(midi->sources().size(), 3u);

    // If the input port were connected to the virtual source, this note would come back as a first
    // message.
    midi->sendVirtual(MIDIMessage::noteOn(0, 60, 100));
    // Written straight to the virtual destination, with no connection involved: 0x80 is a
    // note-off, 0x3C note 60 and 0x40 velocity 64.
    backend->write(virtualDestination, {{0x20803C40u}});
    backend->write(keys, {{0x10FC0000u}});
    settle();
    EXPECT_EQ(calls.messages(), (std::vector<MIDIMessage>{MIDIMessage::noteOff(0, 60, 64), MIDIMessage::stop()}));
    const auto connections = backend->connections(live(Kind::inputPort));
    EXPECT_EQ(std::count(connections.begin(), connections.end(), virtualSource), 0);
}

TEST_F(MIDIClientTest, ASysExSplitOverThreePacketsArrivesOnceAfterTheEnd) {
    using platform::midi::SysExPacketStatus;
    const auto keys = backend->addSource("Keys", false);
    midi->addHandler("A", calls.handler("A"));
    midi->start();
    // Three separate writes of 6, 6 and 2 bytes, so the partial message has to be kept from one
    // delivery to the next.
    backend->write(keys, {sysexPacket(SysExPacketStatus::start, {1, 2, 3, 4, 5, 6})});
    backend->write(keys, {sysexPacket(SysExPacketStatus::continues, {7, 8, 9, 10, 11, 12})});
    settle();
    // Checked after settling, so an early, partial message would already have been recorded.
    EXPECT_TRUE(calls.messages().empty());
    backend->write(keys, {sysexPacket(SysExPacketStatus::end, {13, 14})});
    settle();
    EXPECT_EQ(calls.messages(),
              std::vector<MIDIMessage>{MIDIMessage::sysex({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14})});
}

TEST_F(MIDIClientTest, EndlessContinuePacketsStayUnderTheBoundAndTheNextCompletePacketArrivesIntact) {
    using platform::midi::SysExPacketStatus;
    const auto keys = backend->addSource("Keys", false);
    midi->addHandler("A", calls.handler("A"));
    midi->start();
    LogCapture log;
    // 1000 continue packets of 6 bytes per write: 1.2 MB in all, past the 1 MiB bound.
    MidiPacketList burst;
    std::vector<std::uint32_t> continues;
    // One burst carries 6000 payload bytes. With the 6 of the start packet, 174 bursts come to
    // 1,044,006 bytes, so the 175th of the 200 passes 1,048,576.
    for (int i = 0; i < 1000; ++i) {
        const auto packet = sysexPacket(SysExPacketStatus::continues, {1, 2, 3, 4, 5, 6});
        continues.insert(continues.end(), packet.begin(), packet.end());
    }
    burst.add(continues);
    backend->write(keys, {sysexPacket(SysExPacketStatus::start, {0x7E, 0, 0, 0, 0, 0})});
    for (int write = 0; write < 200; ++write) {
        backend->write(keys, burst);
        // Looks at the capacity ten times on the way, both before and after the bound is passed,
        // and keeps undelivered writes from piling up.
        if (write % 20 == 0) {
            backend->drain();
            EXPECT_LE(midi->sysexAccumulatorCapacity(), std::size_t{1} << 20);
        }
    }
    // Ends the message that was dropped. It must neither produce a message holding just the 9 nor
    // count as a second drop.
    backend->write(keys, {sysexPacket(SysExPacketStatus::end, {9})});
    backend->write(keys, {sysexPacket(SysExPacketStatus::complete, {0x41, 0x10, 0x42})});
    settle();

    EXPECT_LE(midi->sysexAccumulatorCapacity(), std::size_t{1} << 20);
    EXPECT_EQ(midi->droppedSysExCount(), 1u);
    EXPECT_EQ(calls.messages(), std::vector<MIDIMessage>{MIDIMessage::sysex({0x41, 0x10, 0x42})});
    std::size_t warnings = 0;
    // rfind from position 0 tests for the prefix, and the result adds 0 or 1. One warning is
    // expected for the dropped message, not one per packet.
    for (const auto& line : log.allLines()) warnings += line.rfind("[Brellin] Warning: ", 0) == 0;
    EXPECT_EQ(warnings, 1u);
}

TEST_F(MIDIClientTest, DroppingAStartedClientWhileMessagesArriveStopsItFirst) {
    const auto keys = backend->addSource("Keys", false);
    // Shared with the handler's closure, so the counter lives as long as either holds it and can
    // be read after the client is gone.
    auto handled = std::make_shared<std::atomic<int>>(0);
    midi->addHandler("A", [handled](const MIDIMessage&, const BrellinMessageContext&) { ++*handled; });
    midi->start();
    midi->createVirtualInput("In");
    // Read before the thread begins, so that the thread needs only the backend and never touches
    // the client.
    const auto virtualDestination = live(Kind::virtualDestination);
    std::atomic<bool> writing{true};
    std::thread device([&] {
        for (int round = 0; writing; ++round) {
            // Each round also begins a SysEx that is not ended, so the client is taken down with a
            // partial message pending.
            backend->write(keys, {{0x20903C64u}, sysexPacket(platform::midi::SysExPacketStatus::start, {1, 2})});
            backend->write(virtualDestination, {{0x10F80000u}});
            // Makes the client refresh and reconnect while it is being taken down.
            backend->postNotification(MidiNotification::objectAdded);
            if (round % 16 == 0) backend->drain();
        }
    });
    while (handled->load() < 200) std::this_thread::yield();
    // Destroys the client without a stop() while the device thread is still writing and notifying.
    midi.reset();
    // Gone with the client: its objects, and with them every way back into it.
    EXPECT_TRUE(backend->live().empty());
    // Taken while the thread may still be writing. Any handler run after this point would raise
    // the count and fail the comparison below.
    const int handledWhenGone = handled->load();
    writing = false;
    device.join();
    backend->drain();
    EXPECT_EQ(handled->load(), handledWhenGone);
    // Client, input port, output port and virtual destination. The source "Keys" belongs to the
    // device and is not among them.
    EXPECT_EQ(backend->disposed().size(), 4u);
}

TEST(MIDIErrorTest, TextIsTheCaseNameWithTheStatusForTheFirstFourCases) {
    // The status 0 case shows that the number is printed because of the kind of error, not because
    // the status differs from 0.
    const std::pair<MIDIError, const char*> cases[] = {
        {MIDIError::clientCreateFailed(-2), "clientCreateFailed(-2)"},
        {MIDIError::portCreateFailed(-19), "portCreateFailed(-19)"},
        {MIDIError::virtualPortFailed(0), "virtualPortFailed(0)"},
        {MIDIError::sendFailed(-32), "sendFailed(-32)"},
        {MIDIError::notStarted(), "notStarted"},
        {MIDIError::alreadyStarted(), "alreadyStarted"},
        {MIDIError::threadDidNotExit(), "threadDidNotExit"},
    };
    for (const auto& [error, text] : cases) EXPECT_STREQ(error.what(), text);
    // Errors are equal only if both kind and status match: the first line varies the status, the
    // second the kind.
    EXPECT_NE(MIDIError::sendFailed(-1), MIDIError::sendFailed(-2));
    EXPECT_NE(MIDIError::sendFailed(-1), MIDIError::portCreateFailed(-1));
}

}  // namespace
}  // namespace fuzzmoor::test
