#pragma once
// MIDI over a JACK server, on libjack directly.
//
// Each client is one JACK client with its ports: one of its own, or the
// client the options name (the program's audio client), whose process cycle
// then does the MIDI work too. Sources are other clients'
// MIDI output ports and destinations their MIDI input ports, named by their
// full port names ("client:port"); our own clients' ports are never listed.
//
// JACK's process thread only copies event bytes: from the input ports into an
// incoming ring, and from an outgoing ring into the output ports. A backend
// thread per client turns the incoming bytes into packet words for the
// receive callbacks, and refreshes the port lists when the server reports a
// port registered or gone (JACK allows no server call inside its callbacks),
// and at least once per rescan interval whatever it reports.
//
// JACK sends what an output port carries to every port connected to it, so a
// send to one destination goes through a port of its own: the first send to a
// destination through output port "BrellinOut" registers "BrellinOut.1",
// connected to that destination alone, the next destination gets
// "BrellinOut.2", and so on. They carry until the output port or the client
// is disposed. "BrellinOut" itself carries nothing.
//
// A port disposed while its client lives is disconnected at once, but stays
// on the server, unused, until the client closes: libjack cannot take a port
// off an active client safely (its notification thread may be walking the
// client's port list at that moment). A later port of the same name and
// direction on that client takes it over.
#include "Platform/Jack/JackClientHost.h"
#include "Platform/Midi/MidiBackend.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace platform {

/// Brackets each run of the process routine on JACK's thread; a test marks
/// the thread for its allocation guard here.
using MidiProcessSeam = JackProcessSeam;

class JackMidiBackend final : public MidiBackend {
public:
    struct Options {
        /// The server to reach; JACK's default (JACK_DEFAULT_SERVER included) when unset.
        std::optional<std::string> serverName = {};
        /// A started client looks for ports that came or went at least this often.
        std::chrono::milliseconds rescanInterval{1000};
        /// Bytes of each of a client's two rings.
        std::size_t ringBytes = std::size_t(1) << 18;
        /// Must outlive the backend's clients. Brackets the cycles of the
        /// clients' own JACK clients (a shared one has its own seam).
        MidiProcessSeam* processSeam = nullptr;
        /// When set, every client joins this JACK client (whatever name it
        /// asks for) instead of opening one of its own.
        std::shared_ptr<JackClientHost> host = {};
    };

    JackMidiBackend();
    explicit JackMidiBackend(Options options);
    /// Disposes every client still open.
    ~JackMidiBackend() override;
    JackMidiBackend(const JackMidiBackend&) = delete;
    JackMidiBackend& operator=(const JackMidiBackend&) = delete;

    /// Whether a JACK server answers; never starts one.
    static bool serverAnswers(const std::optional<std::string>& serverName = std::nullopt);

    std::string name() const override;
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

    /// The JACK client name a client got (JACK appends a suffix when the name
    /// is taken); empty for an unknown reference.
    std::string jackClientName(MidiObjectRef client) const;
    /// "no JACK server" for a client the server refused for want of a server.
    std::string clientFailureReason(MidiStatus status) const override;
    /// Events the process routine had no room for, in either direction.
    std::uint64_t droppedEvents() const;

private:
    struct Impl;
    std::shared_ptr<Impl> _impl;
};

}  // namespace platform
