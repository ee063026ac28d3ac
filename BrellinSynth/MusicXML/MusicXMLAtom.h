#pragma once
// The written items of the MusicXML export. A part's element tree becomes one
// flat list of atoms (a note, chord, grace note, clef change, pedal mark or
// rest, each with everything the writers print on it) in element order: a
// depth-first walk with wrapping elements replaced by their content. Nothing
// is sorted by time or regrouped by voice, and no atom is ever split.
//
// prepareAtoms runs the whole preparation the part writer needs: the
// lowering, the tie pass, then legato slurs, the spanner balance check and
// the beam pass, on the whole list or voice by voice.
#include "BrellinSynth/Score/Model/ScoreElement.h"
#include "BrellinSynth/Score/Values/Articulation.h"
#include "BrellinSynth/Score/Values/Clef.h"
#include "BrellinSynth/Score/Values/Dynamic.h"
#include "BrellinSynth/Score/Values/Fraction.h"
#include "BrellinSynth/Score/Values/Glissando.h"
#include "BrellinSynth/Score/Values/NotationMark.h"
#include "BrellinSynth/Score/Values/NoteDisplay.h"
#include "BrellinSynth/Score/Values/NoteDuration.h"
#include "BrellinSynth/Score/Values/PedalKind.h"
#include "BrellinSynth/Score/Values/Pitch.h"
#include "BrellinSynth/Score/Values/WedgeKind.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace brellin {
class MeterMap;
class ScorePart;
}  // namespace brellin

namespace brellin::musicxml {

// What an atom writes, one case per kind of item.
struct NoteAtom {
    Pitch pitch;
    friend bool operator==(const NoteAtom&, const NoteAtom&) = default;
};
/// The pitches in the element's order.
struct ChordAtom {
    std::vector<Pitch> pitches;
    friend bool operator==(const ChordAtom&, const ChordAtom&) = default;
};
struct GraceAtom {
    Pitch pitch;
    bool slashed;
    friend bool operator==(const GraceAtom&, const GraceAtom&) = default;
};
struct ClefChangeAtom {
    Clef clef;
    friend bool operator==(const ClefChangeAtom&, const ClefChangeAtom&) = default;
};
struct PedalAtom {
    PedalKind kind;
    friend bool operator==(const PedalAtom&, const PedalAtom&) = default;
};
struct RestAtom {
    friend bool operator==(const RestAtom&, const RestAtom&) = default;
};

/// Equal by case and payload: pitches by Pitch equality, chords element by
/// element in order.
using AtomKind = std::variant<NoteAtom, ChordAtom, GraceAtom, ClefChangeAtom, PedalAtom, RestAtom>;

/// The product of the actual and of the normal counts of every enclosing
/// tuplet, and the normal type of the innermost.
struct TupletRatio {
    std::int64_t actual;
    std::int64_t normal;
    std::optional<NoteDuration> normalType;
    friend bool operator==(const TupletRatio&, const TupletRatio&) = default;
};

/// A tuplet bracket that starts or stops on an atom. The number is the
/// tuplet's nesting depth (1 outermost); the counts are the tuplet's own.
struct TupletBracket {
    std::int64_t number;
    bool isStart;
    bool isStop;
    std::int64_t localActual;
    std::int64_t localNormal;
    friend bool operator==(const TupletBracket&, const TupletBracket&) = default;
};

/// `continued` is the beam's "continue".
enum class BeamKind : std::uint8_t { none, begin, continued, end };

struct SlurAnnotation {
    bool emitStart = false;
    bool emitStop = false;
    friend bool operator==(const SlurAnnotation&, const SlurAnnotation&) = default;
};

struct WedgeAnnotation {
    std::optional<WedgeKind> wedgeStart;
    bool wedgeStop = false;
    friend bool operator==(const WedgeAnnotation&, const WedgeAnnotation&) = default;
};

struct GlissandoAnnotation {
    std::optional<Glissando> glissandoStart;
    bool glissandoStop = false;
    /// The kind of the start this stop closes; only the balance check sets it.
    std::optional<GlissandoKind> glissandoStopKind;
    friend bool operator==(const GlissandoAnnotation&, const GlissandoAnnotation&) = default;
};

/// One written item; the fields hold their creation values until the
/// lowering or a pass sets them. The note type and dots are not stored: they
/// follow from rawDuration by musicXMLNoteType.
struct Atom {
    AtomKind kind = RestAtom{};
    /// As the element gave it; 0/1 for grace notes, clef changes and pedals.
    NoteDuration rawDuration = NoteDuration::zero;
    /// The written length on the 1/480 grid times the enclosing tuplets' scale.
    Fraction soundingDuration;
    Dynamic dynamic = Dynamic::mf;
    Articulation articulation = Articulation::normal;
    std::int64_t voiceMusicXML = 1;
    std::optional<TupletRatio> tupletRatio;
    std::vector<TupletBracket> tupletBrackets;
    SlurAnnotation slur;
    BeamKind beam = BeamKind::none;
    WedgeAnnotation wedge;
    bool isTiedContinuation = false;
    bool tieAuthoredStart = false;
    bool tieAuthoredStop = false;
    std::int64_t staff = 1;
    NoteDisplay display;
    GlissandoAnnotation glissando;
    std::vector<NotationMark> marks;
    std::vector<DynamicPoint> dynamicCurve;

    bool isRest() const noexcept { return std::holds_alternative<RestAtom>(kind); }
    /// Not a rest and of positive sounding length: what slurs, hairpins,
    /// glissandi and curves may be anchored on.
    bool isAnchor() const noexcept { return !isRest() && soundingDuration > Fraction::zero; }
};

/// Staff number to the clef a staff element named for it; a later staff
/// element for the same number replaces the earlier clef.
using StaffClefs = std::map<std::int64_t, Clef>;

/// A written duration as an exact fraction: a fraction unchanged, beats
/// rounded half away from zero to the 1/480 grid. Beats that are not finite
/// or whose grid count does not fit 64 bits give 0, a length never written.
Fraction exactWrittenDuration(const NoteDuration& duration) noexcept;

/// Lowers elements that lie outside any tuplet, appending their atoms.
void appendAtoms(const std::vector<ScoreElement>& elements, Fraction scale, std::int64_t voice, std::int64_t staff,
                 StaffClefs& staffClefs, std::vector<Atom>& into);
/// Lowers the children of a tuplet: their notes, chords and rests carry the
/// cumulative ratio; depth is 1 for the children of an outermost tuplet.
void appendTupletAtoms(const std::vector<ScoreElement>& elements, Fraction scale, const TupletRatio& ratio,
                       std::int64_t depth, std::int64_t voice, std::int64_t staff, StaffClefs& staffClefs,
                       std::vector<Atom>& into);

/// The brackets of the atoms one tuplet produced: a start on the first, in
/// front of what it has, and a stop on the last, after what it has (one atom
/// gets a single bracket that both starts and stops).
void addTupletBrackets(std::span<Atom> atoms, std::int64_t number, std::int64_t actual, std::int64_t normal);

/// One voice's atoms, in list order.
struct VoiceAtoms {
    std::int64_t voice;
    std::vector<Atom> atoms;
};

struct PreparedAtoms {
    /// Empty for a part without atoms; one entry holding the whole list when
    /// every atom has the same voice; otherwise one entry per voice number,
    /// ascending.
    std::vector<VoiceAtoms> voices;
    StaffClefs staffClefs;
};

/// What the lowering makes of elements: its atoms, and the notes they write
/// (a chord one per pitch, an empty chord one rest). One walk sizes both the
/// atom list and a document's text: atoms are large, and moving them as the
/// list grows would cost more than this walk.
struct WrittenCounts {
    std::size_t atoms = 0;
    std::size_t notes = 0;
};
WrittenCounts writtenCounts(const std::vector<ScoreElement>& elements);

/// Lowers the part's elements (scale 1, voice 1, staff 1), resolves ties on
/// the whole list, then adds legato slurs, checks spanner balance (posting
/// its warnings) and assigns beams, on the whole list when it has fewer than
/// two voices and voice by voice in ascending order otherwise. meterMap is
/// the part's own when it has one, else the score's. atomCount is the part's
/// writtenCounts().atoms when the caller counted them already.
PreparedAtoms prepareAtoms(const ScorePart& part, const MeterMap& meterMap,
                           std::optional<std::size_t> atomCount = std::nullopt);

}  // namespace brellin::musicxml
