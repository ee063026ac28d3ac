#pragma once
// The passes over a lowered atom list: ties resolved against the next timed
// atom, the length of a written bar, and beams by quarter-note beat.
#include "BrellinSynth/MusicXML/MusicXMLAtom.h"
#include "BrellinSynth/Score/Values/Fraction.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace brellin {
class MeterMap;
}  // namespace brellin

namespace brellin::musicxml {

/// Keeps a tie start only when the next atom of non-zero sounding length is
/// a note of equal pitch, or a chord of the same pitch set (order and
/// repetitions ignored), in the same voice; that partner gets the tie stop.
/// Everything else clears the start. Chains resolve link by link.
void resolveTies(std::span<Atom> atoms);

/// Bar 0 is the pickup and lasts the anacrusis; bar b >= 1 lasts the bar of
/// the signature in force at b.
Fraction musicXMLMeasureLength(std::int64_t bar, const MeterMap& meterMap);

/// "eighth", "16th", "32nd" and "64th": the types a beam may join.
bool isBeamableNoteType(std::string_view typeName) noexcept;

/// Walks the bars from the pickup (or bar 1) and keys every atom that lies
/// wholly inside its bar, is no rest, shows its beam and is written as an
/// eighth or shorter (with up to two dots) by the quarter-note beat it starts
/// in; consecutive atoms with one key form a beamed run. The beat index does
/// not include the bar, so a run goes on over a barline only where the index
/// repeats. The part's offset plays no part.
void assignBeams(std::span<Atom> atoms, const MeterMap& meterMap);

}  // namespace brellin::musicxml
