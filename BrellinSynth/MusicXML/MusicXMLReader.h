#pragma once
// MusicXML 4.0 partwise documents read into a score: notes, chords and rests
// (ties merged, slurs as legato), grace notes, voices through backup and
// forward, dynamics, hairpins and the sustain pedal, clefs, keys and
// transpositions, metre and tempo with their changes, repeats, endings and a
// pickup. Everything else in the document is ignored without complaint. A
// broken, hostile or oversized document throws MusicXMLError; a read fetches
// nothing beyond the bytes it is given and shares nothing with another read.
#include "BrellinSynth/MusicXML/MusicXMLError.h"
#include "BrellinSynth/Score/Model/Score.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace brellin {

namespace musicxml {

/// Notation programs write documents of a few MiB; this leaves room for the
/// largest real scores while keeping a read's memory bounded.
inline constexpr std::size_t maxDocumentBytes = std::size_t{256} << 20;
/// Real documents nest about a dozen deep; the bound also caps the element
/// stack against a document that is nothing but open tags.
inline constexpr std::size_t maxElementDepth = 256;
/// Only short leaf values (numbers, names, steps) are read.
inline constexpr std::size_t maxElementTextBytes = std::size_t{1} << 20;
/// Part positions and sequence lengths, in quarter notes: the horizon MIDI
/// files are read to. It keeps every position's numerator, times the
/// common denominator the score is proved against, inside 64 bits.
inline constexpr std::int64_t maxQuarterNotes = std::int64_t{1} << 31;
/// A score whose common denominator of positions and durations, times
/// 2^33, leaves 63 bits is refused: the score model's arithmetic then never
/// overflows on a score that was read.
inline constexpr int precisionHeadroomBits = 33;
/// Every time signature keeps one entry per beat group; a document cannot
/// make the meter map larger than this many groups in all.
inline constexpr std::int64_t maxMeterGroups = std::int64_t{1} << 20;

}  // namespace musicxml

/// The score of a partwise document held in memory.
Score readMusicXML(std::string_view bytes);
/// The score of the partwise document in the regular file at `path`.
Score readMusicXMLFile(const std::filesystem::path& path);

}  // namespace brellin
