#pragma once
// The Universal MIDI Packet words that carry MIDI 1.0 between the MIDI
// backends and the engine: one type-1 (system) or type-2 (channel voice) word
// per three-byte message, and System Exclusive as type-3 packets of two words
// holding up to six payload bytes each. The group is written as 0 and ignored
// on reading. Everything here is pure and allocation-free, so the backends may
// use it on their real-time threads.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace platform::midi {

inline constexpr std::uint32_t systemWordType = 1;
inline constexpr std::uint32_t channelVoiceWordType = 2;
inline constexpr std::uint32_t sysexWordType = 3;
/// Payload bytes one type-3 packet holds.
inline constexpr std::size_t sysexBytesPerPacket = 6;

/// Status of a type-3 packet (bits 23-20 of its first word).
enum class SysExPacketStatus : std::uint8_t { complete = 0, start = 1, continues = 2, end = 3 };

constexpr std::uint32_t wordType(std::uint32_t word) noexcept { return word >> 28; }

/// The word of a three-byte message: type 1 for a status of F0 or above,
/// type 2 below.
constexpr std::uint32_t messageWord(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) noexcept {
    const std::uint32_t type = status >= 0xF0 ? systemWordType : channelVoiceWordType;
    return type << 28 | std::uint32_t{status} << 16 | std::uint32_t{data1} << 8 | data2;
}

constexpr std::uint8_t wordStatus(std::uint32_t word) noexcept { return static_cast<std::uint8_t>(word >> 16); }
constexpr std::uint8_t wordData1(std::uint32_t word) noexcept { return static_cast<std::uint8_t>(word >> 8); }
constexpr std::uint8_t wordData2(std::uint32_t word) noexcept { return static_cast<std::uint8_t>(word); }

/// Words the type-3 packets of an `n`-byte payload take: none for 0 bytes.
constexpr std::size_t sysexWordCount(std::size_t n) noexcept {
    return 2 * ((n + sysexBytesPerPacket - 1) / sysexBytesPerPacket);
}

/// The two words of one type-3 packet holding `chunk` (at most six bytes);
/// the second word is written even when the chunk does not reach it.
void writeSysExPacket(SysExPacketStatus status, std::span<const std::uint8_t> chunk, std::uint32_t* twoWords) noexcept;

/// Writes a whole System Exclusive payload (without F0 and F7) as type-3
/// packets: one complete packet for up to six bytes, else start, continues
/// and end. `out` holds at least sysexWordCount(payload.size()) words; returns
/// the words written.
std::size_t writeSysExWords(std::span<const std::uint8_t> payload, std::span<std::uint32_t> out) noexcept;

/// One type-3 packet as read back.
struct SysExPacket {
    /// Bits 23-20 as sent: 0 to 3 are the SysExPacketStatus values, the rest
    /// mean nothing.
    std::uint8_t status = 0;
    /// Payload bytes present: the count field capped at six, and at two when
    /// the packet lacks its second word.
    std::uint8_t count = 0;
    std::array<std::uint8_t, sysexBytesPerPacket> bytes{};

    std::span<const std::uint8_t> payload() const noexcept { return {bytes.data(), count}; }
};

/// Reads the packet whose first word is `first`; `second` is null when the
/// word list ended before the packet's second word.
SysExPacket readSysExPacket(std::uint32_t first, const std::uint32_t* second) noexcept;

/// Bytes a message with this status takes on the wire, status included:
/// 3 for note, key-pressure, controller, bend and song-position messages,
/// 2 for program change, channel pressure, time code and song select, 1 for
/// the rest of the system messages. 0 for a data byte and for F0 and F7,
/// whose length the framing gives.
std::size_t messageLength(std::uint8_t status) noexcept;

}  // namespace platform::midi
