#pragma once
// One platform MIDI service (the ALSA sequencer, JACK MIDI, the tests'
// in-process loopback, or none) behind one small interface, so the engine's
// MIDI client never sees which one runs.
//
// Objects (clients, ports, virtual endpoints) and endpoints are named by 32-bit
// references; 0 never names anything. Statuses are 0 for success and a
// negative backend code otherwise. Messages travel as Universal MIDI Packet
// words (MIDI 1.0 protocol: type-1 and type-2 words, System Exclusive as
// type-3 packets), so every backend converts to and from its own wire form at
// its edge and the client decodes one form only. Time stamps are not used.
//
// Threads: every call may come from any thread, callbacks included. Callbacks
// run on the backend's own threads, never while the backend holds a lock of
// its own, so a callback may call straight back into the backend (a
// notification typically refreshes the lists and connects sources).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

using MidiObjectRef = std::uint32_t;
using MidiEndpointRef = std::uint32_t;
using MidiStatus = std::int32_t;

/// The codes follow the platform's numbering of setup notifications.
enum class MidiNotification : std::int32_t {
    setupChanged = 1,
    objectAdded = 2,
    objectRemoved = 3,
};

/// A list of packets, each a run of UMP words; one packet may hold several
/// messages (a SysEx of 13 bytes is three type-3 packets in one run).
class MidiPacketList {
public:
    MidiPacketList() = default;
    MidiPacketList(std::initializer_list<std::vector<std::uint32_t>> packets) {
        for (const auto& packet : packets) add(packet);
    }

    void add(std::span<const std::uint32_t> words) {
        _words.insert(_words.end(), words.begin(), words.end());
        _ends.push_back(_words.size());
    }
    void clear() {
        _words.clear();
        _ends.clear();
    }
    std::size_t size() const { return _ends.size(); }
    bool empty() const { return _ends.empty(); }
    std::span<const std::uint32_t> operator[](std::size_t packet) const {
        const std::size_t begin = packet == 0 ? 0 : _ends[packet - 1];
        return {_words.data() + begin, _ends[packet] - begin};
    }
    /// Every word of every packet, in order.
    std::span<const std::uint32_t> words() const { return _words; }

    friend bool operator==(const MidiPacketList&, const MidiPacketList&) = default;

private:
    std::vector<std::uint32_t> _words;
    std::vector<std::size_t> _ends;
};

/// One source or destination as listed. `name` is empty-optional when the
/// backend could not read it (a readable empty name is an empty string).
struct MidiEndpointInfo {
    MidiEndpointRef ref = 0;
    std::optional<std::string> name;

    friend bool operator==(const MidiEndpointInfo&, const MidiEndpointInfo&) = default;
};

/// A created object, or the status that refused it (`ref` then 0, unless the
/// backend made part of the object, which the caller disposes).
struct MidiCreated {
    MidiStatus status = 0;
    MidiObjectRef ref = 0;
};

/// Called on a backend thread with what arrived at an input port or a virtual
/// destination, from whichever source sent it.
using MidiReceiveCallback = std::function<void(const MidiPacketList& packets)>;
/// Called on a backend thread when endpoints appear, vanish or change.
using MidiNotifyCallback = std::function<void(MidiNotification notification)>;

class MidiBackend {
public:
    virtual ~MidiBackend() = default;

    /// "alsa", "jack", "loopback", "none" or a test's name.
    virtual std::string name() const = 0;

    /// Why `createClient` failed with `status`, in a few words a player can
    /// act on ("no JACK server").
    virtual std::string clientFailureReason(MidiStatus /*status*/) const {
        return "the MIDI service refused the client";
    }

    /// Opens a client that other programs see as `clientName`. `notify` runs
    /// until the client is disposed.
    virtual MidiCreated createClient(const std::string& clientName, MidiNotifyCallback notify) = 0;
    /// An input port that receives from every source connected to it.
    virtual MidiCreated createInputPort(MidiObjectRef client, const std::string& portName,
                                        MidiReceiveCallback receive) = 0;
    /// An output port; each send names the one destination it goes to.
    virtual MidiCreated createOutputPort(MidiObjectRef client, const std::string& portName) = 0;
    /// A source that other programs can listen to; fed by `emit`. Its
    /// reference is also its endpoint reference where a backend lists it
    /// among `sources()`.
    virtual MidiCreated createVirtualSource(MidiObjectRef client, const std::string& endpointName) = 0;
    /// A destination that other programs can send to; what they send arrives
    /// at `receive`. Its reference is also its endpoint reference where a
    /// backend lists it among `destinations()`.
    virtual MidiCreated createVirtualDestination(MidiObjectRef client, const std::string& endpointName,
                                                 MidiReceiveCallback receive) = 0;

    /// The endpoints as they are now, in the backend's order. A reference stays
    /// the same while its endpoint exists.
    virtual std::vector<MidiEndpointInfo> sources() = 0;
    virtual std::vector<MidiEndpointInfo> destinations() = 0;

    /// Connects `source` to `inputPort`. Connecting twice is harmless.
    virtual MidiStatus connectSource(MidiObjectRef inputPort, MidiEndpointRef source) = 0;

    /// Sends the words through `outputPort` to `destination` alone.
    virtual MidiStatus send(MidiObjectRef outputPort, MidiEndpointRef destination,
                            std::span<const std::uint32_t> words) = 0;
    /// Emits the words from `virtualSource` to whoever listens to it.
    virtual MidiStatus emit(MidiObjectRef virtualSource, std::span<const std::uint32_t> words) = 0;

    /// Disposes an object, in any order: disposing a client takes its ports
    /// and virtual endpoints with it, and disposing a reference that is gone
    /// (or 0) does nothing. Once it returns no callback of that object runs or
    /// begins, and every backend thread serving only that object has been
    /// joined; called from such a callback itself, it does not wait for it.
    virtual void dispose(MidiObjectRef object) = 0;
};

}  // namespace platform
