#pragma once
// What one atom looks like in MusicXML: the <note> elements of notes, chords,
// rests and grace notes, the clef of a clef change and the direction of a
// pedal mark, with pitches, durations in divisions, types and dots, tuplets,
// ties, beams, slurs, glissandi and the notation marks. Each writer appends
// complete lines to the document's string; none keeps state.
#include "BrellinSynth/MusicXML/MusicXMLAtom.h"
#include "BrellinSynth/Score/Values/Articulation.h"
#include "BrellinSynth/Score/Values/Clef.h"
#include "BrellinSynth/Score/Values/Glissando.h"
#include "BrellinSynth/Score/Values/NotatedValue.h"
#include "BrellinSynth/Score/Values/NotationMark.h"
#include "BrellinSynth/Score/Values/NoteDisplay.h"
#include "BrellinSynth/Score/Values/NoteName.h"
#include "BrellinSynth/Score/Values/Pitch.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace brellin::musicxml {

/// <pitch> with its step, alter (left out when absent or 0) and octave.
void musicXMLPitchElement(std::string_view step, std::optional<double> alter, std::int64_t octave, std::string& out);
/// The pitch element of a pitch, or nothing and false when it has no
/// spelling: a spelled pitch as written (no range check), MIDI 0...127 with
/// sharps, a frequency through its nearest MIDI note.
bool musicXMLPitch(const Pitch& pitch, std::string& out);
bool musicXMLPitch(NoteName name, std::int64_t octave, std::string& out);
bool musicXMLPitch(std::int64_t midiNote, std::string& out);

/// Everything one <note> element of a note or chord member is written from.
struct NoteLines {
    /// Never null where the note is written.
    const Pitch* pitch = nullptr;
    /// A chord member after the first: <chord/>.
    bool chordMember = false;
    /// In divisions, written as given.
    std::int64_t duration;
    /// <type> and <dot/>; absent when the length has no notated value.
    std::optional<NotatedType> type = std::nullopt;
    std::int64_t voice;
    Articulation articulation = Articulation::normal;
    /// <time-modification>, and the choice of the tuplet start form.
    const TupletRatio* tupletRatio = nullptr;
    std::span<const TupletBracket> tupletBrackets = {};
    bool tieToNext = false;
    bool tieFromPrevious = false;
    bool tieAuthoredStart = false;
    bool tieAuthoredStop = false;
    bool slurStart = false;
    bool slurStop = false;
    BeamKind beam = BeamKind::none;
    /// The part has a tuplet bracket numbered above 1: tuplet starts of notes
    /// with a ratio take the full form.
    bool nestedTuplets = false;
    /// Absent when the part writes no staves.
    std::optional<std::int64_t> staff = std::nullopt;
    /// The notehead, size and stem; null for none.
    const NoteDisplay* display = nullptr;
    const Glissando* glissandoStart = nullptr;
    bool glissandoStop = false;
    std::optional<GlissandoKind> glissandoStopKind = std::nullopt;
    std::span<const NotationMark> marks = {};
};
/// The note element, with <rest/> in place of a pitch that cannot be written.
void musicXMLNote(const NoteLines& note, std::string& out);

/// What the measure writer knows about where an atom goes.
struct AtomPlacement {
    /// Divisions per quarter note; positive.
    std::int64_t divisions;
    /// A rest atom fills its whole measure.
    bool wholeMeasureRest = false;
    /// The part has a tuplet bracket numbered above 1.
    bool nestedTuplets = false;
    /// The part has more than one staff.
    bool writeStaff = false;
};
/// One whole atom. An empty chord is written as a rest of its length (it
/// takes time in the measure); a grace note whose pitch cannot be written is
/// left out (it takes none).
void musicXMLAtom(const Atom& atom, const AtomPlacement& placement, std::string& out);

/// One piece of an atom the measure writer has split into tied values: the
/// piece's length and value, and which ties, slur and glissando marks it
/// carries.
struct TiedPiece {
    std::int64_t duration;
    NotatedType type;
    bool tieToNext = false;
    bool tieFromPrevious = false;
    bool slurStart = false;
    bool slurStop = false;
    bool tieAuthoredStart = false;
    bool tieAuthoredStop = false;
    bool writeStaff = false;
    const Glissando* glissandoStart = nullptr;
    bool glissandoStop = false;
    std::optional<GlissandoKind> glissandoStopKind = std::nullopt;
};
/// Never a time modification, beam or tuplet line; rests (and empty chords)
/// carry no notations.
void musicXMLTiedPiece(const Atom& atom, const TiedPiece& piece, std::string& out);

/// A grace note with an eighth's type; nothing when the pitch cannot be
/// written, since a note needs a pitch or a rest.
void musicXMLGraceNote(const Pitch& pitch, bool slashed, std::int64_t voice, std::string& out);

/// One <clef> element, with a number attribute when a staff is given;
/// automatic is written as treble.
void musicXMLClef(Clef clef, std::optional<std::int64_t> number, std::string& out);

}  // namespace brellin::musicxml
