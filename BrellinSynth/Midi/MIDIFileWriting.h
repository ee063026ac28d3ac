#pragma once
// The byte writers Standard MIDI Files are built with, and the model written
// back as a file. Quantities above 0x0FFFFFFF do not fit four bytes: a caller
// that passes one has broken the contract and the program stops; callers clamp.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace brellin {

struct MIDIFile;

/// The largest variable-length quantity: 28 bits in four bytes.
inline constexpr std::uint32_t maxVariableLengthQuantity = 0x0FFFFFFF;

void appendBigEndian16(std::uint16_t value, std::vector<std::uint8_t>& out);
void appendBigEndian32(std::uint32_t value, std::vector<std::uint8_t>& out);
/// Seven bits a byte, the most significant group first, every byte but the
/// last with bit 7 set.
std::vector<std::uint8_t> variableLengthQuantity(std::uint32_t value);
/// The same encoding appended in place; allocates only when `out` grows.
void appendVariableLengthQuantity(std::uint32_t value, std::vector<std::uint8_t>& out);
/// The bytes the encoding of a value up to maxVariableLengthQuantity takes.
constexpr std::size_t variableLengthQuantitySize(std::uint32_t value) noexcept {
    return value < 1u << 7 ? 1 : value < 1u << 14 ? 2 : value < 1u << 21 ? 3 : 4;
}
/// The encoding, unchecked, for a value already known to fit, at `p` with
/// room for its bytes; returns the end of what it wrote.
inline std::uint8_t* writeVariableLengthQuantity(std::uint32_t value, std::uint8_t* p) noexcept {
    if (value >= 1u << 21) *p++ = static_cast<std::uint8_t>(0x80 | ((value >> 21) & 0x7F));
    if (value >= 1u << 14) *p++ = static_cast<std::uint8_t>(0x80 | ((value >> 14) & 0x7F));
    if (value >= 1u << 7) *p++ = static_cast<std::uint8_t>(0x80 | ((value >> 7) & 0x7F));
    *p++ = static_cast<std::uint8_t>(value & 0x7F);
    return p;
}
/// The delta, then a set-tempo meta of the low 24 bits of the tempo.
void appendTempoEvent(std::uint32_t delta, std::uint32_t microsecondsPerQuarter, std::vector<std::uint8_t>& out);

/// The model as a file: its header, then every track with every status byte
/// written (no running status), deltas of round(beat x ticksPerQuarter) ticks
/// (halves away from zero) taken as differences and clamped to four bytes,
/// and an end-of-track added where a track does not end with one. A model
/// whose beats lie on the tick grid reads back equal.
std::vector<std::uint8_t> midiFileData(const MIDIFile& file);

}  // namespace brellin
