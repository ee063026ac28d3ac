/*
 * Plays a MIDI system in memory: clients, ports and virtual endpoints live in one map, fake
 * outside endpoints in another, and logs keep what was created, sent, emitted and disposed. One
 * mutex guards all of it. Calls that must reach a client only queue an item; a single delivery
 * thread runs the items in the order posted and lets go of the mutex around each callback, so a
 * callback may call back into the backend. Who receives an item is settled when it runs, not when
 * it is posted.
 */
#include "Platform/Midi/LoopbackMidiBackend.h"

#include <algorithm>
#include <utility>

namespace platform {

namespace {

// Covers created objects only; a fake endpoint has no kind and carries an isSource flag instead.
bool isSourceKind(LoopbackMidiBackend::ObjectKind kind) {
    return kind == LoopbackMidiBackend::ObjectKind::virtualSource;
}

bool isDestinationKind(LoopbackMidiBackend::ObjectKind kind) {
    return kind == LoopbackMidiBackend::ObjectKind::virtualDestination;
}

}  // namespace

LoopbackMidiBackend::LoopbackMidiBackend() {
    _deliveryThread = std::thread([this] { runDelivery(); });
    std::unique_lock lock(_mutex);
    // Waits until the thread has stored its id, since dispose compares against that id to tell
    // whether it is being called from a callback.
    _changed.wait(lock, [this] { return _deliveryThreadId != std::thread::id(); });
}

LoopbackMidiBackend::~LoopbackMidiBackend() {
    {
        std::lock_guard lock(_mutex);
        // Set under the lock so that the delivery thread cannot check the flag, miss the change
        // and then sleep through the notify. Items still queued are dropped; a callback already
        // running is waited for by the join, so the backend must not be destroyed from one.
        _stopping = true;
    }
    _changed.notify_all();
    _deliveryThread.join();
}

void LoopbackMidiBackend::runDelivery() {
    std::unique_lock lock(_mutex);
    _deliveryThreadId = std::this_thread::get_id();
    _changed.notify_all();
    for (;;) {
        _changed.wait(lock, [this] { return _stopping || !_items.empty(); });
        if (_stopping) return;
        // Taken off the queue before it runs, because the item may release the lock and other
        // threads may then post.
        Item item = std::move(_items.front());
        _items.pop_front();
        // The item starts with the lock held and gets the lock itself, so that it can release it
        // around a callback; it must hand it back locked.
        item(lock);
        // Counted only once the item has finished, so drain returns after the callbacks have, not
        // merely after the queue is empty.
        ++_delivered;
        _changed.notify_all();
    }
}

void LoopbackMidiBackend::post(Item item) {
    // The caller holds the lock.
    _items.push_back(std::move(item));
    ++_posted;
    _changed.notify_all();
}

// Waits for what was posted before the call, not for what callbacks post meanwhile: with 5 posted
// and 3 delivered it returns at 5 delivered, even if a sixth item has been queued by then. It must
// not be called from a callback, whose own item is not counted until it returns. Shutdown also
// ends the wait.
void LoopbackMidiBackend::drain() {
    std::unique_lock lock(_mutex);
    const std::uint64_t target = _posted;
    _changed.wait(lock, [&] { return _stopping || _delivered >= target; });
}

void LoopbackMidiBackend::callReceive(std::unique_lock<std::mutex>& lock, const std::vector<MidiObjectRef>& targets,
                                      const MidiPacketList& packets) {
    for (MidiObjectRef target : targets) {
        if (_stopping) return;
        // Looked up afresh for each target: the lock was free during the previous callback, so
        // this one may have been disposed since the list was made.
        auto found = _objects.find(target);
        if (found == _objects.end() || !found->second.receive) continue;
        // A copy, because the object may be disposed, and its stored callback destroyed with it,
        // while the call is running.
        MidiReceiveCallback receive = found->second.receive;
        _callbackRunning = true;
        lock.unlock();
        receive(packets);
        // Destroys the copy, and whatever it captured, while the lock is free and before the
        // callback counts as over. A dispose waiting on another thread thus returns only after the
        // captures held here are released.
        receive = nullptr;
        lock.lock();
        _callbackRunning = false;
        _changed.notify_all();
    }
}

void LoopbackMidiBackend::callNotify(std::unique_lock<std::mutex>& lock, MidiNotification notification) {
    // References are collected first, since the map may change whenever the lock is released for a
    // callback and an iterator into it would not survive that.
    std::vector<MidiObjectRef> clients;
    for (const auto& [ref, live] : _objects)
        if (live.object.kind == ObjectKind::client) clients.push_back(ref);
    for (MidiObjectRef client : clients) {
        if (_stopping) return;
        auto found = _objects.find(client);
        if (found == _objects.end() || !found->second.notify) continue;
        MidiNotifyCallback notify = found->second.notify;
        _callbackRunning = true;
        lock.unlock();
        notify(notification);
        notify = nullptr;
        lock.lock();
        _callbackRunning = false;
        _changed.notify_all();
    }
}

// A client created after the posting but before the item runs is notified too, and one disposed in
// between is not.
void LoopbackMidiBackend::postToClients(MidiNotification notification) {
    post([this, notification](std::unique_lock<std::mutex>& lock) { callNotify(lock, notification); });
}

void LoopbackMidiBackend::postToInputsListeningTo(MidiEndpointRef source, const MidiPacketList& packets) {
    // Listeners are looked up at delivery. If a source emits and is disposed before the item runs,
    // its connections are already gone and nobody receives the packets.
    post([this, source, packets](std::unique_lock<std::mutex>& lock) {
        std::vector<MidiObjectRef> inputs;
        for (const auto& [ref, live] : _objects) {
            if (live.object.kind != ObjectKind::inputPort) continue;
            if (std::find(live.connections.begin(), live.connections.end(), source) != live.connections.end())
                inputs.push_back(ref);
        }
        callReceive(lock, inputs, packets);
    });
}

MidiCreated LoopbackMidiBackend::createObject(Operation operation, ObjectKind kind, MidiObjectRef client,
                                              const std::string& name, MidiNotifyCallback notify,
                                              MidiReceiveCallback receive) {
    std::lock_guard lock(_mutex);
    // Counted before anything can fail, so refused calls show up in attempts() as well.
    ++_attempts[operation];
    const Failure failure = _failures[operation];
    // An injected failure normally stops here. One with leavesObject goes on to create the object
    // and returns the failing status together with a usable reference, which the caller then has
    // to dispose; no objectAdded is sent for it.
    if (failure.status != 0 && !failure.leavesObject) return {failure.status, 0};
    if (kind != ObjectKind::client) {
        auto owner = _objects.find(client);
        if (owner == _objects.end() || owner->second.object.kind != ObjectKind::client)
            return {unknownObjectStatus, 0};
    }
    const MidiObjectRef ref = _nextRef++;
    LiveObject live;
    live.object = Object{ref, kind, name};
    // A client is recorded as its own owner, which is why dispose has to leave it out when it
    // gathers what the client owns.
    live.client = kind == ObjectKind::client ? ref : client;
    live.notify = std::move(notify);
    live.receive = std::move(receive);
    _objects.emplace(ref, std::move(live));
    // A separate log entry that stays after the object is disposed.
    _created.push_back(Object{ref, kind, name});
    if (failure.status == 0 && (isSourceKind(kind) || isDestinationKind(kind)))
        postToClients(MidiNotification::objectAdded);
    return {failure.status, ref};
}

MidiCreated LoopbackMidiBackend::createClient(const std::string& clientName, MidiNotifyCallback notify) {
    return createObject(Operation::createClient, ObjectKind::client, 0, clientName, std::move(notify), nullptr);
}

MidiCreated LoopbackMidiBackend::createInputPort(MidiObjectRef client, const std::string& portName,
                                                 MidiReceiveCallback receive) {
    return createObject(Operation::createInputPort, ObjectKind::inputPort, client, portName, nullptr,
                        std::move(receive));
}

MidiCreated LoopbackMidiBackend::createOutputPort(MidiObjectRef client, const std::string& portName) {
    return createObject(Operation::createOutputPort, ObjectKind::outputPort, client, portName, nullptr, nullptr);
}

MidiCreated LoopbackMidiBackend::createVirtualSource(MidiObjectRef client, const std::string& endpointName) {
    return createObject(Operation::createVirtualSource, ObjectKind::virtualSource, client, endpointName, nullptr,
                        nullptr);
}

MidiCreated LoopbackMidiBackend::createVirtualDestination(MidiObjectRef client, const std::string& endpointName,
                                                          MidiReceiveCallback receive) {
    return createObject(Operation::createVirtualDestination, ObjectKind::virtualDestination, client, endpointName,
                        nullptr, std::move(receive));
}

std::vector<MidiEndpointInfo> LoopbackMidiBackend::endpoints(bool wantSources) {
    // Fake and virtual endpoints share one reference counter, so ordering by
    // reference lists them in the order they appeared.
    std::lock_guard lock(_mutex);
    // The two maps never share a key, as both take their references from _nextRef. A fake endpoint
    // may have no name; a virtual one always has the name it was created with.
    std::map<MidiEndpointRef, std::optional<std::string>> found;
    for (const auto& [ref, fake] : _fakes)
        if (fake.isSource == wantSources) found.emplace(ref, fake.name);
    for (const auto& [ref, live] : _objects)
        if (wantSources ? isSourceKind(live.object.kind) : isDestinationKind(live.object.kind))
            found.emplace(ref, live.object.name);
    std::vector<MidiEndpointInfo> list;
    for (auto& [ref, name] : found) list.push_back(MidiEndpointInfo{ref, std::move(name)});
    return list;
}

std::vector<MidiEndpointInfo> LoopbackMidiBackend::sources() { return endpoints(true); }

std::vector<MidiEndpointInfo> LoopbackMidiBackend::destinations() { return endpoints(false); }

// Accepts a fake source or a virtual one. Unlike send and emit, it neither counts attempts nor
// consults injected failures.
MidiStatus LoopbackMidiBackend::connectSource(MidiObjectRef inputPort, MidiEndpointRef source) {
    std::lock_guard lock(_mutex);
    auto port = _objects.find(inputPort);
    if (port == _objects.end() || port->second.object.kind != ObjectKind::inputPort) return unknownObjectStatus;
    auto fake = _fakes.find(source);
    auto virtualSource = _objects.find(source);
    const bool isSource = (fake != _fakes.end() && fake->second.isSource) ||
                          (virtualSource != _objects.end() && isSourceKind(virtualSource->second.object.kind));
    if (!isSource) return unknownObjectStatus;
    auto& connections = port->second.connections;
    // Connecting the same source again succeeds but adds no second entry.
    if (std::find(connections.begin(), connections.end(), source) == connections.end()) connections.push_back(source);
    return 0;
}

MidiStatus LoopbackMidiBackend::send(MidiObjectRef outputPort, MidiEndpointRef destination,
                                     std::span<const std::uint32_t> words) {
    std::lock_guard lock(_mutex);
    ++_attempts[Operation::send];
    // An injected failure comes before the reference checks, and only its status matters here;
    // nothing is logged or delivered.
    if (const MidiStatus failure = _failures[Operation::send].status; failure != 0) return failure;
    auto port = _objects.find(outputPort);
    if (port == _objects.end() || port->second.object.kind != ObjectKind::outputPort) return unknownObjectStatus;
    auto fake = _fakes.find(destination);
    auto virtualDestination = _objects.find(destination);
    if (fake != _fakes.end() && !fake->second.isSource) {
        // A fake destination has no callback, so the log entry is the whole effect.
        _sent.push_back(Sent{outputPort, destination, {words.begin(), words.end()}});
        return 0;
    }
    if (virtualDestination == _objects.end() || !isDestinationKind(virtualDestination->second.object.kind))
        return unknownObjectStatus;
    _sent.push_back(Sent{outputPort, destination, {words.begin(), words.end()}});
    MidiPacketList packets;
    packets.add(words);
    // The destination is looked up again at delivery: if it is disposed first, the words stay in
    // sent() but reach nobody.
    post([this, destination, packets](std::unique_lock<std::mutex>& held) {
        callReceive(held, {destination}, packets);
    });
    return 0;
}

MidiStatus LoopbackMidiBackend::emit(MidiObjectRef virtualSource, std::span<const std::uint32_t> words) {
    std::lock_guard lock(_mutex);
    ++_attempts[Operation::emit];
    if (const MidiStatus failure = _failures[Operation::emit].status; failure != 0) return failure;
    auto source = _objects.find(virtualSource);
    if (source == _objects.end() || !isSourceKind(source->second.object.kind)) return unknownObjectStatus;
    // Logged whether or not an input listens; the destination is 0 because an emission names none.
    _emitted.push_back(Sent{virtualSource, 0, {words.begin(), words.end()}});
    MidiPacketList packets;
    packets.add(words);
    postToInputsListeningTo(virtualSource, packets);
    return 0;
}

void LoopbackMidiBackend::dispose(MidiObjectRef object) {
    std::unique_lock lock(_mutex);
    auto found = _objects.find(object);
    // An unknown or already disposed reference is ignored, so disposing twice does no harm.
    if (found == _objects.end()) return;
    // The references are gathered before anything is erased, so the map is not changed while it is
    // being walked. A client takes all its ports and virtual endpoints with it.
    std::vector<MidiObjectRef> gone{object};
    if (found->second.object.kind == ObjectKind::client)
        for (const auto& [ref, live] : _objects)
            if (ref != object && live.client == object) gone.push_back(ref);
    bool endpointGone = false;
    for (MidiObjectRef ref : gone) {
        auto live = _objects.find(ref);
        endpointGone = endpointGone || isSourceKind(live->second.object.kind) ||
                       isDestinationKind(live->second.object.kind);
        _disposed.push_back(live->second.object);
        _objects.erase(live);
    }
    // Inputs of other clients may have been connected to a source that has just gone.
    for (auto& [ref, live] : _objects)
        std::erase_if(live.connections, [&](MidiEndpointRef source) {
            return std::find(gone.begin(), gone.end(), source) != gone.end();
        });
    // One notification however many endpoints went: a client with three virtual sources causes a
    // single objectRemoved. The disposed client is already out of the map and does not get it.
    if (endpointGone) postToClients(MidiNotification::objectRemoved);
    // Waits out a callback in progress, whichever object it belongs to, so that the disposed
    // object's callback is not running once this returns. The caller must therefore hold no lock
    // that callback needs. On the delivery thread the running callback is the caller itself, and
    // waiting would never end.
    if (std::this_thread::get_id() != _deliveryThreadId)
        _changed.wait(lock, [this] { return !_callbackRunning; });
}

MidiEndpointRef LoopbackMidiBackend::addSource(std::optional<std::string> name, bool announce) {
    std::lock_guard lock(_mutex);
    const MidiEndpointRef ref = _nextRef++;
    _fakes.emplace(ref, FakeEndpoint{true, std::move(name)});
    // Without the announcement the endpoint is still listed and connectable; clients just hear
    // nothing of it.
    if (announce) postToClients(MidiNotification::objectAdded);
    return ref;
}

MidiEndpointRef LoopbackMidiBackend::addDestination(std::optional<std::string> name, bool announce) {
    std::lock_guard lock(_mutex);
    const MidiEndpointRef ref = _nextRef++;
    _fakes.emplace(ref, FakeEndpoint{false, std::move(name)});
    if (announce) postToClients(MidiNotification::objectAdded);
    return ref;
}

void LoopbackMidiBackend::removeEndpoint(MidiEndpointRef endpoint) {
    std::lock_guard lock(_mutex);
    // Only fake endpoints are removed here; the reference of a virtual one is ignored and has to
    // go through dispose.
    if (_fakes.erase(endpoint) == 0) return;
    for (auto& [ref, live] : _objects) std::erase(live.connections, endpoint);
    postToClients(MidiNotification::objectRemoved);
}

void LoopbackMidiBackend::postNotification(MidiNotification notification) {
    std::lock_guard lock(_mutex);
    postToClients(notification);
}

// Injects packets from outside, past the logs, the attempt counts and the injected failures. A
// virtual destination receives them itself; any other reference is treated as a source, and one
// that no input is connected to reaches nobody.
void LoopbackMidiBackend::write(MidiEndpointRef endpoint, MidiPacketList packets) {
    std::lock_guard lock(_mutex);
    auto live = _objects.find(endpoint);
    if (live != _objects.end() && isDestinationKind(live->second.object.kind)) {
        post([this, endpoint, packets = std::move(packets)](std::unique_lock<std::mutex>& held) {
            callReceive(held, {endpoint}, packets);
        });
        return;
    }
    postToInputsListeningTo(endpoint, packets);
}

void LoopbackMidiBackend::injectFailure(Operation operation, MidiStatus status, bool leavesObject) {
    std::lock_guard lock(_mutex);
    // Stays in force for every later call of the operation until replaced; a status of 0 lifts it.
    _failures[operation] = Failure{status, leavesObject};
}

std::size_t LoopbackMidiBackend::attempts(Operation operation) const {
    std::lock_guard lock(_mutex);
    // Uses find because indexing would insert an entry, which a const method cannot do; an
    // operation never tried counts as 0.
    auto found = _attempts.find(operation);
    return found == _attempts.end() ? 0 : found->second;
}

std::vector<LoopbackMidiBackend::Sent> LoopbackMidiBackend::sent() const {
    std::lock_guard lock(_mutex);
    return _sent;
}

std::vector<LoopbackMidiBackend::Sent> LoopbackMidiBackend::emitted() const {
    std::lock_guard lock(_mutex);
    return _emitted;
}

std::vector<LoopbackMidiBackend::Object> LoopbackMidiBackend::created() const {
    std::lock_guard lock(_mutex);
    return _created;
}

std::vector<LoopbackMidiBackend::Object> LoopbackMidiBackend::disposed() const {
    std::lock_guard lock(_mutex);
    return _disposed;
}

// Includes objects left behind by a creation that reported failure.
std::vector<LoopbackMidiBackend::Object> LoopbackMidiBackend::live() const {
    std::lock_guard lock(_mutex);
    std::vector<Object> list;
    for (const auto& [ref, live] : _objects) list.push_back(live.object);
    return list;
}

std::vector<MidiEndpointRef> LoopbackMidiBackend::connections(MidiObjectRef inputPort) const {
    std::lock_guard lock(_mutex);
    auto found = _objects.find(inputPort);
    // An unknown reference gives an empty list, the same as an input with no connections.
    return found == _objects.end() ? std::vector<MidiEndpointRef>{} : found->second.connections;
}

}  // namespace platform
