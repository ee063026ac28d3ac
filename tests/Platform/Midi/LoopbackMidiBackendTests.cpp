/*
 * Drives a MIDI backend that needs no devices: tests plug in fake endpoints, write packets as if a
 * source had played them, and inspect what the backend sent, emitted, disposed or still holds.
 * Callbacks arrive on a thread of the backend's own, so tests call drain before they compare
 * delivered results and take a mutex to read them. Further cases inject failures, check that
 * disposal waits for a running callback, and cover the backend that refuses every client.
 */
#include "Platform/Midi/LoopbackMidiBackend.h"
#include "Platform/Midi/NoMidiBackend.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>

namespace platform {
namespace {

using Kind = LoopbackMidiBackend::ObjectKind;
using Operation = LoopbackMidiBackend::Operation;

// Collects received packets under a mutex, because the callback runs on a different thread from
// the test that reads them. The callback holds a plain pointer to this object, so it must not run
// once the object is gone.
struct Inbox {
    std::mutex mutex;
    std::vector<std::vector<std::uint32_t>> packets;
    std::thread::id thread;

    MidiReceiveCallback callback() {
        return [this](const MidiPacketList& list) {
            std::lock_guard lock(mutex);
            thread = std::this_thread::get_id();
            // The words are copied out so they can be compared after the callback has returned.
            // Each packet gets its own entry, which keeps packet boundaries visible however the
            // packets were grouped into lists.
            for (std::size_t i = 0; i < list.size(); ++i) packets.emplace_back(list[i].begin(), list[i].end());
        };
    }
};

TEST(LoopbackMidiBackendTests, DeliversWhatAConnectedSourceWritesInOrderOnItsOwnThread) {
    LoopbackMidiBackend backend;
    Inbox inbox;
    const auto client = backend.createClient("Test", nullptr);
    const auto input = backend.createInputPort(client.ref, "In", inbox.callback());
    ASSERT_EQ(client.status, 0);
    ASSERT_EQ(input.status, 0);
    const auto connected = backend.addSource("Keys");
    const auto unconnected = backend.addSource("Pads");
    ASSERT_EQ(backend.connectSource(input.ref, connected), 0);
    // Connecting the same pair again succeeds but adds no second connection; otherwise each packet
    // would arrive twice.
    ASSERT_EQ(backend.connectSource(input.ref, connected), 0);
    EXPECT_EQ(backend.connections(input.ref), std::vector<MidiEndpointRef>{connected});

    // One write carries two packets, of one word and two words, and they must arrive as separate
    // entries. The write from the unconnected source falls between two connected ones, so a leak
    // would show up in the middle of the expected list.
    backend.write(connected, {{0x20903C64u}, {0x30160102u, 0x03040506u}});
    backend.write(unconnected, {{0x20803C00u}});
    backend.write(connected, {{0x10F80000u}});
    backend.drain();

    std::lock_guard lock(inbox.mutex);
    EXPECT_EQ(inbox.packets, (std::vector<std::vector<std::uint32_t>>{
                                 {0x20903C64u}, {0x30160102u, 0x03040506u}, {0x10F80000u}}));
    EXPECT_NE(inbox.thread, std::this_thread::get_id());
}

TEST(LoopbackMidiBackendTests, ListsFakeAndVirtualEndpointsWithStableReferencesAndUnreadableNames) {
    LoopbackMidiBackend backend;
    const auto keys = backend.addSource("Keys");
    // A name that cannot be read is nullopt and stays distinct from a name that is readable but
    // empty, so both are listed side by side.
    const auto blank = backend.addSource(std::nullopt);
    const auto empty = backend.addSource("");
    const auto synth = backend.addDestination("Synth");
    const auto client = backend.createClient("Test", nullptr);
    const auto out = backend.createVirtualSource(client.ref, "Out");
    const auto in = backend.createVirtualDestination(client.ref, "In", nullptr);

    // Fake and virtual endpoints share one list, in the order they were created.
    EXPECT_EQ(backend.sources(), (std::vector<MidiEndpointInfo>{
                                     {keys, "Keys"}, {blank, std::nullopt}, {empty, ""}, {out.ref, "Out"}}));
    EXPECT_EQ(backend.destinations(), (std::vector<MidiEndpointInfo>{{synth, "Synth"}, {in.ref, "In"}}));

    // Removing an entry from the middle must leave the references of the others unchanged.
    backend.removeEndpoint(blank);
    EXPECT_EQ(backend.sources(), (std::vector<MidiEndpointInfo>{{keys, "Keys"}, {empty, ""}, {out.ref, "Out"}}));
}

TEST(LoopbackMidiBackendTests, AnnouncesPluggingAndUnpluggingToEveryClient) {
    LoopbackMidiBackend backend;
    std::mutex mutex;
    std::vector<MidiNotification> seen;
    const auto client = backend.createClient("Test", [&](MidiNotification notification) {
        std::lock_guard lock(mutex);
        seen.push_back(notification);
    });
    const auto source = backend.addSource("Keys");
    backend.removeEndpoint(source);
    backend.postNotification(MidiNotification::setupChanged);
    // Virtual endpoints are announced like plugged ones, even to the client that created them. The
    // five expected notifications match, in order, the add, the removal, the posted change, this
    // creation and the dispose after it.
    const auto virtualSource = backend.createVirtualSource(client.ref, "Out");
    backend.dispose(virtualSource.ref);
    backend.drain();

    std::lock_guard lock(mutex);
    EXPECT_EQ(seen, (std::vector<MidiNotification>{MidiNotification::objectAdded, MidiNotification::objectRemoved,
                                                   MidiNotification::setupChanged, MidiNotification::objectAdded,
                                                   MidiNotification::objectRemoved}));
}

TEST(LoopbackMidiBackendTests, RecordsSendsAndEmitsAndLoopsEmitsBackToListeningInputs) {
    LoopbackMidiBackend backend;
    Inbox inbox;
    const auto client = backend.createClient("Test", nullptr);
    const auto input = backend.createInputPort(client.ref, "In", inbox.callback());
    const auto output = backend.createOutputPort(client.ref, "Out");
    const auto virtualSource = backend.createVirtualSource(client.ref, "V");
    const auto destination = backend.addDestination("Synth");
    const std::vector<std::uint32_t> words{0x20B00764u};

    EXPECT_EQ(backend.send(output.ref, destination, words), 0);
    // A send needs a known destination and an output port to leave from. An unknown reference and
    // an input port used as the sender are refused with the same status.
    EXPECT_EQ(backend.send(output.ref, 0xDEADu, words), LoopbackMidiBackend::unknownObjectStatus);
    EXPECT_EQ(backend.send(input.ref, destination, words), LoopbackMidiBackend::unknownObjectStatus);
    ASSERT_EQ(backend.connectSource(input.ref, virtualSource.ref), 0);
    EXPECT_EQ(backend.emit(virtualSource.ref, words), 0);
    backend.drain();

    // The two refused sends leave no record, so just the first one is listed.
    EXPECT_EQ(backend.sent(), (std::vector<LoopbackMidiBackend::Sent>{{output.ref, destination, words}}));
    // An emit has no single destination, so its record carries 0 in that place.
    EXPECT_EQ(backend.emitted(), (std::vector<LoopbackMidiBackend::Sent>{{virtualSource.ref, 0, words}}));
    std::lock_guard lock(inbox.mutex);
    EXPECT_EQ(inbox.packets, std::vector<std::vector<std::uint32_t>>{words});
}

TEST(LoopbackMidiBackendTests, InjectedFailuresRefuseEachOperationWithTheirStatus) {
    struct Case {
        Operation operation;
        MidiStatus status;
    };
    for (const Case& c : {Case{Operation::createClient, -11}, Case{Operation::createInputPort, -12},
                          Case{Operation::createOutputPort, -13}, Case{Operation::createVirtualSource, -14},
                          Case{Operation::createVirtualDestination, -15}, Case{Operation::send, -16},
                          Case{Operation::emit, -17}}) {
        SCOPED_TRACE(static_cast<int>(c.operation));
        LoopbackMidiBackend backend;
        // These objects are made before the failure is injected, so send and emit have valid
        // references to work with even when creating a port or a virtual source is the operation
        // that fails.
        const auto healthy = backend.createClient("Healthy", nullptr);
        const auto healthyOutput = backend.createOutputPort(healthy.ref, "Out");
        const auto healthySource = backend.createVirtualSource(healthy.ref, "VS");
        const auto fake = backend.addDestination("D");
        // The setup above already counts as attempts. For createOutputPort this is 1, and the
        // refused call below must raise it to 2, since failed calls count too.
        const std::size_t before = backend.attempts(c.operation);
        backend.injectFailure(c.operation, c.status);
        const auto client = backend.createClient("Test", nullptr);
        if (c.operation == Operation::createClient) {
            EXPECT_EQ(client.status, c.status);
            EXPECT_EQ(client.ref, 0u);
            // The three live objects are the healthy client, its output port and its virtual
            // source. The fake destination is not counted.
            EXPECT_EQ(backend.live().size(), 3u);
            continue;
        }
        const std::vector<std::uint32_t> words{0x10F80000u};
        const MidiStatus statuses[] = {backend.createInputPort(client.ref, "In", nullptr).status,
                                       backend.createOutputPort(client.ref, "Out").status,
                                       backend.createVirtualSource(client.ref, "VS").status,
                                       backend.createVirtualDestination(client.ref, "VD", nullptr).status,
                                       backend.send(healthyOutput.ref, fake, words),
                                       backend.emit(healthySource.ref, words)};
        // The array order relies on the enum values: createInputPort to emit must be 1 to 6. For
        // send, value 5, the entry at i = 4 must be -16 and the other five 0.
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(statuses[i], static_cast<int>(c.operation) == i + 1 ? c.status : 0) << i;
        EXPECT_EQ(backend.attempts(c.operation), before + 1);
    }

    LoopbackMidiBackend backend;
    // With the third argument true, the call reports the failure yet still leaves a live object
    // and returns its reference, so a non-zero status does not prove that there is nothing to
    // dispose.
    backend.injectFailure(Operation::createClient, -5, true);
    const auto partial = backend.createClient("Test", nullptr);
    EXPECT_EQ(partial.status, -5);
    EXPECT_NE(partial.ref, 0u);
    EXPECT_EQ(backend.live().size(), 1u);
}

TEST(LoopbackMidiBackendTests, DisposingAClientTakesItsObjectsAndReferencesThatAreGoneAreIgnored) {
    LoopbackMidiBackend backend;
    const auto client = backend.createClient("Test", nullptr);
    const auto input = backend.createInputPort(client.ref, "In", nullptr);
    const auto output = backend.createOutputPort(client.ref, "Out");
    backend.dispose(output.ref);
    backend.dispose(client.ref);
    // The input port already went with its client, so this call and the one for reference 0 change
    // nothing. The record lists the client ahead of the port it took along, and the output port
    // disposed earlier appears once.
    backend.dispose(input.ref);
    backend.dispose(0);

    EXPECT_EQ(backend.disposed(), (std::vector<LoopbackMidiBackend::Object>{{output.ref, Kind::outputPort, "Out"},
                                                                            {client.ref, Kind::client, "Test"},
                                                                            {input.ref, Kind::inputPort, "In"}}));
    EXPECT_TRUE(backend.live().empty());
}

TEST(LoopbackMidiBackendTests, DisposeWaitsForARunningCallbackAndNoneBeginsAfterIt) {
    LoopbackMidiBackend backend;
    std::promise<void> entered;
    std::promise<void> release;
    auto released = release.get_future().share();
    std::atomic<int> calls{0};
    std::atomic<bool> disposeReturned{false};
    std::atomic<bool> callbackSawDisposeReturned{false};
    const auto client = backend.createClient("Test", nullptr);
    const auto input = backend.createInputPort(client.ref, "In", [&](const MidiPacketList&) {
        // Only the first call blocks. A second call to set_value on the same promise would throw,
        // so later calls must skip this branch.
        if (calls.fetch_add(1) == 0) {
            entered.set_value();
            released.wait();
        }
        // Were dispose to return while this callback was still held, the flag would already be set
        // here and the test would fail.
        if (disposeReturned) callbackSawDisposeReturned = true;
    });
    const auto source = backend.addSource("Keys", false);
    backend.connectSource(input.ref, source);
    backend.write(source, {{0x10F80000u}});
    // The second packet is written while the first is on its way to being held in the callback.
    // Dispose must keep it from being delivered, which the final count of 1 checks.
    backend.write(source, {{0x10F80000u}});
    entered.get_future().wait();

    // Dispose blocks until the callback returns, and the test thread is the one that releases the
    // callback, so calling dispose directly here would deadlock.
    std::thread disposer([&] {
        backend.dispose(client.ref);
        disposeReturned = true;
    });
    // The callback is held inside; dispose can only return once it is let go.
    while (backend.live().size() != 0) std::this_thread::yield();
    // The live list is already empty at this point, so the objects leave it before dispose has
    // finished waiting.
    EXPECT_FALSE(disposeReturned);
    release.set_value();
    disposer.join();
    // Draining lets any packet still queued come through before the calls are counted.
    backend.drain();

    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(callbackSawDisposeReturned);
}

TEST(NoMidiBackendTests, RefusesEveryClientWithItsStatus) {
    // The status given to the constructor is what each createClient call must report, together
    // with a zero reference.
    NoMidiBackend backend(-19);
    const auto client = backend.createClient("Test", nullptr);
    EXPECT_EQ(client.status, -19);
    EXPECT_EQ(client.ref, 0u);
    EXPECT_TRUE(backend.sources().empty());
    EXPECT_TRUE(backend.destinations().empty());
}

}  // namespace
}  // namespace platform
