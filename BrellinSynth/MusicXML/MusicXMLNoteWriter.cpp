/*
 * Writes notes, chords, rests, grace notes, clefs and pedal marks as MusicXML lines at the end of
 * a string the caller owns. An atom arrives whole through musicXMLAtom or as one split value
 * through musicXMLTiedPiece. Both first hand the kinds without duration to appendUntimed, then ask
 * for the atom's pitches: with none they write a rest, otherwise appendMembers calls musicXMLNote
 * once per pitch. The small structs carry the chosen values between these steps and borrow
 * pointers and spans from the atom, so the atom must stay alive during the call. The order of the
 * appends matters throughout, because MusicXML fixes the order of the children of a note.
 */
#include "BrellinSynth/MusicXML/MusicXMLNoteWriter.h"

#include "BrellinSynth/MusicXML/MusicXMLDirectionWriter.h"
#include "BrellinSynth/MusicXML/MusicXMLText.h"

#include <array>
#include <cstddef>

namespace brellin::musicxml {

// The step is appended without escaping, so it has to be a plain letter. Step, alter and octave
// must keep this order.
void musicXMLPitchElement(std::string_view step, std::optional<double> alter, std::int64_t octave, std::string& out) {
    out.append("        <pitch>\n");
    out.append("          <step>");
    out.append(step);
    out.append("</step>\n");
    if (alter && *alter != 0.0) {
        out.append("          <alter>");
        appendMusicXMLNumber(out, *alter);
        out.append("</alter>\n");
    }
    appendIntegerLine(out, "          <octave>", octave, "</octave>\n");
    out.append("        </pitch>\n");
}

// Succeeds for every name and octave. The bool is there so that the Pitch overload can return this
// result just as it returns that of the MIDI overload.
bool musicXMLPitch(NoteName name, std::int64_t octave, std::string& out) {
    musicXMLPitchElement(name.letter.stepName(), name.accidental.semitones(), octave, out);
    return true;
}

// On a note out of range this returns before anything is appended. musicXMLNote counts on that,
// since it writes a rest in the same place when the result is false.
bool musicXMLPitch(std::int64_t midiNote, std::string& out) {
    if (midiNote < 0 || midiNote > Pitch::highestMIDINote) return false;
    // Pitch classes spelled with sharps: the step, and whether it is raised.
    static constexpr std::array<std::string_view, 12> steps = {"C", "C", "D", "D", "E", "F",
                                                               "F", "G", "G", "A", "A", "B"};
    static constexpr std::array<bool, 12> sharp = {false, true,  false, true,  false, false,
                                                   true,  false, true,  false, true,  false};
    // The range check above keeps the remainder within 0 to 11. A negative note would give a
    // negative remainder, which the cast would turn into an index far past both tables.
    const auto pitchClass = static_cast<std::size_t>(midiNote % 12);
    // MIDI 60 is pitch class 0 and 60 / 12 - 1 = 4, so it becomes C in octave 4. MIDI 61 takes the
    // same step and octave with an alter of 1, and MIDI 0 gives octave -1.
    musicXMLPitchElement(steps[pitchClass], sharp[pitchClass] ? std::optional<double>(1.0) : std::nullopt,
                         midiNote / 12 - 1, out);
    return true;
}

// Tries the spelled form, then the MIDI form, and treats what remains as a frequency. A spelled
// pitch keeps its own letter and accidental, while the other two end in the sharp spelling of the
// MIDI overload.
bool musicXMLPitch(const Pitch& pitch, std::string& out) {
    if (const Pitch::Named* named = pitch.as<Pitch::Named>()) return musicXMLPitch(named->name, named->octave, out);
    if (const Pitch::Midi* midi = pitch.as<Pitch::Midi>()) return musicXMLPitch(midi->note, out);
    // A frequency: its MIDI value rounded half away from zero, absent outside 0...127.
    const std::optional<int> nearest = pitch.midiNote();
    // With no nearest note the second operand is not evaluated, so nothing is written and the
    // result is false.
    return nearest && musicXMLPitch(*nearest, out);
}

namespace {

// Normal and legato leave the switch and give an empty name, which ArticulationEntries drops.
// Marcato is called strong-accent in MusicXML. The names must match those of the overload for
// marks, because duplicates are found by comparing the text.
std::string_view articulationName(Articulation articulation) {
    switch (articulation.value()) {
    case ArticulationCase::staccato: return "staccato";
    case ArticulationCase::staccatissimo: return "staccatissimo";
    case ArticulationCase::tenuto: return "tenuto";
    case ArticulationCase::accent: return "accent";
    case ArticulationCase::marcato: return "strong-accent";
    case ArticulationCase::normal:
    case ArticulationCase::legato: break;
    }
    return {};
}

/// The articulation name a mark writes; empty for the other marks.
std::string_view articulationName(const NotationMark& mark) {
    switch (mark.kind()) {
    case NotationMark::Kind::staccato: return "staccato";
    case NotationMark::Kind::staccatissimo: return "staccatissimo";
    case NotationMark::Kind::tenuto: return "tenuto";
    case NotationMark::Kind::accent: return "accent";
    case NotationMark::Kind::marcato: return "strong-accent";
    default: return {};
    }
}

/// The line a technical mark writes; empty for the other marks.
std::string_view technicalElement(const NotationMark& mark) {
    // Each result is a complete line, indented for its place inside the technical element.
    // appendNotations also uses an empty result to decide whether that element is needed at all.
    switch (mark.kind()) {
    case NotationMark::Kind::leftHandPizzicato: return "            <stopped/>\n";
    case NotationMark::Kind::snapPizzicato: return "            <snap-pizzicato/>\n";
    case NotationMark::Kind::upBow: return "            <up-bow/>\n";
    case NotationMark::Kind::downBow: return "            <down-bow/>\n";
    case NotationMark::Kind::harmonic: return "            <harmonic/>\n";
    case NotationMark::Kind::openString: return "            <open-string/>\n";
    default: return {};
    }
}

/// The articulation entries in order of first occurrence, each name once:
/// the atom's own, then the marks'.
class ArticulationEntries {
public:
    // The atom's own articulation goes in first and so keeps first place. An accent atom with the
    // marks staccato and accent gives accent, staccato.
    ArticulationEntries(Articulation articulation, std::span<const NotationMark> marks) {
        add(articulationName(articulation));
        for (const NotationMark& mark : marks) add(articulationName(mark));
    }

    bool empty() const noexcept { return _count == 0; }
    std::span<const std::string_view> names() const noexcept { return {_names.data(), _count}; }

private:
    // Empty names are ignored here, so the constructor can pass every mark through without first
    // asking whether it is an articulation.
    void add(std::string_view name) {
        if (name.empty()) return;
        for (std::size_t i = 0; i < _count; ++i)
            if (_names[i] == name) return;
        _names[_count++] = name;
    }

    // Five slots are exactly enough: the two articulationName functions can return five different
    // names between them, and add stores each only once. There is no bounds check, so a sixth name
    // needs a larger array. The views point at string literals and stay valid.
    std::array<std::string_view, 5> _names{};
    std::size_t _count = 0;
};

/// The tuplet lines, the same for notes and rests.
struct TupletLines {
    std::span<const TupletBracket> brackets;
    // Null when the note has no ratio; every start then takes the short form, whatever
    // nestedTuplets says.
    const TupletRatio* ratio;
    bool nestedTuplets;
    /// The note's type name, or "quarter" when it has none.
    std::string_view typeName;

    // Starts follow the order of the list and stops run through it backwards, so that brackets
    // listed from outer to inner are closed from inner to outer. With brackets 1 and 2 both
    // starting on one note and both stopping on another, the lines are start 1, start 2 and later
    // stop 2, stop 1. A bracket that starts and stops on the same note gets its start first.
    void append(std::string& out) const {
        for (const TupletBracket& bracket : brackets)
            if (bracket.isStart) appendStart(bracket, out);
        for (auto bracket = brackets.rbegin(); bracket != brackets.rend(); ++bracket)
            if (bracket->isStop)
                appendIntegerLine(out, "          <tuplet type=\"stop\" number=\"", bracket->number, "\"/>\n");
    }

private:
    void appendStart(const TupletBracket& bracket, std::string& out) const {
        // The short form leaves a reader to take the numbers from the time modification, which
        // works only if the bracket has the same ones. A 3:2 bracket on a note with ratio 3:2
        // stays short. On a note with ratio 9:4, as from a triplet within a triplet, the bracket's
        // own 3:2 is spelled out. Nested tuplets force the full form even when the numbers agree.
        const bool full = ratio != nullptr && (nestedTuplets || bracket.localActual != ratio->actual ||
                                               bracket.localNormal != ratio->normal);
        if (!full) {
            appendIntegerLine(out, "          <tuplet type=\"start\" number=\"", bracket.number, "\"/>\n");
            return;
        }
        appendIntegerLine(out, "          <tuplet type=\"start\" number=\"", bracket.number, "\">\n");
        appendPortion(out, "            <tuplet-actual>\n", bracket.localActual, "            </tuplet-actual>\n");
        appendPortion(out, "            <tuplet-normal>\n", bracket.localNormal, "            </tuplet-normal>\n");
        out.append("          </tuplet>\n");
    }

    // Writes one side of the ratio. Both sides are given the same type name, that of the note on
    // which the bracket starts, so only the counts differ.
    void appendPortion(std::string& out, std::string_view open, std::int64_t count, std::string_view close) const {
        out.append(open);
        appendIntegerLine(out, "              <tuplet-number>", count, "</tuplet-number>\n");
        out.append("              <tuplet-type>");
        out.append(typeName);
        out.append("</tuplet-type>\n");
        out.append(close);
    }
};

// The ratio's full counts are written here, not the local counts of a single bracket. The normal
// type is optional.
void appendTimeModification(const TupletRatio& ratio, std::string& out) {
    out.append("        <time-modification>\n");
    appendIntegerLine(out, "          <actual-notes>", ratio.actual, "</actual-notes>\n");
    appendIntegerLine(out, "          <normal-notes>", ratio.normal, "</normal-notes>\n");
    if (ratio.normalType) {
        // A normal type with no notated equivalent is left out together with its dots, since a
        // normal-dot may only follow a normal-type. The two counts are still written.
        if (const std::optional<NotatedType> type = musicXMLNoteType(*ratio.normalType)) {
            out.append("          <normal-type>");
            out.append(type->typeName);
            out.append("</normal-type>\n");
            for (int dot = 0; dot < type->dots; ++dot) out.append("          <normal-dot/>\n");
        }
    }
    out.append("        </time-modification>\n");
}

/// <type>, with the size attribute when one is given, and its dots.
void appendType(const NotatedType& type, std::optional<std::string_view> size, std::string& out) {
    if (size) {
        out.append("        <type size=\"");
        out.append(*size);
        out.append("\">");
    } else {
        out.append("        <type>");
    }
    out.append(type.typeName);
    out.append("</type>\n");
    // The dots are elements of their own directly after the type, one for each: a double-dotted
    // value writes two.
    for (int dot = 0; dot < type.dots; ++dot) out.append("        <dot/>\n");
}

// The element name comes from the kind and is used for both the opening and the closing tag. The
// number is fixed at 1, as it is in the stop lines of appendNotations, so that start and stop pair
// up.
void appendGlissandoStart(const Glissando& glissando, std::string& out) {
    const std::string_view element = glissando.kind.musicXMLElementName();
    out.append("          <");
    out.append(element);
    out.append(" type=\"start\" line-type=\"");
    out.append(glissando.lineType.musicXMLLineType());
    // Without a text the element closes itself. With one, the text becomes its content and is
    // escaped, so that a character such as an ampersand cannot break the document.
    if (!glissando.text) {
        out.append("\" number=\"1\"/>\n");
        return;
    }
    out.append("\" number=\"1\">");
    appendXmlEscaped(out, *glissando.text);
    out.append("</");
    out.append(element);
    out.append(">\n");
}

// Works in two passes: the first finds out what the note has, the second writes it. This way the
// notations, technical and articulations wrappers are opened only when they will have content.
void appendNotations(const NoteLines& note, std::string& out) {
    // A tie can come from splitting an atom or from the score itself. Either source, or both
    // together, gives one tied line. musicXMLNote tests the same flags for its tie elements, so
    // the two must change together.
    const bool tieStop = note.tieFromPrevious || note.tieAuthoredStop;
    const bool tieStart = note.tieToNext || note.tieAuthoredStart;
    const ArticulationEntries articulations(note.articulation, note.marks);
    bool technical = false;
    bool fermata = false;
    for (const NotationMark& mark : note.marks) {
        technical = technical || !technicalElement(mark).empty();
        fermata = fermata || mark.kind() == NotationMark::Kind::fermata;
    }
    // This condition has to name everything written below. A new kind of notation missing from it
    // would be lost on any note that carries nothing else.
    if (!tieStop && !tieStart && note.tupletBrackets.empty() && !note.slurStart && !note.slurStop &&
        note.glissandoStart == nullptr && !note.glissandoStop && !technical && articulations.empty() && !fermata)
        return;

    out.append("        <notations>\n");
    if (tieStop) out.append("          <tied type=\"stop\"/>\n");
    if (tieStart) out.append("          <tied type=\"start\"/>\n");
    TupletLines{note.tupletBrackets, note.tupletRatio, note.nestedTuplets,
                note.type ? note.type->typeName : std::string_view("quarter")}
        .append(out);
    if (note.slurStart) out.append("          <slur number=\"1\" type=\"start\"/>\n");
    if (note.slurStop) out.append("          <slur number=\"1\" type=\"stop\"/>\n");
    if (note.glissandoStart != nullptr) appendGlissandoStart(*note.glissandoStart, out);
    // The stop kind is optional, and an absent one compares unequal to slide, so it is written as
    // a glissando. The element name should match that of the start for a reader to pair them.
    if (note.glissandoStop)
        out.append(note.glissandoStopKind == GlissandoKind::slide
                       ? "          <slide type=\"stop\" number=\"1\"/>\n"
                       : "          <glissando type=\"stop\" number=\"1\"/>\n");
    if (technical) {
        out.append("          <technical>\n");
        // Marks are written in list order and, unlike articulations, are not reduced to one of
        // each: two up-bow marks give two lines.
        for (const NotationMark& mark : note.marks)
            if (const std::string_view element = technicalElement(mark); !element.empty()) out.append(element);
        out.append("          </technical>\n");
    }
    if (!articulations.empty()) {
        out.append("          <articulations>\n");
        for (const std::string_view name : articulations.names()) {
            out.append("            <");
            out.append(name);
            out.append("/>\n");
        }
        out.append("          </articulations>\n");
    }
    // Each mark with a fermata shape gets its own element, directly under notations. A shape
    // without a MusicXML text is written as the empty element, which leaves the shape to the
    // reader's default.
    for (const NotationMark& mark : note.marks) {
        const std::optional<FermataShape> shape = mark.fermataShape();
        if (!shape) continue;
        if (const std::optional<std::string_view> text = shape->musicXMLText()) {
            out.append("          <fermata>");
            out.append(*text);
            out.append("</fermata>\n");
        } else {
            out.append("          <fermata/>\n");
        }
    }
    out.append("        </notations>\n");
}

// Only beam level 1 is written. The empty result for none lets musicXMLNote append the line
// without a test.
std::string_view beamLine(BeamKind beam) {
    switch (beam) {
    case BeamKind::begin: return "        <beam number=\"1\">begin</beam>\n";
    case BeamKind::continued: return "        <beam number=\"1\">continue</beam>\n";
    case BeamKind::end: return "        <beam number=\"1\">end</beam>\n";
    case BeamKind::none: break;
    }
    return {};
}

/// What a rest writes, whole or as a tied piece.
struct RestLines {
    std::int64_t duration;
    std::int64_t voice;
    bool wholeMeasure;
    std::optional<NotatedType> type;
    // Null leaves out the time modification and keeps any tuplet start in its short form.
    const TupletRatio* tupletRatio;
    std::span<const TupletBracket> tupletBrackets;
    bool nestedTuplets;
    std::optional<std::int64_t> staff;
};

// Follows the same order of children as musicXMLNote: rest, duration, voice, type with dots, time
// modification, staff, notations. Brackets are the only notations a rest can have here;
// articulations, marks and slurs of the atom are not passed on.
void appendRest(const RestLines& rest, std::string& out) {
    out.append("      <note>\n");
    out.append(rest.wholeMeasure ? "        <rest measure=\"yes\"/>\n" : "        <rest/>\n");
    appendIntegerLine(out, "        <duration>", rest.duration, "</duration>\n");
    appendIntegerLine(out, "        <voice>", rest.voice, "</voice>\n");
    if (rest.type) appendType(*rest.type, std::nullopt, out);
    if (rest.tupletRatio != nullptr) appendTimeModification(*rest.tupletRatio, out);
    if (rest.staff) appendIntegerLine(out, "        <staff>", *rest.staff, "</staff>\n");
    if (!rest.tupletBrackets.empty()) {
        out.append("        <notations>\n");
        TupletLines{rest.tupletBrackets, rest.tupletRatio, rest.nestedTuplets,
                    rest.type ? rest.type->typeName : std::string_view("quarter")}
            .append(out);
        out.append("        </notations>\n");
    }
    out.append("      </note>\n");
}

// An empty result makes the writers leave the staff element out, so the decision is taken once and
// not at each append.
std::optional<std::int64_t> staffIf(bool writeStaff, const Atom& atom) {
    return writeStaff ? std::optional<std::int64_t>(atom.staff) : std::nullopt;
}

/// The kinds that take no time, written alike whole and as pieces.
bool appendUntimed(const Atom& atom, bool writeStaff, std::string& out) {
    // A true result means the atom has been dealt with, not that something was written: a grace
    // note without a writable pitch adds no lines. Returning false for it would let the caller go
    // on and write it as a rest with a duration.
    if (const auto* grace = std::get_if<GraceAtom>(&atom.kind)) {
        musicXMLGraceNote(grace->pitch, grace->slashed, atom.voiceMusicXML, out);
        return true;
    }
    if (const auto* clef = std::get_if<ClefChangeAtom>(&atom.kind)) {
        // A clef cannot stand directly in a measure, so the change gets an attributes element of
        // its own. No number is passed, so the clef carries no number attribute.
        out.append("      <attributes>\n");
        musicXMLClef(clef->clef, std::nullopt, out);
        out.append("      </attributes>\n");
        return true;
    }
    if (const auto* pedal = std::get_if<PedalAtom>(&atom.kind)) {
        musicXMLPedalDirection(pedal->kind, staffIf(writeStaff, atom), out);
        return true;
    }
    return false;
}

/// The pitches a note or chord atom writes; empty for the other kinds.
std::span<const Pitch> soundingPitches(const Atom& atom) {
    // A single note is viewed as a span of one, so notes and chords share the path through
    // appendMembers. The span points into the atom and is valid only as long as the atom is.
    if (const auto* note = std::get_if<NoteAtom>(&atom.kind)) return {&note->pitch, 1};
    if (const auto* chord = std::get_if<ChordAtom>(&atom.kind)) return chord->pitches;
    return {};
}

}  // namespace

void musicXMLNote(const NoteLines& note, std::string& out);

namespace {

/// One note element per pitch: the first as `lines` says, every later one a
/// chord member with no beam, tuplet brackets, slur or glissando.
void appendMembers(std::span<const Pitch> pitches, NoteLines lines, std::string& out) {
    // The lines are a copy, so the loop can change them from pitch to pitch without touching the
    // caller's values.
    for (std::size_t member = 0; member < pitches.size(); ++member) {
        lines.pitch = &pitches[member];
        // The change is made once, at the second pitch, and lasts because later members reuse the
        // same copy. In a chord of three the first note carries the beam, brackets, slur and
        // glissando, and the other two carry none. Ties stay on every member, as each pitch is
        // tied by itself, and so do the duration, type, ratio and staff, which every note element
        // needs.
        if (member == 1) {
            lines.chordMember = true;
            lines.tupletBrackets = {};
            lines.slurStart = false;
            lines.slurStop = false;
            lines.beam = BeamKind::none;
            lines.glissandoStart = nullptr;
            lines.glissandoStop = false;
        }
        musicXMLNote(lines, out);
    }
}

}  // namespace

void musicXMLNote(const NoteLines& note, std::string& out) {
    out.append("      <note>\n");
    if (note.chordMember) out.append("        <chord/>\n");
    // Works only because musicXMLPitch appends nothing when it fails. The note then keeps its
    // duration as a rest, and what follows in the measure does not shift.
    if (!musicXMLPitch(*note.pitch, out)) out.append("        <rest/>\n");
    appendIntegerLine(out, "        <duration>", note.duration, "</duration>\n");
    // The tie element concerns the sound and the tied element in notations the drawn curve;
    // MusicXML keeps them apart, so both are written. A note in the middle of a tied chain gets a
    // stop and then a start.
    if (note.tieFromPrevious || note.tieAuthoredStop) out.append("        <tie type=\"stop\"/>\n");
    if (note.tieToNext || note.tieAuthoredStart) out.append("        <tie type=\"start\"/>\n");
    appendIntegerLine(out, "        <voice>", note.voice, "</voice>\n");
    const NoteDisplay* display = note.display;
    // The size is an attribute of the type element, so it is lost when the note has no notated
    // type.
    if (note.type)
        appendType(*note.type, display != nullptr && display->size ? display->size->musicXMLSize() : std::nullopt, out);
    if (note.tupletRatio != nullptr) appendTimeModification(*note.tupletRatio, out);
    if (display != nullptr && display->hideStem) out.append("        <stem>none</stem>\n");
    if (display != nullptr && display->notehead) {
        out.append("        <notehead>");
        appendXmlEscaped(out, display->notehead->musicXMLName());
        out.append("</notehead>\n");
    }
    if (note.staff) appendIntegerLine(out, "        <staff>", *note.staff, "</staff>\n");
    out.append(beamLine(note.beam));
    appendNotations(note, out);
    out.append("      </note>\n");
}

// An atom written here was not split, so tieToNext and tieFromPrevious keep their default of false
// and only authored ties appear.
void musicXMLAtom(const Atom& atom, const AtomPlacement& placement, std::string& out) {
    // Must come before the pitches are read. These kinds have none to show, so they would
    // otherwise be taken for a rest and given a duration.
    if (appendUntimed(atom, placement.writeStaff, out)) return;
    // The duration element is taken from soundingDuration and the type below from rawDuration.
    // MusicXML needs the two apart in tuplets: at 12 divisions per quarter a triplet eighth lasts
    // 4, yet its type is still eighth, and the 3:2 time modification accounts for the difference.
    const std::int64_t duration = durationInDivisions(atom.soundingDuration, placement.divisions);
    // A rest that fills its measure has no type, since its length is that of the measure and need
    // not match any single note value.
    const std::optional<NotatedType> type =
        placement.wholeMeasureRest ? std::nullopt : musicXMLNoteType(atom.rawDuration);
    // Points into the atom instead of copying the ratio; null stands for no tuplet.
    const TupletRatio* ratio = atom.tupletRatio ? &*atom.tupletRatio : nullptr;
    const std::optional<std::int64_t> staff = staffIf(placement.writeStaff, atom);
    const std::span<const Pitch> pitches = soundingPitches(atom);
    if (pitches.empty()) {
        // A rest, or an empty chord: it still takes its time in the measure.
        appendRest(RestLines{.duration = duration,
                             .voice = atom.voiceMusicXML,
                             .wholeMeasure = placement.wholeMeasureRest,
                             .type = type,
                             .tupletRatio = ratio,
                             .tupletBrackets = atom.tupletBrackets,
                             .nestedTuplets = placement.nestedTuplets,
                             .staff = staff},
                   out);
        return;
    }
    appendMembers(pitches,
                  NoteLines{.duration = duration,
                            .type = type,
                            .voice = atom.voiceMusicXML,
                            .articulation = atom.articulation,
                            .tupletRatio = ratio,
                            .tupletBrackets = atom.tupletBrackets,
                            .tieAuthoredStart = atom.tieAuthoredStart,
                            .tieAuthoredStop = atom.tieAuthoredStop,
                            .slurStart = atom.slur.emitStart,
                            .slurStop = atom.slur.emitStop,
                            .beam = atom.beam,
                            .nestedTuplets = placement.nestedTuplets,
                            .staff = staff,
                            .display = &atom.display,
                            .glissandoStart = atom.glissando.glissandoStart ? &*atom.glissando.glissandoStart : nullptr,
                            .glissandoStop = atom.glissando.glissandoStop,
                            .glissandoStopKind = atom.glissando.glissandoStopKind,
                            .marks = atom.marks},
                  out);
}

// Duration, type, ties, slur and glissando come from the piece, while pitches, voice,
// articulation, marks and display come from the atom. The caller therefore decides which piece
// starts or ends a slur. A length of 18 divisions split as 12 and 6 takes two calls, the first
// with tieToNext and the second with tieFromPrevious.
void musicXMLTiedPiece(const Atom& atom, const TiedPiece& piece, std::string& out) {
    // For these kinds only writeStaff is read from the piece. Every call writes the atom again, so
    // such an atom should be passed once.
    if (appendUntimed(atom, piece.writeStaff, out)) return;
    const std::optional<std::int64_t> staff = staffIf(piece.writeStaff, atom);
    const std::span<const Pitch> pitches = soundingPitches(atom);
    if (pitches.empty()) {
        appendRest(RestLines{.duration = piece.duration,
                             .voice = atom.voiceMusicXML,
                             .wholeMeasure = false,
                             .type = piece.type,
                             .tupletRatio = nullptr,
                             .tupletBrackets = {},
                             .nestedTuplets = false,
                             .staff = staff},
                   out);
        return;
    }
    appendMembers(pitches,
                  NoteLines{.duration = piece.duration,
                            .type = piece.type,
                            .voice = atom.voiceMusicXML,
                            .articulation = atom.articulation,
                            .tieToNext = piece.tieToNext,
                            .tieFromPrevious = piece.tieFromPrevious,
                            .tieAuthoredStart = piece.tieAuthoredStart,
                            .tieAuthoredStop = piece.tieAuthoredStop,
                            .slurStart = piece.slurStart,
                            .slurStop = piece.slurStop,
                            .staff = staff,
                            .display = &atom.display,
                            .glissandoStart = piece.glissandoStart,
                            .glissandoStop = piece.glissandoStop,
                            .glissandoStopKind = piece.glissandoStopKind,
                            .marks = atom.marks},
                  out);
}

void musicXMLGraceNote(const Pitch& pitch, bool slashed, std::int64_t voice, std::string& out) {
    // A note needs a pitch, an unpitched or a rest: a grace note without a
    // spelling has nothing to stand on, and no time is lost by leaving it out.
    const std::size_t start = out.size();
    out.append("      <note>\n");
    out.append(slashed ? "        <grace slash=\"yes\"/>\n" : "        <grace/>\n");
    // The opening lines are already in the string at this point. Cutting it back to the length
    // noted before them removes exactly this note and leaves earlier output untouched.
    if (!musicXMLPitch(pitch, out)) {
        out.resize(start);
        return;
    }
    // No duration element is written, because MusicXML does not allow one on a grace note.
    appendIntegerLine(out, "        <voice>", voice, "</voice>\n");
    out.append("        <type>eighth</type>\n");
    out.append("      </note>\n");
}

void musicXMLClef(Clef clef, std::optional<std::int64_t> number, std::string& out) {
    const Clef::MusicXMLClef written = clef.musicXMLClef();
    if (number)
        appendIntegerLine(out, "        <clef number=\"", *number, "\">\n");
    else
        out.append("        <clef>\n");
    out.append("          <sign>");
    out.append(written.sign);
    out.append("</sign>\n");
    if (written.line) appendIntegerLine(out, "          <line>", *written.line, "</line>\n");
    if (written.octaveChange)
        appendIntegerLine(out, "          <clef-octave-change>", *written.octaveChange, "</clef-octave-change>\n");
    out.append("        </clef>\n");
}

}  // namespace brellin::musicxml
