#pragma once
// The edge between MIDI 1.0 byte streams, as the sequencer and JACK carry
// them, and the packet words the engine's MIDI client reads.
//
// Reading: each channel or system message becomes one packet of one word,
// and System Exclusive becomes type-3 packets (start, continue, end, or one
// complete packet) cut from its F0/F7 framing. A SysEx may arrive in pieces
// over several calls, as the sequencer chunks long ones; its packets then
// leave as they fill, one run per call, and the client's accumulator joins
// them. Running status is kept, real-time bytes pass through wherever they
// fall, and stray data bytes are dropped.
//
// Writing: words become the bytes of whole messages, SysEx with its framing
// restored (and repaired where packets went missing), so a sender hands each
// message to its wire as one event.
//
// Neither side runs on JACK's process thread, which only moves raw bytes
// through its rings; a decoder and packet list kept across calls stop
// allocating once they have grown to the traffic.
#include "Platform/Midi/MidiBackend.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace platform::midi {

class MidiByteDecoder {
public:
    /// Appends the packets of `bytes` to `out`, continuing whatever message
    /// the previous call left open.
    void decode(std::span<const std::uint8_t> bytes, MidiPacketList& out);
    /// Forgets a message left open and the running status.
    void reset() noexcept;

private:
    void byte(std::uint8_t b, MidiPacketList& out);
    void sysexByte(std::uint8_t b);
    void endSysEx(MidiPacketList& out);
    void flushSysEx(MidiPacketList& out);

    std::uint8_t _running = 0;  // status of the message being read, 0 for none
    std::array<std::uint8_t, 2> _data{};
    std::size_t _dataHave = 0;
    bool _inSysEx = false;
    bool _sysexStarted = false;  // a start packet has left for this SysEx
    std::array<std::uint8_t, 6> _pending{};
    std::size_t _pendingCount = 0;
    std::vector<std::uint32_t> _sysexWords;  // packets cut during this call
};

/// The bytes of every message the words carry, one entry per message, SysEx
/// packets joined with F0 and F7 around them. A SysEx still open when another
/// starts or a non-real-time message comes is closed with F7 first; a continue
/// or end packet without its start gets an F0. A SysEx the words leave open is
/// given as far as it goes. Words of other types, and type-3 packets of
/// statuses past end, are skipped by their size.
std::vector<std::vector<std::uint8_t>> messagesFromWords(std::span<const std::uint32_t> words);

}  // namespace platform::midi
