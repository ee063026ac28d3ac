#pragma once
// MIDI over the ALSA sequencer, on libasound directly.
//
// Each client is one sequencer client named as asked. Endpoints are
// referenced as client << 8 | port, our own ports included, so a virtual
// source's reference is its endpoint reference. Sources are the readable,
// subscribable ports of other clients, leaving out the System client and
// our own; destinations are the writable, subscribable ones. Statuses are
// libasound's negative errno values.
//
// A send addresses its destination directly; an emit goes to the virtual
// source's subscribers. A backend thread per client reads what arrives:
// sequencer events become bytes and then packet words through the same
// byte-stream edge JACK uses, so SysEx that the sequencer delivers in chunks
// reaches the client as one message. Hot-plug comes from the System announce
// port, whose announcements the client's first input port (or virtual
// destination) also receives; they go to the notify callback, never to a
// receiver, so no port of our own is added to carry them.
#include "Platform/Midi/MidiBackend.h"

#include <memory>
#include <string>

namespace platform {

class AlsaMidiBackend final : public MidiBackend {
public:
    /// The device the sequencer lives on, for the backend choice's probe.
    static constexpr const char* sequencerDevice = "/dev/snd/seq";
    /// Whether a sequencer client can be opened here (one is opened and closed).
    static bool sequencerOpens();

    AlsaMidiBackend();
    /// Disposes every client still open.
    ~AlsaMidiBackend() override;
    AlsaMidiBackend(const AlsaMidiBackend&) = delete;
    AlsaMidiBackend& operator=(const AlsaMidiBackend&) = delete;

    std::string name() const override;
    /// "no ALSA sequencer (/dev/snd/seq)" where the sequencer cannot be opened.
    std::string clientFailureReason(MidiStatus status) const override;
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

    /// The sequencer client number behind a client reference, or -1.
    int sequencerClient(MidiObjectRef client) const;

private:
    struct Impl;
    std::shared_ptr<Impl> _impl;
};

}  // namespace platform
