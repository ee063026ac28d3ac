#pragma once
// An in-process MIDI service for tests. Tests stand in for the rest of the
// system: they add and remove fake sources and destinations (names that
// cannot be read included), write packets from a fake source or into a
// virtual destination, and read back what a client sent, emitted, created and
// disposed. Failures of creation and sending are injected as statuses.
//
// As a platform service would, the backend delivers packets and notifications
// on a thread of its own, one at a time and in the order they were posted,
// never while holding its lock. `drain` waits until everything posted so far
// has been delivered, so tests wait on a condition rather than a clock.
//
// Like the platform it models, the backend lists a client's virtual source
// among the sources and its virtual destination among the destinations, and
// announces both with an "added" notification: a client that connected its
// own virtual source to its own input would hear its own output.
#include "Platform/Midi/MidiBackend.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace platform {

class LoopbackMidiBackend final : public MidiBackend {
public:
    enum class ObjectKind { client, inputPort, outputPort, virtualSource, virtualDestination };
    /// Where a failure can be injected.
    enum class Operation {
        createClient,
        createInputPort,
        createOutputPort,
        createVirtualSource,
        createVirtualDestination,
        send,
        emit,
    };

    struct Object {
        MidiObjectRef ref = 0;
        ObjectKind kind = ObjectKind::client;
        std::string name;
        friend bool operator==(const Object&, const Object&) = default;
    };
    /// One accepted `send` or `emit` (`destination` 0 for an emit).
    struct Sent {
        MidiObjectRef from = 0;
        MidiEndpointRef destination = 0;
        std::vector<std::uint32_t> words;
        friend bool operator==(const Sent&, const Sent&) = default;
    };

    /// What an unknown port, endpoint or client is answered with.
    static constexpr MidiStatus unknownObjectStatus = -2;

    LoopbackMidiBackend();
    /// Joins the delivery thread; undelivered items are dropped.
    ~LoopbackMidiBackend() override;
    LoopbackMidiBackend(const LoopbackMidiBackend&) = delete;
    LoopbackMidiBackend& operator=(const LoopbackMidiBackend&) = delete;

    // MidiBackend
    std::string name() const override { return "loopback"; }
    MidiCreated createClient(const std::string& clientName, MidiNotifyCallback notify) override;
    MidiCreated createInputPort(MidiObjectRef client, const std::string& portName,
                                MidiReceiveCallback receive) override;
    MidiCreated createOutputPort(MidiObjectRef client, const std::string& portName) override;
    MidiCreated createVirtualSource(MidiObjectRef client, const std::string& endpointName) override;
    MidiCreated createVirtualDestination(MidiObjectRef client, const std::string& endpointName,
                                         MidiReceiveCallback receive) override;
    std::vector<MidiEndpointInfo> sources() override;
    std::vector<MidiEndpointInfo> destinations() override;
    MidiStatus connectSource(MidiObjectRef inputPort, MidiEndpointRef source) override;
    MidiStatus send(MidiObjectRef outputPort, MidiEndpointRef destination,
                    std::span<const std::uint32_t> words) override;
    MidiStatus emit(MidiObjectRef virtualSource, std::span<const std::uint32_t> words) override;
    void dispose(MidiObjectRef object) override;

    // The rest of the system.

    /// A device or another program's port; `name` empty-optional when its
    /// name cannot be read. Posts "added" to every client unless `announce`
    /// is false.
    MidiEndpointRef addSource(std::optional<std::string> name, bool announce = true);
    MidiEndpointRef addDestination(std::optional<std::string> name, bool announce = true);
    /// Unplugs a fake endpoint and posts "removed".
    void removeEndpoint(MidiEndpointRef endpoint);
    /// Posts a notification to every client.
    void postNotification(MidiNotification notification);
    /// Writes `packets` from a fake source (or a virtual source) to every input
    /// port connected to it, or into a virtual destination. Delivered later,
    /// on the backend's thread.
    void write(MidiEndpointRef endpoint, MidiPacketList packets);
    /// Waits until everything posted before the call has been delivered.
    void drain();

    /// Makes every later call of `operation` fail with `status` (0: succeed
    /// again). A failed client creation with `leavesObject` still hands back
    /// a client reference, as some platforms do, for the caller to dispose.
    void injectFailure(Operation operation, MidiStatus status, bool leavesObject = false);
    /// Calls of `operation` so far, failed ones included.
    std::size_t attempts(Operation operation) const;

    std::vector<Sent> sent() const;
    std::vector<Sent> emitted() const;
    /// Every object created, in order, and every object disposed, in order
    /// (a client's ports and endpoints follow the client when it takes them).
    std::vector<Object> created() const;
    std::vector<Object> disposed() const;
    /// Objects that exist now.
    std::vector<Object> live() const;
    /// The sources connected to an input port, in the order first connected.
    std::vector<MidiEndpointRef> connections(MidiObjectRef inputPort) const;

private:
    struct LiveObject {
        Object object;
        MidiObjectRef client = 0;
        MidiNotifyCallback notify;
        MidiReceiveCallback receive;
        std::vector<MidiEndpointRef> connections;
    };
    struct FakeEndpoint {
        bool isSource = true;
        std::optional<std::string> name;
    };
    struct Failure {
        MidiStatus status = 0;
        bool leavesObject = false;
    };

    MidiCreated createObject(Operation operation, ObjectKind kind, MidiObjectRef client, const std::string& name,
                             MidiNotifyCallback notify, MidiReceiveCallback receive);
    std::vector<MidiEndpointInfo> endpoints(bool wantSources);
    MidiStatus deliverWords(Operation operation, MidiObjectRef from, MidiEndpointRef destination,
                            std::span<const std::uint32_t> words, ObjectKind fromKind);
    using Item = std::function<void(std::unique_lock<std::mutex>&)>;
    void post(Item item);
    void postToClients(MidiNotification notification);
    void postToInputsListeningTo(MidiEndpointRef source, const MidiPacketList& packets);
    void runDelivery();
    // On the delivery thread, with `lock` held: calls each object's callback
    // in turn outside the lock, looking each up afresh so that an object
    // disposed meanwhile is skipped.
    void callReceive(std::unique_lock<std::mutex>& lock, const std::vector<MidiObjectRef>& targets,
                     const MidiPacketList& packets);
    void callNotify(std::unique_lock<std::mutex>& lock, MidiNotification notification);

    mutable std::mutex _mutex;
    std::condition_variable _changed;
    std::map<MidiObjectRef, LiveObject> _objects;
    std::map<MidiEndpointRef, FakeEndpoint> _fakes;
    MidiObjectRef _nextRef = 0x100;
    std::map<Operation, Failure> _failures;
    std::map<Operation, std::size_t> _attempts;
    std::vector<Sent> _sent;
    std::vector<Sent> _emitted;
    std::vector<Object> _created;
    std::vector<Object> _disposed;

    std::deque<Item> _items;
    std::uint64_t _posted = 0;
    std::uint64_t _delivered = 0;
    bool _callbackRunning = false;
    bool _stopping = false;
    std::thread::id _deliveryThreadId;
    std::thread _deliveryThread;
};

}  // namespace platform
