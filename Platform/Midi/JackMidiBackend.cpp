/*
 * Exchanges MIDI with other JACK clients. The process routine moves events between port buffers
 * and two rings per client; a backend thread turns the incoming ring into receive callbacks and
 * watches the server's port list, while send and emit queue byte messages on the outgoing ring.
 * The process routine finds a port by its slot number, callers by a reference looked up under one
 * mutex. Where the callback gate and that mutex are held together, the gate is taken first.
 * Closing a client ends its thread, then its processing, and only then gives back its ports.
 */
#include "Platform/Midi/JackMidiBackend.h"

#include "Platform/Log.h"
#include "Platform/Midi/JackMidiPeriod.h"
#include "Platform/Midi/MidiCallbackGate.h"
#include "Platform/Midi/MidiByteStream.h"
#include "Platform/WakeSignal.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace platform {

namespace {

// Slots are never reused while a client lives, so a record still in a ring
// can never reach a port made after its own went away.
constexpr std::size_t maxInputSlots = 64;
// Shared by output ports, virtual sources and the extra port send makes for each destination: an
// output port that has sent to three destinations takes four slots.
constexpr std::size_t maxOutputSlots = 256;

// A send waits this long at most for room in the outgoing ring, and a first
// send to a destination this long at most for its new connection to settle.
constexpr auto sendPatience = std::chrono::seconds(2);

// The port-buffer calls runJackMidiPeriod is given. They run on JACK's process thread, so nothing
// here may block, allocate or throw.
struct JackPortApi {
    std::uint32_t eventCount(void* buffer) noexcept { return jack_midi_get_event_count(buffer); }
    bool event(void* buffer, std::uint32_t index, const std::uint8_t*& data, std::size_t& size) noexcept {
        jack_midi_event_t e;
        if (jack_midi_event_get(&e, buffer, index) != 0)
            return false;
        // Points into JACK's own buffer and holds only for the current cycle, so the bytes must be
        // copied before the cycle ends.
        data = e.buffer;
        size = e.size;
        return true;
    }
    // JACK does not empty an output buffer between cycles; without a clear, old events would
    // remain in it.
    void clear(void* buffer) noexcept { jack_midi_clear_buffer(buffer); }
    std::uint8_t* reserve(void* buffer, std::uint32_t time, std::size_t size) noexcept {
        // Null when the buffer has no room left for an event of this size.
        return jack_midi_event_reserve(buffer, time, size);
    }
};

enum class PortKind { input, output, virtualSource, virtualDestination };

// Selects the slot table: a virtual destination is a JACK input like an input port, while output
// ports and virtual sources share the output table.
bool isInputKind(PortKind kind) { return kind == PortKind::input || kind == PortKind::virtualDestination; }

// The colon belongs to the match: JACK names ports "client:port", so "synth:" leaves out
// "synth:in" but not "synth2:in", which "synth" alone would also catch.
std::string prefixOf(const std::string& clientName) { return clientName + ":"; }

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

// The state of one client, shared by JACK's threads, the backend thread and callers. Ports, the
// worker and a send in progress each hold it by shared_ptr, so the rings outlive whichever of them
// finishes last.
struct JackClient final : JackProcessPart, JackClientListener {
    MidiObjectRef ref = 0;
    std::shared_ptr<JackClientHost> host;
    jack_client_t* jack = nullptr;
    std::string name;
    MidiNotifyCallback notify;

    // Read by the process routine.
    std::array<std::atomic<jack_port_t*>, maxInputSlots> inputs{};
    std::array<std::atomic<jack_port_t*>, maxOutputSlots> outputs{};
    // One past the highest slot ever used; it only grows. A null entry below it is a retired port.
    std::atomic<std::uint32_t> inputSlots{0};
    std::atomic<std::uint32_t> outputSlots{0};
    // JACK's ring is lock-free for one writer and one reader: here the process routine writes and
    // the backend thread reads.
    jack_ringbuffer_t* incoming = nullptr;
    // The other way round: senders write, one at a time under sendMutex, and the process routine
    // reads.
    jack_ringbuffer_t* outgoing = nullptr;
    // Odd while the process routine runs: a port leaves its slot, then the
    // disposer waits out a cycle in progress before giving it back.
    std::atomic<std::uint64_t> cycle{0};
    // Raised by the process routine, which must not log; the backend thread does the reporting.
    std::atomic<std::uint64_t> dropped{0};

    WakeSignal wake;     // events came in, or ports changed
    WakeSignal drained;  // the outgoing ring gave room
    std::atomic<bool> portListChanged{false};
    // Set when this client is being closed, whereas shutDown below is set when the server goes
    // away. Waiting senders give up on either.
    std::atomic<bool> stopping{false};
    std::atomic<bool> shutDown{false};

    std::mutex sendMutex;  // one producer at a time on the outgoing ring

    // Held around each client callback and while a receiver is set or cleared, so a receiver
    // cannot change in the middle of its own call.
    midi::MidiCallbackGate gate;
    std::thread worker;
    // Guarded by the gate.
    std::array<MidiReceiveCallback, maxInputSlots> receivers{};

    // The backend thread's own.
    std::array<midi::MidiByteDecoder, maxInputSlots> decoders{};
    // Port names as of the last scan, which rescan compares with the current ones. createClient
    // fills it before the thread starts.
    std::set<std::string> knownPorts;

    ~JackClient() {
        if (incoming != nullptr)
            jack_ringbuffer_free(incoming);
        if (outgoing != nullptr)
            jack_ringbuffer_free(outgoing);
    }

    // JACK's process thread.
    void process(std::uint32_t frames) noexcept override {
        // Sequentially consistent together with the slot loads below: either retire sees this odd
        // count and waits, or this cycle sees the slot it cleared. Weaker ordering would let both
        // miss each other and a released port be used.
        cycle.fetch_add(1, std::memory_order_seq_cst);
        // Left uninitialised on purpose of cost: only the first inCount and outCount entries are
        // filled, and the spans below cover no more than those.
        std::array<void*, maxInputSlots> ins;
        std::array<void*, maxOutputSlots> outs;
        // Pairs with the release store made when a slot is added, so every slot below the count
        // already holds its port.
        const std::uint32_t inCount = inputSlots.load(std::memory_order_acquire);
        const std::uint32_t outCount = outputSlots.load(std::memory_order_acquire);
        for (std::uint32_t i = 0; i < inCount; ++i) {
            jack_port_t* port = inputs[i].load(std::memory_order_seq_cst);
            // A retired slot keeps its place as null, so that the positions of the others still
            // equal their slot numbers.
            ins[i] = port != nullptr ? jack_port_get_buffer(port, frames) : nullptr;
        }
        for (std::uint32_t i = 0; i < outCount; ++i) {
            jack_port_t* port = outputs[i].load(std::memory_order_seq_cst);
            outs[i] = port != nullptr ? jack_port_get_buffer(port, frames) : nullptr;
        }
        JackPortApi api;
        const midi::JackMidiPeriodCounts counts =
            midi::runJackMidiPeriod(api, std::span<void* const>(ins.data(), inCount),
                                    std::span<void* const>(outs.data(), outCount), incoming, outgoing);
        if (counts.droppedIn + counts.droppedOut > 0)
            dropped.fetch_add(counts.droppedIn + counts.droppedOut, std::memory_order_relaxed);
        // Signals only when something moved, so that an idle period does not wake the backend
        // thread.
        if (counts.received > 0)
            wake.signal();
        if (counts.sent > 0)
            drained.signal();
        cycle.fetch_add(1, std::memory_order_seq_cst);
    }

    // JACK's notification thread.
    void portsChanged() override {
        portListChanged.store(true);
        wake.signal();
    }
    void serverShutDown() override {
        // Set before the signals: a push woken by drained must find the flag to return -ENOTCONN
        // instead of waiting again.
        shutDown.store(true);
        portListChanged.store(true);
        wake.signal();
        drained.signal();
    }

    // Returns once the process routine runs no cycle that began before the call.
    void waitOutCycle() const {
        // An even count means no cycle is running, and the next one will read the slot already
        // cleared. If it is odd, say 7, any change ends the wait; a later cycle is harmless, as it
        // too sees the null slot.
        const std::uint64_t seen = cycle.load(std::memory_order_seq_cst);
        if ((seen & 1) == 0)
            return;
        // Bounded, since the count stands still if the server stops running cycles.
        const auto deadline = std::chrono::steady_clock::now() + sendPatience;
        while (cycle.load(std::memory_order_seq_cst) == seen && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }

    // Waits until the cycle count reaches `target`, the client stops or the
    // patience runs out.
    void waitForCycle(std::uint64_t target) const {
        const auto deadline = std::chrono::steady_clock::now() + sendPatience;
        while (cycle.load() < target && !shutDown.load() && !stopping.load() &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
};

using CallbackLock = midi::MidiCallbackGate::Hold;

// The backend's state apart from the class itself: each worker thread holds it by shared_ptr, so a
// thread detached from its own callback can finish after the backend object is gone.
struct JackMidiBackend::Impl : std::enable_shared_from_this<JackMidiBackend::Impl> {
    // A port made by a caller. The ports that send adds per destination have no entry of their
    // own; they live in routes as slots of the same client.
    struct Port {
        std::shared_ptr<JackClient> client;
        PortKind kind;
        jack_port_t* port = nullptr;
        std::uint32_t slot = 0;
        std::string shortName;
        // An output port's ports of one destination each: destination -> slot.
        std::map<MidiEndpointRef, std::uint32_t> routes;
        // The cycle count from which a route's connection carries events; send waits for it.
        std::map<MidiEndpointRef, std::uint64_t> routeReadyCycle;
    };
    // A server port and the reference given for it. The name is the latest seen, as connecting
    // goes by name.
    struct Known {
        MidiEndpointRef ref;
        std::string name;
    };

    Options options;
    mutable std::mutex mutex;  // everything below
    std::map<MidiObjectRef, std::shared_ptr<JackClient>> clients;
    std::map<MidiObjectRef, Port> ports;
    std::map<jack_uuid_t, Known> known;  // every MIDI port seen, by the server's port identity
    // Clients and ports draw from the same counter, so dispose can tell from the number alone
    // which of the two is meant.
    MidiObjectRef nextRef = 1;
    std::atomic<std::uint64_t> droppedTotal{0};

    // ---- the backend thread ----

    void run(const std::shared_ptr<JackClient>& c) {
        // Lets closeClient recognise a dispose made from inside a callback, where joining would
        // make the thread wait for itself.
        c->gate.bindToThisThread();
        std::vector<std::uint8_t> bytes;
        MidiPacketList packets;
        std::uint64_t reportedDrops = 0;
        auto nextRescan = std::chrono::steady_clock::now() + options.rescanInterval;
        while (!c->stopping.load()) {
            // Sleeps until signalled or until the next rescan is due; the periodic scan catches
            // port changes that brought no notification.
            const auto now = std::chrono::steady_clock::now();
            if (now < nextRescan)
                c->wake.waitFor(nextRescan - now);
            if (c->stopping.load())
                break;
            // Runs on each wake, whatever the reason, since one signal serves both arrived events
            // and port changes.
            drainIncoming(*c, bytes, packets);
            const bool due = std::chrono::steady_clock::now() >= nextRescan;
            if (due)
                nextRescan = std::chrono::steady_clock::now() + options.rescanInterval;
            // The flag is cleared before the scan, so a change during the scan sets it again and
            // causes another. exchange stands first so that it is cleared on a periodic scan too.
            if ((c->portListChanged.exchange(false) || due) && !c->shutDown.load() && !c->stopping.load())
                rescan(*c);
            // Reports only the growth since last time: a count going from 3 to 5 adds 2 to the
            // total and logs 2.
            const std::uint64_t drops = c->dropped.load(std::memory_order_relaxed);
            if (drops != reportedDrops) {
                droppedTotal.fetch_add(drops - reportedDrops);
                logLine("[Brellin] Warning: JACK MIDI client \"" + c->name + "\" dropped " +
                        std::to_string(drops - reportedDrops) + " events for want of room");
                reportedDrops = drops;
            }
        }
    }

    // Empties the incoming ring, joining consecutive events of one slot into one callback. Records
    // for slots 0, 0, 1, 0 give three calls, so the order of arrival across ports is kept.
    void drainIncoming(JackClient& c, std::vector<std::uint8_t>& bytes, MidiPacketList& packets) {
        std::uint32_t currentSlot = 0;
        packets.clear();
        const auto deliver = [&] {
            if (packets.empty())
                return;
            // The checks must be made under the gate, as dispose sets stopping and clears
            // receivers under it. Packets for a cleared receiver are dropped.
            CallbackLock lock(c.gate);
            if (!c.stopping.load() && c.receivers[currentSlot])
                c.receivers[currentSlot](packets);
            packets.clear();
        };
        midi::JackMidiRingReader reader(c.incoming);
        midi::JackMidiRecordHeader header;
        while (reader.next(header)) {
            const std::uint32_t slot = midi::jackMidiRecordSlot(header);
            bytes.resize(midi::jackMidiRecordSize(header));
            reader.take(header, bytes.data());
            reader.advance();  // room for the process routine at once
            if (slot >= maxInputSlots)
                continue;
            // Delivers what the previous slot gathered before switching, or its packets would go
            // to the wrong receiver.
            if (slot != currentSlot) {
                deliver();
                currentSlot = slot;
            }
            // One decoder per slot keeps the byte streams of different ports apart when their
            // events interleave.
            c.decoders[slot].decode(bytes, packets);
        }
        deliver();
    }

    // Other clients' MIDI ports as the server has them now.
    std::set<std::string> otherPorts(JackClient& c) {
        // The prefixes are copied so that the server is asked without holding the mutex. Ports of
        // all this backend's clients are left out, not just those of the one scanning.
        std::vector<std::string> ours;
        {
            std::lock_guard lock(mutex);
            for (const auto& [ref, client] : clients)
                ours.push_back(prefixOf(client->name));
        }
        std::set<std::string> names;
        const char** found = jack_get_ports(c.jack, nullptr, JACK_DEFAULT_MIDI_TYPE, 0);
        if (found == nullptr)
            return names;
        for (const char** p = found; *p != nullptr; ++p) {
            const std::string name(*p);
            if (std::none_of(ours.begin(), ours.end(), [&](const std::string& prefix) { return startsWith(name, prefix); }))
                names.insert(name);
        }
        // The array comes from JACK and must be released with its own function.
        jack_free(found);
        return names;
    }

    // Compares names, not identities: a renamed port counts as one removed and one added. However
    // many ports changed, there is at most one notice of each kind; going from {a, b} to {b, c}
    // gives removed, then added.
    void rescan(JackClient& c) {
        std::set<std::string> now = otherPorts(c);
        const bool added = std::any_of(now.begin(), now.end(), [&](const auto& n) { return !c.knownPorts.count(n); });
        const bool removed =
            std::any_of(c.knownPorts.begin(), c.knownPorts.end(), [&](const auto& n) { return !now.count(n); });
        // Stored before the early returns, so a change is announced at most once.
        c.knownPorts = std::move(now);
        if (!added && !removed)
            return;
        CallbackLock lock(c.gate);
        if (c.stopping.load() || !c.notify)
            return;
        if (removed)
            c.notify(MidiNotification::objectRemoved);
        // Tested again because the callback just made may have disposed this client.
        if (added && !c.stopping.load())
            c.notify(MidiNotification::objectAdded);
    }

    // ---- under `mutex` ----

    MidiEndpointRef refOf(jack_port_t* port, const std::string& name) {
        // Keyed by the server's identity, not the name, so a renamed port keeps its reference
        // while the stored name follows.
        const jack_uuid_t id = jack_port_uuid(port);
        auto [it, inserted] = known.try_emplace(id, Known{0, name});
        if (inserted)
            it->second.ref = nextRef++;
        it->second.name = name;
        return it->second.ref;
    }

    // The port list is the server's, so any client still connected can ask for it. Without one,
    // list returns nothing and leaves the known identities as they are.
    jack_client_t* anyJack() const {
        for (const auto& [ref, client] : clients)
            if (!client->shutDown.load())
                return client->jack;
        return nullptr;
    }

    // Lists other clients' MIDI ports that are outputs (sources) or inputs,
    // refreshing the identities of every MIDI port and forgetting gone ones.
    std::vector<MidiEndpointInfo> list(bool outputs) {
        std::lock_guard lock(mutex);
        std::vector<MidiEndpointInfo> result;
        jack_client_t* jack = anyJack();
        if (jack == nullptr)
            return result;
        const char** found = jack_get_ports(jack, nullptr, JACK_DEFAULT_MIDI_TYPE, 0);
        std::set<jack_uuid_t> present;
        if (found != nullptr) {
            for (const char** p = found; *p != nullptr; ++p) {
                const std::string name(*p);
                jack_port_t* port = jack_port_by_name(jack, *p);
                if (port == nullptr)
                    continue;  // gone since the list was made
                // Recorded before our own ports are filtered out; otherwise the clean-up below
                // would forget their identities too.
                present.insert(jack_port_uuid(port));
                const MidiEndpointRef ref = refOf(port, name);
                const bool ours = std::any_of(clients.begin(), clients.end(), [&](const auto& entry) {
                    return startsWith(name, prefixOf(entry.second->name));
                });
                // The flag is from the port's side: another client's output is a source to us, and
                // its input a destination.
                const bool isOutput = (jack_port_flags(port) & JackPortIsOutput) != 0;
                if (!ours && isOutput == outputs)
                    result.push_back({ref, name});
            }
            jack_free(found);
        }
        // A port gone from the server loses its reference: connectSource and a first send then
        // answer -ENOENT, and if it returns under a new identity it gets a new number.
        std::erase_if(known, [&](const auto& entry) { return !present.count(entry.first); });
        return result;
    }

    // The pointer leads into the map and is good only while the mutex is held.
    const Known* knownByRef(MidiEndpointRef ref) const {
        for (const auto& [id, entry] : known)
            if (entry.ref == ref)
                return &entry;
        return nullptr;
    }

    // A port of the client's under `name`: one the client gave back before,
    // or a newly registered one. Null when JACK refuses.
    static jack_port_t* acquirePort(JackClient& client, const std::string& name, bool input) {
        return client.host->acquirePort(name, JACK_DEFAULT_MIDI_TYPE, input);
    }

    // Shared by all four kinds of port. A failure before the slot is filled leaves the tables
    // unchanged.
    MidiCreated registerPort(MidiObjectRef clientRef, const std::string& name, PortKind kind,
                             MidiReceiveCallback receive) {
        std::shared_ptr<JackClient> client;
        {
            // Released again before the gate is taken below; keeping it would reverse the lock
            // order. The shared_ptr keeps the client alive in between.
            std::lock_guard lock(mutex);
            auto found = clients.find(clientRef);
            if (found == clients.end())
                return {-ENOENT, 0};
            client = found->second;
        }
        const bool input = isInputKind(kind);
        std::atomic<std::uint32_t>& used = input ? client->inputSlots : client->outputSlots;
        const std::size_t capacity = input ? maxInputSlots : maxOutputSlots;
        if (client->shutDown.load())
            return {-ENOTCONN, 0};

        // The callback lock before the backend's, as the backend thread takes them.
        CallbackLock callbacks(client->gate);
        std::lock_guard lock(mutex);
        // Reading and later raising the count is not one atomic step; the mutex, which send also
        // holds when adding a slot, keeps two ports from getting the same one.
        const std::uint32_t slot = used.load();
        if (slot >= capacity)
            return {-ENOSPC, 0};
        jack_port_t* port = acquirePort(*client, name, input);
        if (port == nullptr)
            return {-EINVAL, 0};
        if (input)
            client->receivers[slot] = std::move(receive);
        (input ? client->inputs[slot] : client->outputs[slot]).store(port, std::memory_order_seq_cst);
        // Last, after receiver and port are in place: once the count rises, the process routine
        // may use the slot at once.
        used.store(slot + 1, std::memory_order_release);
        const MidiObjectRef ref = refOf(port, jack_port_name(port));
        ports[ref] = Port{client, kind, port, slot, name, {}, {}};
        return {0, ref};
    }

    // Takes a port out of the process routine, then gives it back to the
    // client, which disconnects and keeps it.
    void retire(JackClient& client, jack_port_t* port, std::uint32_t slot, bool input) {
        (input ? client.inputs[slot] : client.outputs[slot]).store(nullptr, std::memory_order_seq_cst);
        client.waitOutCycle();
        if (!client.shutDown.load())
            client.host->releasePort(port);
    }

    // Converts words to byte messages and queues them one by one. An error stops at the message
    // concerned; those before it stay queued and still go out.
    MidiStatus push(JackClient& client, std::uint32_t slot, std::span<const std::uint32_t> words) {
        const std::vector<std::vector<std::uint8_t>> messages = midi::messagesFromWords(words);
        std::lock_guard lock(client.sendMutex);
        for (const auto& message : messages) {
            // Refuses what could never fit, which would otherwise wait in vain until the deadline.
            // The test is >= because a JACK ring keeps one byte free: a record as long as the ring
            // does not fit.
            if (sizeof(midi::JackMidiRecordHeader) + message.size() >= options.ringBytes ||
                message.size() > midi::jackMidiMaxRecordBytes)
                return -EMSGSIZE;
            // Set anew for each message, so a long list may take more than two seconds altogether.
            // sendMutex stays held, and other senders on this client wait behind it.
            const auto deadline = std::chrono::steady_clock::now() + sendPatience;
            while (!midi::writeJackMidiRecord(client.outgoing, slot, message.data(), message.size())) {
                const auto now = std::chrono::steady_clock::now();
                if (client.shutDown.load() || client.stopping.load())
                    return -ENOTCONN;
                if (now >= deadline)
                    return -EAGAIN;
                client.drained.waitFor(deadline - now);
            }
        }
        return 0;
    }

    // Must be called without the mutex: the thread joined here takes it in otherPorts, and would
    // never end.
    void closeClient(const std::shared_ptr<JackClient>& client, const std::vector<jack_port_t*>& ports) {
        client->stopping.store(true);
        client->wake.signal();
        client->drained.signal();
        if (client->gate.onBackendThread()) {
            // Disposed from its own callback: the thread ends when that returns,
            // and owns what it still touches.
            client->worker.detach();
        } else if (client->worker.joinable()) {
            client->worker.join();
        }
        // After these JACK's threads touch nothing of the client's; its ports
        // go back to the JACK client, which closes with its last user.
        client->host->removeProcess(*client);
        client->host->removeListener(*client);
        for (jack_port_t* port : ports)
            client->host->releasePort(port);
        client->host->detach();
        client->jack = nullptr;
    }
};

JackMidiBackend::JackMidiBackend() : JackMidiBackend(Options{}) {}

JackMidiBackend::JackMidiBackend(Options options) : _impl(std::make_shared<Impl>()) {
    _impl->options = std::move(options);
}

JackMidiBackend::~JackMidiBackend() {
    // dispose locks the mutex and erases from this map, so the loop goes over keys gathered
    // beforehand.
    for (const MidiObjectRef ref : midi::keysUnderLock(_impl->mutex, _impl->clients))
        dispose(ref);
}

bool JackMidiBackend::serverAnswers(const std::optional<std::string>& serverName) {
    return JackClientHost::serverAnswers(serverName);
}

std::string JackMidiBackend::name() const { return "jack"; }

MidiCreated JackMidiBackend::createClient(const std::string& clientName, MidiNotifyCallback notify) {
    Impl& impl = *_impl;
    auto client = std::make_shared<JackClient>();
    // A host from the options is shared by every client made here; otherwise each gets its own.
    client->host = impl.options.host ? impl.options.host
                                     : std::make_shared<JackClientHost>(JackClientHost::Options{
                                           .clientName = clientName,
                                           .serverName = impl.options.serverName,
                                           .processSeam = impl.options.processSeam});
    if (const int status = client->host->attach(); status != 0)
        return {status == -ECONNREFUSED ? -ECONNREFUSED : status, 0};
    client->jack = client->host->client();
    // Read back rather than taken from clientName, as JACK may change a name already in use, and
    // the filter for our own ports depends on the real one.
    client->name = client->host->clientName();
    client->notify = std::move(notify);
    // Both rings must exist before addProcess, since the process routine may run as soon as it is
    // added.
    client->incoming = jack_ringbuffer_create(impl.options.ringBytes);
    client->outgoing = jack_ringbuffer_create(impl.options.ringBytes);
    if (client->incoming == nullptr || client->outgoing == nullptr || !client->host->addProcess(*client)) {
        client->host->detach();
        return {-EIO, 0};
    }
    client->host->addListener(*client);

    MidiObjectRef ref;
    {
        std::lock_guard lock(impl.mutex);
        ref = impl.nextRef++;
        client->ref = ref;
        // Entered before otherPorts runs, so that this client's own prefix is left out as well.
        impl.clients[ref] = client;
    }
    // The starting point for rescan: ports already there are not announced as added. Done before
    // the thread starts, which owns the set from then on.
    client->knownPorts = impl.otherPorts(*client);
    client->worker = std::thread([impl = _impl, client] { impl->run(client); });
    return {0, ref};
}

MidiCreated JackMidiBackend::createInputPort(MidiObjectRef client, const std::string& portName,
                                             MidiReceiveCallback receive) {
    return _impl->registerPort(client, portName, PortKind::input, std::move(receive));
}

MidiCreated JackMidiBackend::createOutputPort(MidiObjectRef client, const std::string& portName) {
    return _impl->registerPort(client, portName, PortKind::output, {});
}

MidiCreated JackMidiBackend::createVirtualSource(MidiObjectRef client, const std::string& endpointName) {
    return _impl->registerPort(client, endpointName, PortKind::virtualSource, {});
}

MidiCreated JackMidiBackend::createVirtualDestination(MidiObjectRef client, const std::string& endpointName,
                                                      MidiReceiveCallback receive) {
    return _impl->registerPort(client, endpointName, PortKind::virtualDestination, std::move(receive));
}

std::vector<MidiEndpointInfo> JackMidiBackend::sources() { return _impl->list(true); }

std::vector<MidiEndpointInfo> JackMidiBackend::destinations() { return _impl->list(false); }

MidiStatus JackMidiBackend::connectSource(MidiObjectRef inputPort, MidiEndpointRef source) {
    Impl& impl = *_impl;
    std::lock_guard lock(impl.mutex);
    const auto port = impl.ports.find(inputPort);
    if (port == impl.ports.end() || !isInputKind(port->second.kind))
        return -ENOENT;
    const Impl::Known* from = impl.knownByRef(source);
    if (from == nullptr)
        return -ENOENT;
    JackClient& client = *port->second.client;
    const int result = jack_connect(client.jack, from->name.c_str(), jack_port_name(port->second.port));
    // Being connected already counts as success. JACK may report other failures with either sign,
    // so both are made negative: 22 and -22 each give -22.
    return result == 0 || result == EEXIST ? 0 : -(result < 0 ? -result : result);
}

MidiStatus JackMidiBackend::send(MidiObjectRef outputPort, MidiEndpointRef destination,
                                 std::span<const std::uint32_t> words) {
    Impl& impl = *_impl;
    std::shared_ptr<JackClient> client;
    std::uint32_t slot = 0;
    std::uint64_t readyCycle = 0;
    {
        std::lock_guard lock(impl.mutex);
        const auto found = impl.ports.find(outputPort);
        if (found == impl.ports.end() || found->second.kind != PortKind::output)
            return -ENOENT;
        Impl::Port& port = found->second;
        client = port.client;
        if (client->shutDown.load())
            return -ENOTCONN;
        // JACK passes what a port writes to everything connected to it, so reaching one
        // destination alone takes a port of its own, made on the first send and reused after.
        const auto route = port.routes.find(destination);
        if (route != port.routes.end()) {
            slot = route->second;
            readyCycle = port.routeReadyCycle[destination];
        } else {
            const Impl::Known* to = impl.knownByRef(destination);
            if (to == nullptr)
                return -ENOENT;
            slot = client->outputSlots.load();
            if (slot >= maxOutputSlots)
                return -ENOSPC;
            // Numbered by routes made so far: port "Out" gets "Out.1" for its first destination
            // and "Out.2" for its second. A failed connection uses up neither number nor slot.
            const std::string name = port.shortName + "." + std::to_string(port.routes.size() + 1);
            jack_port_t* routePort = impl.acquirePort(*client, name, false);
            if (routePort == nullptr)
                return -EINVAL;
            const int result = jack_connect(client->jack, jack_port_name(routePort), to->name.c_str());
            if (result != 0 && result != EEXIST) {
                client->host->releasePort(routePort);
                return -(result < 0 ? -result : result);
            }
            // Filled only once connected, and before the count is raised, as in registerPort.
            client->outputs[slot].store(routePort, std::memory_order_seq_cst);
            client->outputSlots.store(slot + 1, std::memory_order_release);
            port.routes[destination] = slot;
            // The server applies a new connection from a later cycle on; what
            // goes out before it would reach nobody. Two whole cycles pass first.
            readyCycle = (client->cycle.load() | 1) + 5;
            // With the count at 11, inside a cycle, this is 16: that cycle ends at 12, and two
            // whole ones end at 14 and 16. With an idle count of 10 it is also 16, which takes
            // three.
            port.routeReadyCycle[destination] = readyCycle;
        }
    }
    // Outside the mutex, so other calls go on meanwhile. On a route already settled it returns at
    // once.
    client->waitForCycle(readyCycle);
    return impl.push(*client, slot, words);
}

// Uses the virtual source's own slot, so whoever has connected to that port receives it; no route
// or settling time is involved.
MidiStatus JackMidiBackend::emit(MidiObjectRef virtualSource, std::span<const std::uint32_t> words) {
    Impl& impl = *_impl;
    std::shared_ptr<JackClient> client;
    std::uint32_t slot = 0;
    {
        std::lock_guard lock(impl.mutex);
        const auto found = impl.ports.find(virtualSource);
        if (found == impl.ports.end() || found->second.kind != PortKind::virtualSource)
            return -ENOENT;
        client = found->second.client;
        slot = found->second.slot;
    }
    if (client->shutDown.load())
        return -ENOTCONN;
    return impl.push(*client, slot, words);
}

// Takes a client or a port reference; an unknown or already disposed one does nothing. The entry
// leaves the maps first, so new calls no longer find it, and the slower teardown follows after the
// mutex is released.
void JackMidiBackend::dispose(MidiObjectRef object) {
    Impl& impl = *_impl;
    std::shared_ptr<JackClient> client;
    std::vector<jack_port_t*> clientPorts;
    std::vector<Impl::Port> gone;
    {
        std::lock_guard lock(impl.mutex);
        if (const auto found = impl.clients.find(object); found != impl.clients.end()) {
            client = found->second;
            impl.clients.erase(found);
            std::erase_if(impl.ports, [&](const auto& entry) {
                if (entry.second.client != client)
                    return false;
                clientPorts.push_back(entry.second.port);
                // Ports made for destinations are found only through routes, so they are gathered
                // here to be given back with the rest.
                for (const auto& [destination, slot] : entry.second.routes)
                    clientPorts.push_back(client->outputs[slot].load());
                return true;
            });
        } else if (const auto port = impl.ports.find(object); port != impl.ports.end()) {
            gone.push_back(std::move(port->second));
            impl.ports.erase(port);
        } else {
            return;
        }
    }
    if (client) {
        {
            // Waits out a callback running on another thread. As callbacks test stopping under the
            // same gate, none begins after this.
            CallbackLock lock(client->gate);
            client->stopping.store(true);
        }
        impl.closeClient(client, clientPorts);
        return;
    }
    for (Impl::Port& port : gone) {
        JackClient& owner = *port.client;
        const bool input = isInputKind(port.kind);
        {
            CallbackLock lock(owner.gate);
            // Events of this port still in the ring then find no receiver and are dropped.
            if (input)
                owner.receivers[port.slot] = nullptr;
        }
        // The gate has been released by now; holding the mutex here keeps the client's slots from
        // being added to while they are cleared.
        std::lock_guard lock(impl.mutex);
        impl.retire(owner, port.port, port.slot, input);
        for (const auto& [destination, slot] : port.routes)
            impl.retire(owner, owner.outputs[slot].load(), slot, false);
    }
}

// Gives the name the client really has on the server, or an empty string for an unknown or
// disposed reference.
std::string JackMidiBackend::jackClientName(MidiObjectRef client) const {
    std::lock_guard lock(_impl->mutex);
    const auto found = _impl->clients.find(client);
    return found == _impl->clients.end() ? std::string() : found->second->name;
}

// Summed over all clients, closed ones included. It grows when a backend thread next wakes, so it
// can trail the latest drops.
std::uint64_t JackMidiBackend::droppedEvents() const { return _impl->droppedTotal.load(); }

std::string JackMidiBackend::clientFailureReason(MidiStatus status) const {
    if (status == -ECONNREFUSED)
        return "no JACK server";
    return MidiBackend::clientFailureReason(status);
}

}  // namespace platform
