#pragma once
// Turns the words of incoming packets into messages, keeping the System
// Exclusive accumulator across packets and calls. One decoder serves a whole
// MIDI client: start, continue and end packets from different sources meet in
// the one accumulator. The accumulator is bounded, because anything that can
// write to our ports could otherwise send starts and continues without an end
// and grow it without limit: past the bound the message is dropped, counted
// and reported in one warning line, and its remaining continue and end
// packets are ignored until the next start or complete packet.
//
// Not thread-safe: the owner serialises calls. Decoding allocates (a SysEx
// message owns its bytes) and the warning goes to the log, so it belongs on a
// receive or handler thread, never on a real-time one.
#include "BrellinSynth/Midi/MIDIMessage.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace brellin {

class MIDIPacketDecoder {
public:
    /// 1 MiB of payload.
    static constexpr std::size_t defaultSysExLimit = std::size_t{1} << 20;

    /// `sysexLimit`: the most payload bytes one accumulated SysEx may hold
    /// (at least 1). The accumulator's capacity never exceeds it.
    explicit MIDIPacketDecoder(std::size_t sysexLimit = defaultSysExLimit);

    /// Decodes one packet's word list, appending its messages to `out` in
    /// word order. Types 1 and 2 are one word each; a type-3 packet is two
    /// words (one when the list ends after its first); every other type is
    /// skipped one word at a time.
    void decode(std::span<const std::uint32_t> words, std::vector<MIDIMessage>& out);
    std::vector<MIDIMessage> decode(std::span<const std::uint32_t> words);

    /// The payload accumulated since the last start packet.
    std::span<const std::uint8_t> pendingSysEx() const noexcept { return _accumulator; }
    /// The storage held for it.
    std::size_t pendingSysExCapacity() const noexcept { return _accumulator.capacity(); }
    /// Whether an over-long message is being ignored until the next start or
    /// complete packet.
    bool isDroppingSysEx() const noexcept { return _dropping; }
    /// Over-long messages dropped since construction.
    std::uint64_t droppedSysExCount() const noexcept { return _dropped; }
    std::size_t sysexLimit() const noexcept { return _limit; }

    /// Forgets the pending SysEx and any drop in progress; the count stays.
    void reset() noexcept;

private:
    void append(std::span<const std::uint8_t> chunk);
    void drop();

    std::vector<std::uint8_t> _accumulator;
    std::size_t _limit;
    std::uint64_t _dropped = 0;
    bool _dropping = false;
};

}  // namespace brellin
