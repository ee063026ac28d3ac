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
#include "Platform/Midi/MidiWords.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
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
    std::span<const std::uint8_t> pendingSysEx() const noexcept { return {_buffer.get(), _size}; }
    /// The storage held for it. Kept between messages up to a modest size,
    /// so that a steady stream of SysEx does not grow it from scratch each time.
    std::size_t pendingSysExCapacity() const noexcept { return _capacity; }
    /// Whether an over-long message is being ignored until the next start or
    /// complete packet.
    bool isDroppingSysEx() const noexcept { return _dropping; }
    /// Over-long messages dropped since construction.
    std::uint64_t droppedSysExCount() const noexcept { return _dropped; }
    std::size_t sysexLimit() const noexcept { return _limit; }

    /// Forgets the pending SysEx and any drop in progress; the count stays.
    void reset() noexcept;

private:
    /// Decodes the type-3 packets from words[i] on; returns the index of the
    /// first word after them.
    std::size_t decodeSysExPackets(std::span<const std::uint32_t> words, std::size_t i, std::vector<MIDIMessage>& out);
    /// One packet that the run's own loop did not take; returns the new
    /// pending size. Kept out of line so that the loop stays small.
    [[gnu::noinline]] std::size_t decodeSysExPacket(const platform::midi::SysExPacket& packet, std::size_t size,
                                                    std::vector<MIDIMessage>& out);
    /// Appends to a pending payload of `size` bytes; returns the new size
    /// (0 when the message was dropped).
    std::size_t append(std::size_t size, const std::uint8_t* bytes, std::size_t count);
    void grow(std::size_t size, std::size_t needed);
    void release() noexcept;
    void drop();
    /// Counts one dropped message and says what happened to it.
    void countDrop(const std::string& what);

    std::unique_ptr<std::uint8_t[]> _buffer;
    std::size_t _size = 0;
    std::size_t _capacity = 0;
    std::size_t _limit;
    std::uint64_t _dropped = 0;
    bool _dropping = false;
};

}  // namespace brellin
