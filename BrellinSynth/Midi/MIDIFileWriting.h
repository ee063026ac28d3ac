#pragma once
// The byte writers Standard MIDI Files are built with, and the model written
// back as a file. Quantities above 0x0FFFFFFF do not fit four bytes: a caller
// that passes one has broken the contract and the program stops; callers clamp.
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
/// The delta, then a set-tempo meta of the low 24 bits of the tempo.
void appendTempoEvent(std::uint32_t delta, std::uint32_t microsecondsPerQuarter, std::vector<std::uint8_t>& out);

/// The model as a file: its header, then every track with every status byte
/// written (no running status), deltas of round(beat x ticksPerQuarter) ticks
/// (halves away from zero) taken as differences and clamped to four bytes,
/// and an end-of-track added where a track does not end with one. A model
/// whose beats lie on the tick grid reads back equal.
std::vector<std::uint8_t> midiFileData(const MIDIFile& file);

}  // namespace brellin
