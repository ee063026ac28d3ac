/*
 * Carries MIDI in and out through the ALSA sequencer. Each client has its own sequencer handle and
 * its own thread, which polls the handle, decodes events into packets and calls the receiver of
 * the port they reached while holding the client's gate. Sending runs on the caller's thread and
 * turns words into events that leave at once. The backend's mutex guards the maps from references
 * to clients and ports, and shared pointers keep a client open for a call that has already looked
 * it up. Disposal takes objects out of the maps first, then stops the thread or deletes the port.
 */
#include "Platform/Midi/AlsaMidiBackend.h"

#include "Platform/Audio/LibraryMessages.h"

#include "Platform/Log.h"
#include "Platform/Midi/MidiByteStream.h"
#include "Platform/Midi/MidiCallbackGate.h"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

namespace {

// Client references sit above every endpoint reference (client << 8 | port
// never reaches 0x10000), so the two never collide.
constexpr MidiObjectRef clientRefBase = 0x10000;

// Client 128, port 1 becomes 128 << 8 | 1 = 32769; clientOf and portOf take it apart again. Only
// the low eight bits of the port are kept.
MidiEndpointRef endpointRef(int client, int port) {
    return static_cast<MidiEndpointRef>(client) << 8 | static_cast<MidiEndpointRef>(port & 0xFF);
}
int clientOf(MidiEndpointRef ref) { return static_cast<int>(ref >> 8); }
int portOf(MidiEndpointRef ref) { return static_cast<int>(ref & 0xFF); }

// libasound prints its own errors to standard error unless told otherwise;
// every status it gives is already reported to the caller.
void quietErrors(const char*, int, const char*, int, const char*, ...) {}

struct SilenceLibraryErrors {
    SilenceLibraryErrors() { snd_lib_error_set_handler(&quietErrors); }
};

int openSequencer(snd_seq_t** seq) {
    // A local static is built once, before the first open, even when two threads get here
    // together.
    static SilenceLibraryErrors silence;
    // Non-blocking, so that reading an empty queue returns -EAGAIN and the backend thread goes
    // back to its poll, where the eventfd can end it.
    return snd_seq_open(seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK);
}

}  // namespace

// What one client owns, shared by the client map, its ports and its thread; the sequencer handle
// and the eventfd close when the last of them lets go. The worker must be joined or detached by
// then, because destroying a joinable std::thread terminates the process.
struct AlsaClient {
    MidiObjectRef ref = 0;
    snd_seq_t* seq = nullptr;
    int id = -1;
    int wakeFd = -1;  // an eventfd that ends the backend thread's poll
    MidiNotifyCallback notify;
    // Set by stop under the gate. The thread also reads it outside the gate to leave its loops
    // early, but only the check under the gate keeps a callback from starting after stop has set
    // it.
    std::atomic<bool> stopping{false};
    std::mutex outputMutex;  // one writer at a time on the sequencer's output
    midi::MidiCallbackGate gate;
    std::thread worker;
    // Guarded by the gate: receivers by our port number.
    std::map<int, MidiReceiveCallback> receivers;
    int announcePort = -1;  // guarded by the backend's mutex
    // The backend thread's own: the byte edge of each of our ports.
    std::map<int, midi::MidiByteDecoder> decoders;

    ~AlsaClient() {
        if (seq != nullptr)
            snd_seq_close(seq);
        if (wakeFd >= 0)
            ::close(wakeFd);
    }
};

// Held by the backend and by each client's thread, so a detached thread can still reach the maps
// after the backend object is gone.
struct AlsaMidiBackend::Impl {
    enum class Kind { input, output, virtualSource, virtualDestination };
    struct Port {
        std::shared_ptr<AlsaClient> client;
        Kind kind;
        int number;
    };

    // A callback runs with the gate held and may call into the backend, which takes this mutex.
    // The order is therefore gate first: nothing may take a gate while holding this mutex, or the
    // two threads could deadlock.
    mutable std::mutex mutex;  // the maps below
    std::map<MidiObjectRef, std::shared_ptr<AlsaClient>> clients;
    std::map<MidiObjectRef, Port> ports;

    // Returns a copy, so the client stays open for the caller even if the port is disposed
    // meanwhile. A reference of another kind counts as unknown: an output port given to
    // connectSource yields -ENOENT.
    std::optional<Port> find(MidiObjectRef ref, Kind kind) const {
        std::lock_guard lock(mutex);
        const auto found = ports.find(ref);
        if (found == ports.end() || found->second.kind != kind)
            return std::nullopt;
        return found->second;
    }

    // ---- the backend thread ----

    void run(const std::shared_ptr<AlsaClient>& c) {
        // Lets stop recognise a call made from one of this thread's own callbacks, where a join
        // would wait for itself.
        c->gate.bindToThisThread();
        snd_midi_event_t* parser = nullptr;
        if (snd_midi_event_new(256, &parser) < 0)
            return;
        // Turns off running status, so each decoded message starts with its own status byte.
        snd_midi_event_no_status(parser, 1);
        const int count = snd_seq_poll_descriptors_count(c->seq, POLLIN);
        // One slot more than the sequencer needs: with one sequencer descriptor there are two
        // entries, and the last is the eventfd.
        std::vector<pollfd> fds(static_cast<std::size_t>(count) + 1);
        snd_seq_poll_descriptors(c->seq, fds.data(), static_cast<unsigned>(count), POLLIN);
        fds.back() = {c->wakeFd, POLLIN, 0};
        MidiPacketList packets;
        while (!c->stopping.load()) {
            // Waits without a timeout, so only input, the eventfd or a signal ends it. After a
            // signal the loop below simply finds nothing to read.
            if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
                break;
            if (c->stopping.load())
                break;
            // Reads until -EAGAIN. libasound takes several events from the kernel into its own
            // buffer, and poll doesn't report those, so stopping after one could leave the rest
            // waiting until new input arrives.
            for (;;) {
                snd_seq_event_t* event = nullptr;
                const int result = snd_seq_event_input(c->seq, &event);
                if (result == -EAGAIN)
                    break;
                // Events were lost, but the queue still works, so reading goes on with what is
                // left.
                if (result == -ENOSPC) {
                    logLine("[Brellin] Warning: the ALSA sequencer dropped MIDI input (its queue overran)");
                    continue;
                }
                if (result < 0 || event == nullptr)
                    break;
                handle(*c, *event, parser, packets);
                if (c->stopping.load())
                    break;
            }
        }
        snd_midi_event_free(parser);
    }

    // Runs on the backend thread for each event. System announcements are told apart by their
    // sender, because they arrive at one of the client's ordinary input ports; the rest becomes
    // packets for the port the event was addressed to.
    void handle(AlsaClient& c, const snd_seq_event_t& event, snd_midi_event_t* parser, MidiPacketList& packets) {
        if (event.source.client == SND_SEQ_CLIENT_SYSTEM && event.source.port == SND_SEQ_PORT_SYSTEM_ANNOUNCE) {
            announce(c, event);
            return;
        }
        std::uint8_t bytes[256];
        const std::uint8_t* data = bytes;
        long size = 0;
        if (event.type == SND_SEQ_EVENT_SYSEX) {
            // SysEx bytes lie outside the event and may be longer than the local buffer, so they
            // are read in place. They are used up before the next event is read.
            data = static_cast<const std::uint8_t*>(event.data.ext.ptr);
            size = static_cast<long>(event.data.ext.len);
        } else {
            // One parser serves all ports, so nothing may carry over from the event before.
            snd_midi_event_reset_decode(parser);
            size = snd_midi_event_decode(parser, bytes, sizeof bytes, &event);
        }
        if (size <= 0)
            return;  // not a MIDI message: a subscription notice or the like
        packets.clear();
        // Each port keeps its decoder from one event to the next, so the bytes of two ports never
        // mix. Only this thread touches the decoders, so this needs no gate.
        c.decoders[event.dest.port].decode(std::span(data, static_cast<std::size_t>(size)), packets);
        if (packets.empty())
            return;
        midi::MidiCallbackGate::Hold hold(c.gate);
        // Checked again under the gate, where stop sets the flag. The receiver is looked up under
        // the same hold, so one that dispose has erased is no longer found.
        if (c.stopping.load())
            return;
        const auto receiver = c.receivers.find(event.dest.port);
        if (receiver != c.receivers.end() && receiver->second)
            receiver->second(packets);
    }

    void announce(AlsaClient& c, const snd_seq_event_t& event) {
        MidiNotification notification;
        switch (event.type) {
            case SND_SEQ_EVENT_CLIENT_START:
            case SND_SEQ_EVENT_PORT_START: notification = MidiNotification::objectAdded; break;
            case SND_SEQ_EVENT_CLIENT_EXIT:
            case SND_SEQ_EVENT_PORT_EXIT: notification = MidiNotification::objectRemoved; break;
            case SND_SEQ_EVENT_CLIENT_CHANGE:
            case SND_SEQ_EVENT_PORT_CHANGE: notification = MidiNotification::setupChanged; break;
            default: return;  // subscriptions come and go without changing the lists
        }
        // Client and port announcements both name the client in data.addr.
        if (isOurs(event.data.addr.client))
            return;
        midi::MidiCallbackGate::Hold hold(c.gate);
        if (!c.stopping.load() && c.notify)
            c.notify(notification);
    }

    bool isOurs(int sequencerClient) const {
        std::lock_guard lock(mutex);
        return std::any_of(clients.begin(), clients.end(),
                           [&](const auto& entry) { return entry.second->id == sequencerClient; });
    }

    // ---- lists ----

    std::vector<MidiEndpointInfo> list(unsigned capabilities) {
        std::vector<MidiEndpointInfo> result;
        std::shared_ptr<AlsaClient> any;
        std::vector<int> ours;
        {
            std::lock_guard lock(mutex);
            for (const auto& [ref, client] : clients) {
                ours.push_back(client->id);
                any = client;
            }
        }
        if (!any)
            return result;
        snd_seq_client_info_t* clientInfo = nullptr;
        snd_seq_port_info_t* portInfo = nullptr;
        snd_seq_client_info_malloc(&clientInfo);
        snd_seq_port_info_malloc(&portInfo);
        // The query looks for the next number above the one set, so -1 makes it begin with client
        // 0. The port search below starts the same way for each client.
        snd_seq_client_info_set_client(clientInfo, -1);
        while (snd_seq_query_next_client(any->seq, clientInfo) >= 0) {
            const int client = snd_seq_client_info_get_client(clientInfo);
            if (client == SND_SEQ_CLIENT_SYSTEM || std::find(ours.begin(), ours.end(), client) != ours.end())
                continue;
            snd_seq_port_info_set_client(portInfo, client);
            snd_seq_port_info_set_port(portInfo, -1);
            while (snd_seq_query_next_port(any->seq, portInfo) >= 0) {
                const unsigned caps = snd_seq_port_info_get_capability(portInfo);
                // Each bit asked for must be there: a port that can be read but not subscribed to
                // is no source. NO_EXPORT marks ports that don't want to be connected by others.
                if ((caps & capabilities) != capabilities || (caps & SND_SEQ_PORT_CAP_NO_EXPORT) != 0)
                    continue;
                const char* name = snd_seq_port_info_get_name(portInfo);
                result.push_back({endpointRef(client, snd_seq_port_info_get_port(portInfo)),
                                  name != nullptr ? std::optional<std::string>(name) : std::nullopt});
            }
        }
        snd_seq_port_info_free(portInfo);
        snd_seq_client_info_free(clientInfo);
        return result;
    }

    // ---- ports ----

    MidiCreated createPort(MidiObjectRef clientRef, const std::string& name, Kind kind, MidiReceiveCallback receive) {
        std::shared_ptr<AlsaClient> client;
        {
            std::lock_guard lock(mutex);
            const auto found = clients.find(clientRef);
            if (found == clients.end())
                return {-ENOENT, 0};
            client = found->second;
        }
        const bool input = kind == Kind::input || kind == Kind::virtualDestination;
        // Capabilities are named from the other side: others write to a port that receives and
        // read from one that sends. sources and destinations ask for the same pairs.
        const unsigned caps = input ? SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE
                                    : SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
        const int number = snd_seq_create_simple_port(client->seq, name.c_str(), caps,
                                                       SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
        // The negative ALSA code is the status, and nothing has been stored yet that would need
        // undoing.
        if (number < 0)
            return {number, 0};
        if (input) {
            midi::MidiCallbackGate::Hold hold(client->gate);
            client->receivers[number] = std::move(receive);
        }
        const MidiObjectRef ref = endpointRef(client->id, number);
        std::lock_guard lock(mutex);
        ports[ref] = Port{client, kind, number};
        // Announcements need a port to arrive at, so the client's first receiving port takes them
        // as well. A client with output ports only gets no notifications.
        if (input && client->announcePort < 0)
            listenForAnnouncements(*client, number);
        return {0, ref};
    }

    // Called with the backend's mutex held. If the subscription fails, announcePort stays -1 and
    // the next receiving port tries again.
    void listenForAnnouncements(AlsaClient& client, int port) {
        if (snd_seq_connect_from(client.seq, port, SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_ANNOUNCE) >= 0)
            client.announcePort = port;
    }

    // Sends each message to one destination, or to the port's subscribers when none is given. The
    // first failed output ends the call with its negative code; the events before it have already
    // gone out.
    MidiStatus write(AlsaClient& client, int port, std::optional<MidiEndpointRef> destination,
                     std::span<const std::uint32_t> words) {
        // The encoder cuts a long SysEx into events of its buffer's size, as
        // the sequencer's own tools send them.
        snd_midi_event_t* encoder = nullptr;
        if (const int made = snd_midi_event_new(256, &encoder); made < 0)
            return made;
        MidiStatus status = 0;
        for (const auto& message : midi::messagesFromWords(words)) {
            snd_midi_event_reset_encode(encoder);
            const auto size = static_cast<long>(message.size());
            // Each pass uses up the bytes of one event. A SysEx of 600 bytes leaves as three
            // events of 256, 256 and 88 bytes, with offset going 0, 256, 512, 600.
            for (long offset = 0; offset < size && status == 0;) {
                snd_seq_event_t event;
                snd_seq_ev_clear(&event);
                const long used = snd_midi_event_encode(encoder, message.data() + offset, size - offset, &event);
                // The encoder can take no more of this message, so the rest of it is dropped;
                // status stays 0 and the next message is tried.
                if (used <= 0)
                    break;
                offset += used;
                if (event.type == SND_SEQ_EVENT_NONE)
                    continue;  // the message needs more bytes
                snd_seq_ev_set_source(&event, port);
                if (destination)
                    snd_seq_ev_set_dest(&event, clientOf(*destination), portOf(*destination));
                else
                    snd_seq_ev_set_subs(&event);
                snd_seq_ev_set_direct(&event);
                // Sent before the next encode call, because a SysEx event points into the
                // encoder's buffer, which that call writes over.
                status = output(client, event);
            }
            if (status < 0)
                break;
        }
        snd_midi_event_free(encoder);
        return status;
    }

    // Direct output on a non-blocking client: a full kernel pool is waited
    // out a little, as a blocking client would.
    MidiStatus output(AlsaClient& client, snd_seq_event_t& event) {
        // Held through the waits too, so other senders on this client queue up behind a full pool.
        std::lock_guard lock(client.outputMutex);
        for (int attempt = 0;; ++attempt) {
            const int result = snd_seq_event_output_direct(client.seq, &event);
            if (result >= 0)
                return 0;
            // Attempts 0 to 99 each wait up to 20 ms for room, and attempt 100 gives up with
            // -EAGAIN: about two seconds at most. Other errors return at once.
            if (result != -EAGAIN || attempt == 100)
                return result;
            const int count = snd_seq_poll_descriptors_count(client.seq, POLLOUT);
            std::vector<pollfd> fds(static_cast<std::size_t>(count));
            snd_seq_poll_descriptors(client.seq, fds.data(), static_cast<unsigned>(count), POLLOUT);
            ::poll(fds.data(), fds.size(), 20);
        }
    }

    // Ends a client's thread. Setting the flag under the gate waits for a callback already running
    // on that thread, and none starts afterwards. The hold must end before the join, since the
    // thread may itself be waiting for the gate.
    void stop(const std::shared_ptr<AlsaClient>& client) {
        {
            midi::MidiCallbackGate::Hold hold(client->gate);
            client->stopping.store(true);
        }
        const std::uint64_t one = 1;
        // Comes after the flag, so the woken thread finds it set. Nothing reads the eventfd back,
        // so it stays readable and a poll that starts later returns as well.
        [[maybe_unused]] const auto written = ::write(client->wakeFd, &one, sizeof one);
        if (client->gate.onBackendThread())
            client->worker.detach();  // disposed from its own callback: it ends when that returns
        else if (client->worker.joinable())
            client->worker.join();
        // The sequencer client closes with the last reference, which a detached
        // thread may still hold.
    }
};

// Opens a handle only to see whether it works, and closes it again without creating a client.
bool AlsaMidiBackend::sequencerOpens() {
    routeAudioLibraryMessages();
    snd_seq_t* seq = nullptr;
    if (openSequencer(&seq) < 0)
        return false;
    snd_seq_close(seq);
    return true;
}

AlsaMidiBackend::AlsaMidiBackend() : _impl(std::make_shared<Impl>()) { routeAudioLibraryMessages(); }

AlsaMidiBackend::~AlsaMidiBackend() {
    // dispose takes the mutex and erases from the map, so the loop goes over the collected keys
    // and not over the map itself.
    for (const MidiObjectRef ref : midi::keysUnderLock(_impl->mutex, _impl->clients))
        dispose(ref);
}

std::string AlsaMidiBackend::name() const { return "alsa"; }

std::string AlsaMidiBackend::clientFailureReason(MidiStatus status) const {
    if (status == -ENOENT || status == -ENODEV || status == -ENXIO)
        return "no ALSA sequencer (" + std::string(sequencerDevice) + ")";
    return MidiBackend::clientFailureReason(status);
}

MidiCreated AlsaMidiBackend::createClient(const std::string& clientName, MidiNotifyCallback notify) {
    auto client = std::make_shared<AlsaClient>();
    const int opened = openSequencer(&client->seq);
    if (opened < 0) {
        // Keeps the destructor from closing a handle that never opened. The later early returns
        // rely on the destructor to close what did.
        client->seq = nullptr;
        return {opened, 0};
    }
    const int named = snd_seq_set_client_name(client->seq, clientName.c_str());
    if (named < 0)
        return {named, 0};
    client->id = snd_seq_client_id(client->seq);
    client->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (client->id < 0 || client->wakeFd < 0)
        return {client->id < 0 ? client->id : -errno, 0};
    client->notify = std::move(notify);
    // Sequencer client 128 gets 0x10000 + 128 = 65664, while its port 1 is 32769.
    client->ref = clientRefBase + static_cast<MidiObjectRef>(client->id);
    {
        std::lock_guard lock(_impl->mutex);
        _impl->clients[client->ref] = client;
    }
    // Started last, when the fields the thread reads are filled in. The lambda owns both the
    // implementation and the client for as long as the thread runs.
    client->worker = std::thread([impl = _impl, client] { impl->run(client); });
    return {0, client->ref};
}

MidiCreated AlsaMidiBackend::createInputPort(MidiObjectRef client, const std::string& portName,
                                             MidiReceiveCallback receive) {
    return _impl->createPort(client, portName, Impl::Kind::input, std::move(receive));
}

MidiCreated AlsaMidiBackend::createOutputPort(MidiObjectRef client, const std::string& portName) {
    return _impl->createPort(client, portName, Impl::Kind::output, {});
}

MidiCreated AlsaMidiBackend::createVirtualSource(MidiObjectRef client, const std::string& endpointName) {
    return _impl->createPort(client, endpointName, Impl::Kind::virtualSource, {});
}

MidiCreated AlsaMidiBackend::createVirtualDestination(MidiObjectRef client, const std::string& endpointName,
                                                      MidiReceiveCallback receive) {
    return _impl->createPort(client, endpointName, Impl::Kind::virtualDestination, std::move(receive));
}

std::vector<MidiEndpointInfo> AlsaMidiBackend::sources() {
    return _impl->list(SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ);
}

std::vector<MidiEndpointInfo> AlsaMidiBackend::destinations() {
    return _impl->list(SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE);
}

MidiStatus AlsaMidiBackend::connectSource(MidiObjectRef inputPort, MidiEndpointRef source) {
    const auto port = _impl->find(inputPort, Impl::Kind::input);
    if (!port)
        return -ENOENT;
    const int result = snd_seq_connect_from(port->client->seq, port->number, clientOf(source), portOf(source));
    // Other successes come back as 0 and failures keep their negative code.
    return result == -EBUSY ? 0 : std::min(result, 0);  // busy: already connected
}

MidiStatus AlsaMidiBackend::send(MidiObjectRef outputPort, MidiEndpointRef destination,
                                 std::span<const std::uint32_t> words) {
    const auto port = _impl->find(outputPort, Impl::Kind::output);
    if (!port)
        return -ENOENT;
    return _impl->write(*port->client, port->number, destination, words);
}

MidiStatus AlsaMidiBackend::emit(MidiObjectRef virtualSource, std::span<const std::uint32_t> words) {
    const auto port = _impl->find(virtualSource, Impl::Kind::virtualSource);
    if (!port)
        return -ENOENT;
    // No destination: the events go to whoever has subscribed to the virtual source.
    return _impl->write(*port->client, port->number, std::nullopt, words);
}

// Takes a client or a port reference; their ranges don't overlap, so at most one map has it. An
// unknown reference, or one disposed before, does nothing.
void AlsaMidiBackend::dispose(MidiObjectRef object) {
    Impl& impl = *_impl;
    std::shared_ptr<AlsaClient> client;
    std::optional<Impl::Port> port;
    {
        std::lock_guard lock(impl.mutex);
        if (const auto found = impl.clients.find(object); found != impl.clients.end()) {
            client = found->second;
            impl.clients.erase(found);
            // The client's ports go with it: each entry holds a shared pointer that would keep the
            // sequencer handle open.
            std::erase_if(impl.ports, [&](const auto& entry) { return entry.second.client == client; });
        } else if (const auto found = impl.ports.find(object); found != impl.ports.end()) {
            port = found->second;
            impl.ports.erase(found);
        } else {
            return;
        }
    }
    if (client) {
        // Runs after the mutex is released, because stop takes the gate and may join a thread that
        // needs the mutex to finish.
        impl.stop(client);
        return;
    }
    AlsaClient& owner = *port->client;
    {
        midi::MidiCallbackGate::Hold hold(owner.gate);
        // The receiver goes before the sequencer port does, so events still in the queue for this
        // port find none and are dropped.
        owner.receivers.erase(port->number);
    }
    snd_seq_delete_simple_port(owner.seq, port->number);
    std::lock_guard lock(impl.mutex);
    // The port that took the announcements is gone, so another receiving port of the same client
    // takes over. With none left, announcePort stays -1 until createPort makes one.
    if (owner.announcePort == port->number) {
        owner.announcePort = -1;
        for (const auto& [ref, other] : impl.ports)
            if (other.client.get() == &owner &&
                (other.kind == Impl::Kind::input || other.kind == Impl::Kind::virtualDestination)) {
                impl.listenForAnnouncements(owner, other.number);
                break;
            }
    }
}

// Gives the sequencer's own client number, or -1 when the reference names no client.
int AlsaMidiBackend::sequencerClient(MidiObjectRef client) const {
    std::lock_guard lock(_impl->mutex);
    const auto found = _impl->clients.find(client);
    return found == _impl->clients.end() ? -1 : found->second->id;
}

}  // namespace platform
