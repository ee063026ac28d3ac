#pragma once
// The engine's MIDI client: one platform client with the input port
// "BrellinIn", the output port "BrellinOut" and, on request, one virtual
// source and one virtual destination that other programs see. It listens to
// every source of the system, decodes what arrives into messages and hands
// each message to the registered handlers, one at a time and in arrival
// order, on its serial queue "brellin.midi". It keeps the lists of sources and
// destinations (refreshed whenever the platform announces a change, so a
// device plugged in while running is picked up), and sends to one destination
// or out of its virtual source.
//
// Every operation may be called from any thread. Two short locks guard the
// platform objects and the messaging state; neither is held while the other
// is taken, nor across a backend call. The backend's threads hold the client
// only weakly, and the destructor stops a started client, so that once it
// returns no backend thread can reach it any more.
#include "BrellinSynth/Midi/MIDIError.h"
#include "BrellinSynth/Midi/MIDIMessage.h"
#include "Platform/Midi/MidiBackend.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class SerialQueue;
}

namespace brellin {

class BrellinMessageContext;
class SynthesisEngine;

struct MIDISource {
    std::string name;
    std::uint32_t endpointRef = 0;
    friend bool operator==(const MIDISource&, const MIDISource&) = default;
};

struct MIDIDestination {
    std::string name;
    std::uint32_t endpointRef = 0;
    friend bool operator==(const MIDIDestination&, const MIDIDestination&) = default;
};

/// Names one registered handler.
struct MIDIHandlerToken {
    std::uint64_t id = 0;
    friend bool operator==(const MIDIHandlerToken&, const MIDIHandlerToken&) = default;
};

class MIDI {
public:
    /// Called on the handler queue; must be safe to call from any thread.
    using Handler = std::function<void(const MIDIMessage& message, const BrellinMessageContext& context)>;

    static constexpr const char* handlerQueueName = "brellin.midi";
    static constexpr const char* inputPortName = "BrellinIn";
    static constexpr const char* outputPortName = "BrellinOut";
    /// How a source or destination whose name cannot be read is listed.
    static constexpr const char* unknownName = "Unknown";

    /// Stores the engine (handlers get a message context on it), the client
    /// name and the backend, and makes the handler queue; nothing is created
    /// on the platform until `start()`.
    MIDI(std::shared_ptr<SynthesisEngine> engine, std::string clientName,
         std::shared_ptr<platform::MidiBackend> backend);
    /// As above, on the MIDI service this machine offers: the ALSA sequencer,
    /// else a JACK server that answers, else none (whose start fails with
    /// clientCreateFailed). FUZZMOOR_MIDI_BACKEND (alsa, jack or none) forces one.
    MIDI(std::shared_ptr<SynthesisEngine> engine, std::string clientName);
    /// Stops a started client, which disposes its platform objects and joins
    /// the backend's threads serving them, before anything is freed.
    ~MIDI();
    MIDI(const MIDI&) = delete;
    MIDI& operator=(const MIDI&) = delete;

    const std::shared_ptr<SynthesisEngine>& engine() const;
    const std::string& clientName() const;
    const std::shared_ptr<platform::MidiBackend>& backend() const;

    /// Creates the client and its ports, refreshes the endpoint lists and
    /// connects every source. Throws MIDIError: alreadyStarted, or
    /// clientCreateFailed / portCreateFailed with the platform's status, in
    /// which case everything created so far has been disposed.
    void start();
    /// Disposes every platform object; handlers, lists and a pending SysEx
    /// stay. Does nothing when not started. The client can start again.
    void stop();
    bool isStarted() const;

    /// Tokens count up from 1. `name` is a label for the caller only.
    MIDIHandlerToken addHandler(std::string_view name, Handler onMessage);
    /// Removes every handler holding `token`; an unknown token changes nothing.
    void removeHandler(MIDIHandlerToken token);

    /// The lists as of the last refresh.
    std::vector<MIDISource> sources() const;
    std::vector<MIDIDestination> destinations() const;

    /// Publishes a virtual source; `sendVirtual` emits from it. Throws
    /// MIDIError: notStarted, virtualPortFailed. A second call publishes
    /// another and keeps only the newest for `sendVirtual`.
    void createVirtualOutput(const std::string& name);
    /// Publishes a virtual destination; what others send to it reaches the
    /// handlers as the input port's messages do. Throws as above.
    void createVirtualInput(const std::string& name);

    /// Sends through the output port to `to` alone. An empty SysEx sends
    /// nothing. Throws MIDIError: notStarted, sendFailed (never retried).
    void send(const MIDIMessage& message, const MIDIDestination& to);
    /// Emits from the virtual source to whoever listens to it. Throws as `send`.
    void sendVirtual(const MIDIMessage& message);

    /// Where handlers run; `sync` on it waits for every message handed over.
    platform::SerialQueue& handlerQueue() const;
    /// Over-long SysEx messages dropped so far, and the storage the SysEx
    /// accumulator holds now (never above its 1 MiB bound).
    std::uint64_t droppedSysExCount() const;
    std::size_t sysexAccumulatorCapacity() const;

private:
    struct State;
    std::shared_ptr<State> _state;
};

}  // namespace brellin
