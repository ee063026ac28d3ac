#pragma once
// Turns outgoing packet words back into MIDI 1.0 bytes, one event at a time:
// a channel or system message takes its wire length (two bytes for a program
// change, one for a clock), and a SysEx split over type-3 packets becomes one
// event with its F0 and F7 framing restored, even when its packets arrive
// over several calls.
//
// Pure and allocation-free: bytes go into caller storage, so a backend may
// convert on its real-time thread.
#include <cstddef>
#include <cstdint>
#include <span>

namespace platform::midi {

class MidiWordsToBytes {
public:
    /// The most bytes one packet adds: F0, six payload bytes and F7.
    static constexpr std::size_t maxBytesPerPacket = 8;

    struct Progress {
        std::size_t wordsRead = 0;
        std::size_t bytesWritten = 0;
        /// The bytes written end an event. False when the words or the room
        /// ran out inside a SysEx (or nothing was written).
        bool eventEnds = false;
    };

    /// Reads packets from the front of `words` and writes their bytes into
    /// `out`, stopping after the packet that ends an event, before a packet
    /// whose bytes no longer fit, or when the words run out.
    ///
    /// A SysEx that is still open when a start, a complete packet or a
    /// channel or system message comes is closed with F7 first (that packet is
    /// left unread for the next call); a continue or end packet without a
    /// start opens one with F0. Words of other types, packets of statuses
    /// 4-15 and messages without a wire form (a data byte, F0 or F7 in the
    /// status position) are skipped.
    Progress convert(std::span<const std::uint32_t> words, std::span<std::uint8_t> out) noexcept;

    /// Forgets a SysEx in progress.
    void reset() noexcept { _inSysEx = false; }
    bool inSysEx() const noexcept { return _inSysEx; }

private:
    bool _inSysEx = false;
};

}  // namespace platform::midi
