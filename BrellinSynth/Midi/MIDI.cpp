/*
 * Runs a MIDI client on top of a platform backend: it brings up ports, decodes incoming packets,
 * queues the messages for handlers and sends outgoing ones. The public methods are thin and work
 * on a shared State, which the backend's callbacks reach through weak pointers. Incoming packets
 * go from the callback through receive and the decoder to the handler queue; outgoing messages
 * become words in sendWords. State splits what it shares in two, the platform refs under
 * transportLock and the handlers, decoder and endpoint lists under messagingLock. The recurring
 * pattern is to copy under a lock, release it, then call the backend.
 */
#include "BrellinSynth/Midi/MIDI.h"

#include "BrellinSynth/Engine/Core/BrellinMessageContext.h"
#include "BrellinSynth/Midi/MIDIPacketDecoder.h"
#include "Platform/Midi/MidiBackendChoice.h"
#include "Platform/Precondition.h"
#include "Platform/SerialQueue.h"
#include "Platform/TokenCounter.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>

namespace brellin {

namespace {

struct HandlerEntry {
    MIDIHandlerToken token;
    MIDI::Handler onMessage;
};

// Replaced whole on every change, so the receive path copies a pointer, not
// the handlers, for each message it hands over.
using HandlerList = std::vector<HandlerEntry>;

}  // namespace

// Must be owned by a shared_ptr, since start and receiveCallback use weak_from_this. A callback
// that locks its weak pointer keeps the State alive until it returns.
struct MIDI::State : std::enable_shared_from_this<MIDI::State> {
    // The parameters share the members' names and are empty once moved from, hence this-> for the
    // later uses. engine must stay declared ahead of context, because members are initialised in
    // declaration order.
    State(std::shared_ptr<SynthesisEngine> engine, std::string clientName,
          std::shared_ptr<platform::MidiBackend> backend)
        : engine(std::move(engine)),
          clientName(std::move(clientName)),
          backend(std::move(backend)),
          context(std::make_shared<const BrellinMessageContext>(this->engine)),
          handlerQueue(std::make_unique<platform::SerialQueue>(handlerQueueName)) {
        platform::precondition(this->backend != nullptr, "MIDI needs a backend");
    }

    // Everything that belongs to one started period, kept together so stop can take and reset it
    // in one step. A ref of 0 means there is no such object.
    struct Transport {
        // Turns true at the beginning of start, before any ref is stored. In between, isStarted()
        // says true while midiClient is still 0 and sends still throw notStarted.
        bool isStarted = false;
        platform::MidiObjectRef midiClient = 0;
        platform::MidiObjectRef inputPort = 0;
        platform::MidiObjectRef outputPort = 0;
        // The destination other programs send to, whereas virtualOutputEndpoint is the source this
        // client emits from. Each holds the newest one made.
        platform::MidiObjectRef virtualInputEndpoint = 0;
        platform::MidiObjectRef virtualOutputEndpoint = 0;
        // Every virtual source this start made, the replaced ones included:
        // none of them is ever connected to our own input.
        std::vector<platform::MidiEndpointRef> ownSources;
        // While a virtual source is being made its reference is not known
        // yet, but its "added" notification may already be on its way:
        // connecting then would take it in, so the connect waits until the
        // reference is.
        int sourcesBeingMade = 0;
        bool connectWaiting = false;
    };

    struct Messaging {
        std::shared_ptr<const HandlerList> handlers = std::make_shared<const HandlerList>();
        // Keeps SysEx state from packet to packet, and serves both the input port and the virtual
        // destination.
        MIDIPacketDecoder decoder;
        std::vector<MIDISource> sources;
        std::vector<MIDIDestination> destinations;
    };

    void start();
    void stop();
    void refreshEndpoints();
    void connectAllSources();
    void receive(const platform::MidiPacketList& packets);
    void notify(platform::MidiNotification notification);
    void sendWords(const MIDIMessage& message, bool toVirtualSource, platform::MidiEndpointRef destination);
    platform::MidiReceiveCallback receiveCallback() {
        return [weak = weak_from_this()](const platform::MidiPacketList& packets) {
            if (auto self = weak.lock()) self->receive(packets);
        };
    }
    // Gives 0 before start has stored its refs as well as after a stop, so callers treat both as
    // not started.
    platform::MidiObjectRef startedClient() {
        std::lock_guard lock(transportLock);
        return transport.midiClient;
    }

    const std::shared_ptr<SynthesisEngine> engine;
    const std::string clientName;
    const std::shared_ptr<platform::MidiBackend> backend;
    const std::shared_ptr<const BrellinMessageContext> context;
    const std::unique_ptr<platform::SerialQueue> handlerQueue;

    // Guards transport; messagingLock guards messaging. The const members above need neither.
    mutable std::mutex transportLock;
    Transport transport;
    mutable std::mutex messagingLock;
    Messaging messaging;
    std::atomic<std::uint64_t> nextTokenID{0};
};

// Claims the started flag first, creates the objects with no lock held, then stores all refs in
// one locked step. Two simultaneous calls therefore cannot both create a client: the later one
// finds the flag set and throws.
void MIDI::State::start() {
    {
        std::lock_guard lock(transportLock);
        if (transport.isStarted) throw MIDIError::alreadyStarted();
        transport.isStarted = true;
    }
    // Notifications may come in before the refs are stored. connectAllSources then finds an input
    // port of 0 and returns, and the connect at the end of start covers those sources.
    const auto client = backend->createClient(clientName, [weak = weak_from_this()](platform::MidiNotification n) {
        if (auto self = weak.lock()) self->notify(n);
    });
    // The flag is cleared so that a later start can try again. A ref may come back even with a
    // failing status, and is then disposed.
    if (client.status != 0) {
        {
            std::lock_guard lock(transportLock);
            transport.isStarted = false;
        }
        if (client.ref != 0) backend->dispose(client.ref);
        throw MIDIError::clientCreateFailed(client.status);
    }
    platform::MidiCreated input;
    platform::MidiCreated output;
    // Always throws, so the code after each call runs only on status 0. It reads input and output
    // by reference, so it disposes whatever exists at the time of the failure, the ports ahead of
    // their client.
    auto failPort = [&](platform::MidiStatus status) {
        {
            std::lock_guard lock(transportLock);
            transport.isStarted = false;
        }
        for (platform::MidiObjectRef ref : {input.ref, output.ref, client.ref})
            if (ref != 0) backend->dispose(ref);
        throw MIDIError::portCreateFailed(status);
    };
    input = backend->createInputPort(client.ref, inputPortName, receiveCallback());
    if (input.status != 0) failPort(input.status);
    output = backend->createOutputPort(client.ref, outputPortName);
    if (output.status != 0) failPort(output.status);

    bool stoppedMeanwhile = false;
    {
        // The flag is checked and the refs are stored under one lock, so a stop either clears the
        // flag before this point or finds the refs to dispose.
        std::lock_guard lock(transportLock);
        stoppedMeanwhile = !transport.isStarted;
        if (!stoppedMeanwhile) {
            transport.midiClient = client.ref;
            transport.inputPort = input.ref;
            transport.outputPort = output.ref;
            transport.ownSources.clear();
        }
    }
    if (stoppedMeanwhile) {
        // A stop() raced this start and found nothing to dispose yet: honour it.
        for (platform::MidiObjectRef ref : {input.ref, output.ref, client.ref}) backend->dispose(ref);
        return;
    }
    // Has to follow the storing of the refs: connectAllSources takes the input port from transport
    // and does nothing while it is 0.
    refreshEndpoints();
    connectAllSources();
}

// Disposes outside the lock. Disposing may wait for backend threads, and one of those may itself
// be waiting for transportLock in connectAllSources, so holding it here could deadlock.
void MIDI::State::stop() {
    Transport taken;
    {
        std::lock_guard lock(transportLock);
        taken = std::move(transport);
        // The move copies the flag and the refs but leaves them in place. Without this reset
        // isStarted would stay true and a second stop would dispose the same refs again.
        transport = Transport{};
    }
    for (platform::MidiObjectRef ref : {taken.virtualInputEndpoint, taken.virtualOutputEndpoint, taken.inputPort,
                                        taken.outputPort, taken.midiClient})
        if (ref != 0) backend->dispose(ref);
}

// Queries the backend first and locks only to swap in both finished lists, so readers never see
// one half built.
void MIDI::State::refreshEndpoints() {
    auto named = [](std::optional<std::string>& name) { return name ? std::move(*name) : std::string(unknownName); };
    std::vector<MIDISource> sources;
    for (auto& info : backend->sources()) sources.push_back(MIDISource{named(info.name), info.ref});
    std::vector<MIDIDestination> destinations;
    for (auto& info : backend->destinations()) destinations.push_back(MIDIDestination{named(info.name), info.ref});
    std::lock_guard lock(messagingLock);
    messaging.sources = std::move(sources);
    messaging.destinations = std::move(destinations);
}

// Goes through the full source list on each call, those connected earlier included. A source that
// refuses the connection is passed over and the rest are still tried.
void MIDI::State::connectAllSources() {
    platform::MidiObjectRef inputPort = 0;
    std::vector<platform::MidiEndpointRef> own;
    {
        std::lock_guard lock(transportLock);
        if (transport.sourcesBeingMade > 0) {
            transport.connectWaiting = true;
            return;
        }
        inputPort = transport.inputPort;
        own = transport.ownSources;
    }
    if (inputPort == 0) return;
    // Our own virtual source is left out: connected to our own input it
    // would echo every sendVirtual back into our handlers, and a handler that
    // forwards MIDI to it would loop without end.
    for (const auto& source : backend->sources())
        if (std::find(own.begin(), own.end(), source.ref) == own.end())
            (void)backend->connectSource(inputPort, source.ref);
}

// Only an added object leads to connecting; a removal or a changed setup just renews the lists.
void MIDI::State::notify(platform::MidiNotification notification) {
    switch (notification) {
    case platform::MidiNotification::setupChanged:
    case platform::MidiNotification::objectRemoved:
        refreshEndpoints();
        break;
    case platform::MidiNotification::objectAdded:
        refreshEndpoints();
        connectAllSources();
        break;
    }
}

void MIDI::State::receive(const platform::MidiPacketList& packets) {
    std::vector<MIDIMessage> messages;
    for (std::size_t packet = 0; packet < packets.size(); ++packet) {
        messages.clear();
        {
            // Decoding changes the decoder's state, which droppedSysExCount and
            // sysexAccumulatorCapacity may read from other threads.
            std::lock_guard lock(messagingLock);
            messaging.decoder.decode(packets[packet], messages);
        }
        for (auto& message : messages) {
            std::shared_ptr<const HandlerList> handlers;
            {
                std::lock_guard lock(messagingLock);
                // Fetched anew for each message, so a handler added between two messages of one
                // packet gets the second.
                handlers = messaging.handlers;
            }
            // Skips only the hand-over. The packet has been decoded by now, so a SysEx in progress
            // advances even with nobody listening.
            if (handlers->empty()) continue;
            // The task owns its list, message and context and holds no reference to State or its
            // locks. Handlers may therefore call addHandler or removeHandler themselves.
            handlerQueue->async([handlers = std::move(handlers), message = std::move(message), context = context] {
                for (const auto& entry : *handlers) entry.onMessage(message, *context);
            });
        }
    }
}

void MIDI::State::sendWords(const MIDIMessage& message, bool toVirtualSource,
                            platform::MidiEndpointRef destination) {
    platform::MidiObjectRef from = 0;
    {
        std::lock_guard lock(transportLock);
        from = toVirtualSource ? transport.virtualOutputEndpoint : transport.outputPort;
    }
    // Also thrown by sendVirtual on a started client that has no virtual output yet. The check
    // precedes the empty-words return, so an empty SysEx still throws when not started.
    if (from == 0) throw MIDIError::notStarted();
    const std::vector<std::uint32_t> words = message.umpWords();
    if (words.empty()) return;
    const platform::MidiStatus status =
        toVirtualSource ? backend->emit(from, words) : backend->send(from, destination, words);
    if (status != 0) throw MIDIError::sendFailed(status);
}

MIDI::MIDI(std::shared_ptr<SynthesisEngine> engine, std::string clientName,
           std::shared_ptr<platform::MidiBackend> backend)
    : _state(std::make_shared<State>(std::move(engine), std::move(clientName), std::move(backend))) {}

MIDI::MIDI(std::shared_ptr<SynthesisEngine> engine, std::string clientName)
    : MIDI(std::move(engine), std::move(clientName), platform::chooseMidiBackend()) {}

MIDI::~MIDI() { _state->stop(); }

const std::shared_ptr<SynthesisEngine>& MIDI::engine() const { return _state->engine; }
const std::string& MIDI::clientName() const { return _state->clientName; }
const std::shared_ptr<platform::MidiBackend>& MIDI::backend() const { return _state->backend; }

void MIDI::start() { _state->start(); }
void MIDI::stop() { _state->stop(); }

bool MIDI::isStarted() const {
    std::lock_guard lock(_state->transportLock);
    return _state->transport.isStarted;
}

// Copies the list, appends and swaps the pointer; tasks already queued go on with the list they
// captured. Handlers run in the order they were added.
MIDIHandlerToken MIDI::addHandler(std::string_view, Handler onMessage) {
    const MIDIHandlerToken token{platform::nextToken(_state->nextTokenID, "MIDI handler tokens are exhausted")};
    std::lock_guard lock(_state->messagingLock);
    auto handlers = std::make_shared<HandlerList>(*_state->messaging.handlers);
    handlers->push_back(HandlerEntry{token, std::move(onMessage)});
    _state->messaging.handlers = std::move(handlers);
    return token;
}

// Does not wait for the queue: messages handed over earlier still reach the removed handler.
void MIDI::removeHandler(MIDIHandlerToken token) {
    std::lock_guard lock(_state->messagingLock);
    const auto& current = *_state->messaging.handlers;
    if (std::none_of(current.begin(), current.end(), [&](const HandlerEntry& e) { return e.token == token; }))
        return;
    auto handlers = std::make_shared<HandlerList>(current);
    std::erase_if(*handlers, [&](const HandlerEntry& e) { return e.token == token; });
    _state->messaging.handlers = std::move(handlers);
}

std::vector<MIDISource> MIDI::sources() const {
    std::lock_guard lock(_state->messagingLock);
    return _state->messaging.sources;
}

std::vector<MIDIDestination> MIDI::destinations() const {
    std::lock_guard lock(_state->messagingLock);
    return _state->messaging.destinations;
}

void MIDI::createVirtualOutput(const std::string& name) {
    platform::MidiObjectRef client = 0;
    {
        std::lock_guard lock(_state->transportLock);
        client = _state->transport.midiClient;
        if (client == 0) throw MIDIError::notStarted();
        // Raised in the same locked step that reads the client, so the count belongs to that
        // client's Transport.
        ++_state->transport.sourcesBeingMade;
    }
    const auto created = _state->backend->createVirtualSource(client, name);
    bool stillOurs = false;
    bool connectNow = false;
    {
        std::lock_guard lock(_state->transportLock);
        auto& transport = _state->transport;
        // After a stop the count went away with the old Transport. Lowering the fresh one would
        // take it from 0 to -1.
        stillOurs = transport.midiClient == client;
        if (stillOurs) {
            --transport.sourcesBeingMade;
            // With two sources in the making the first to finish lowers the count from 2 to 1 and
            // leaves the connect waiting; the second reaches 0 and runs it. The new ref joins
            // ownSources under this same lock, so that connect already leaves it out.
            connectNow = transport.sourcesBeingMade == 0 && transport.connectWaiting;
            if (connectNow) transport.connectWaiting = false;
            if (created.status == 0) {
                transport.virtualOutputEndpoint = created.ref;
                transport.ownSources.push_back(created.ref);
            }
        }
    }
    // Comes before the throws below, so a connect that was put off still happens when making the
    // source failed.
    if (connectNow) _state->connectAllSources();
    if (created.status != 0) {
        if (created.ref != 0) _state->backend->dispose(created.ref);
        throw MIDIError::virtualPortFailed(created.status);
    }
    // A stop() came in while it was being made; the client took it along.
    if (!stillOurs) throw MIDIError::notStarted();
}

// Needs no counting as in createVirtualOutput, because connectAllSources looks at sources only and
// this makes a destination.
void MIDI::createVirtualInput(const std::string& name) {
    const platform::MidiObjectRef client = _state->startedClient();
    if (client == 0) throw MIDIError::notStarted();
    const auto created = _state->backend->createVirtualDestination(client, name, _state->receiveCallback());
    if (created.status != 0) {
        if (created.ref != 0) _state->backend->dispose(created.ref);
        throw MIDIError::virtualPortFailed(created.status);
    }
    std::lock_guard lock(_state->transportLock);
    // A stop() came in while it was being made; the client took it along.
    if (_state->transport.midiClient != client) throw MIDIError::notStarted();
    _state->transport.virtualInputEndpoint = created.ref;
}

void MIDI::send(const MIDIMessage& message, const MIDIDestination& to) {
    _state->sendWords(message, false, to.endpointRef);
}

void MIDI::sendVirtual(const MIDIMessage& message) { _state->sendWords(message, true, 0); }

platform::SerialQueue& MIDI::handlerQueue() const { return *_state->handlerQueue; }

std::uint64_t MIDI::droppedSysExCount() const {
    std::lock_guard lock(_state->messagingLock);
    return _state->messaging.decoder.droppedSysExCount();
}

std::size_t MIDI::sysexAccumulatorCapacity() const {
    std::lock_guard lock(_state->messagingLock);
    return _state->messaging.decoder.pendingSysExCapacity();
}

}  // namespace brellin
