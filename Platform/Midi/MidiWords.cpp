/*
 * Packs System Exclusive payloads into two-word packets, reads such packets back, and gives a
 * message's length from its status byte. writeSysExWords cuts a payload into pieces for
 * writeSysExPacket, whose bit layout readSysExPacket mirrors, so those two must change together.
 * Nothing is kept between calls.
 */
#include "Platform/Midi/MidiWords.h"

#include <algorithm>

namespace platform::midi {

// The count goes into bits 19-16 and unused payload bytes are written as zero; bytes past the
// sixth are left out. A start packet of 01 to 06 becomes 30160102 03040506.
void writeSysExPacket(SysExPacketStatus status, std::span<const std::uint8_t> chunk, std::uint32_t* twoWords) noexcept {
    std::array<std::uint8_t, sysexBytesPerPacket> b{};
    const std::size_t k = std::min(chunk.size(), sysexBytesPerPacket);
    std::copy_n(chunk.begin(), k, b.begin());
    twoWords[0] = sysexWordType << 28 | std::uint32_t{static_cast<std::uint8_t>(status)} << 20 |
                  static_cast<std::uint32_t>(k) << 16 | std::uint32_t{b[0]} << 8 | b[1];
    twoWords[1] = std::uint32_t{b[2]} << 24 | std::uint32_t{b[3]} << 16 | std::uint32_t{b[4]} << 8 | b[5];
}

std::size_t writeSysExWords(std::span<const std::uint8_t> payload, std::span<std::uint32_t> out) noexcept {
    const std::size_t n = payload.size();
    std::size_t written = 0;
    // A payload of 14 bytes leaves as 6, 6 and 2 with the statuses start, continues and end, in
    // six words. An empty payload never enters the loop and gives 0.
    for (std::size_t at = 0; at < n; at += sysexBytesPerPacket) {
        const std::size_t k = std::min(sysexBytesPerPacket, n - at);
        const bool first = at == 0;
        const bool last = at + k == n;
        const SysExPacketStatus status = first ? (last ? SysExPacketStatus::complete : SysExPacketStatus::start)
                                               : (last ? SysExPacketStatus::end : SysExPacketStatus::continues);
        writeSysExPacket(status, payload.subspan(at, k), out.data() + written);
        written += 2;
    }
    return written;
}

SysExPacket readSysExPacket(std::uint32_t first, const std::uint32_t* second) noexcept {
    SysExPacket packet;
    packet.status = static_cast<std::uint8_t>(first >> 20 & 0xF);
    // The four-bit field can say up to 15; the cap keeps payload() and the fill below inside the
    // six bytes.
    const auto declared = static_cast<std::uint8_t>(std::min<std::uint32_t>(first >> 16 & 0xF, sysexBytesPerPacket));
    packet.count = second ? declared : std::min<std::uint8_t>(declared, 2);
    packet.bytes[0] = wordData1(first);
    packet.bytes[1] = wordData2(first);
    if (second) {
        packet.bytes[2] = static_cast<std::uint8_t>(*second >> 24);
        packet.bytes[3] = static_cast<std::uint8_t>(*second >> 16);
        packet.bytes[4] = static_cast<std::uint8_t>(*second >> 8);
        packet.bytes[5] = static_cast<std::uint8_t>(*second);
    }
    // Bytes past the count stay zero, so two reads of the same bytes compare equal.
    std::fill(packet.bytes.begin() + packet.count, packet.bytes.end(), std::uint8_t{0});
    return packet;
}

std::size_t messageLength(std::uint8_t status) noexcept {
    if (status < 0x80) return 0;
    if (status < 0xF0) {
        // The low four bits are the channel, so C0 to DF take one data byte and the other channel
        // statuses take two.
        const std::uint8_t kind = status & 0xF0;
        return kind == 0xC0 || kind == 0xD0 ? 2 : 3;
    }
    switch (status) {
        case 0xF0:
        case 0xF7: return 0;
        case 0xF1:
        case 0xF3: return 2;
        case 0xF2: return 3;
        default: return 1;
    }
}

}  // namespace platform::midi
