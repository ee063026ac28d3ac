/*
 * Turns a part's atoms into MusicXML measures, all appended to one output string.
 * writeMusicXMLPart settles the clef, prepares the atoms and scans them for staves and nested
 * tuplets, then passes a shared PartLayout to the single-voice or the multi-voice writer. Both
 * writers track a capacity, the time still free in the current measure: an atom that fits is
 * written whole, a longer one is cut at the barline into tied pieces, and what remains at the end
 * becomes rests. A measure has to be opened before anything goes into it and closed before the
 * next one opens.
 */
#include "BrellinSynth/MusicXML/MusicXMLPartWriter.h"

#include "BrellinSynth/MusicXML/MusicXMLAnnotations.h"
#include "BrellinSynth/MusicXML/MusicXMLAtomPasses.h"
#include "BrellinSynth/MusicXML/MusicXMLDirectionWriter.h"
#include "BrellinSynth/MusicXML/MusicXMLMeasureFurniture.h"
#include "BrellinSynth/MusicXML/MusicXMLNoteWriter.h"
#include "BrellinSynth/MusicXML/MusicXMLText.h"
#include "BrellinSynth/Score/Model/ScorePart.h"
#include "BrellinSynth/Score/Values/MeterMap.h"
#include "BrellinSynth/Score/Values/NotatedValue.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

namespace brellin::musicxml {
namespace {

/// Splits a length into notated values and hands each to `write` with
/// whether it is the last one. The value table caps one split, so a very long
/// length is split again on what is left until all of it is written.
template <class Write>
void forEachNotatedValue(Fraction length, Write&& write) {
    Fraction remaining = length;
    while (remaining > Fraction::zero) {
        const std::vector<NotatedValue> values = tiedNoteValues(remaining);
        // The whole batch is subtracted before any of it is written, because the last-value flag
        // depends on whether another batch follows.
        for (const NotatedValue& value : values) remaining -= value.length;
        for (std::size_t i = 0; i < values.size(); ++i)
            write(values[i], i + 1 == values.size() && remaining <= Fraction::zero);
    }
}

// No note type is written: the rest is marked as filling its measure, whatever the metre, and the
// duration alone carries the length.
void appendWholeMeasureRest(std::int64_t duration, std::int64_t voice, std::string& out) {
    out.append("      <note>\n");
    out.append("        <rest measure=\"yes\"/>\n");
    appendIntegerLine(out, "        <duration>", duration, "</duration>\n");
    appendIntegerLine(out, "        <voice>", voice, "</voice>\n");
    out.append("      </note>\n");
}

// Rests are never tied, so the last-value flag is ignored. Lengths are in quarter notes: with 480
// divisions a value of 3/2 gets a duration of 720.
void appendGapRests(Fraction gap, std::int64_t divisions, std::int64_t voice, std::string& out) {
    forEachNotatedValue(gap, [&](const NotatedValue& value, bool) {
        out.append("      <note>\n");
        out.append("        <rest/>\n");
        appendIntegerLine(out, "        <duration>", durationInDivisions(value.length, divisions), "</duration>\n");
        appendIntegerLine(out, "        <voice>", voice, "</voice>\n");
        out.append("        <type>");
        out.append(value.typeName);
        out.append("</type>\n");
        for (int dot = 0; dot < value.dots; ++dot) out.append("        <dot/>\n");
        out.append("      </note>\n");
    });
}

// Moves the MusicXML time position back without sounding anything, so that the next voice can
// start again at the beginning of the measure.
void appendBackup(std::int64_t duration, std::string& out) {
    out.append("      <backup>\n");
    appendIntegerLine(out, "        <duration>", duration, "</duration>\n");
    out.append("      </backup>\n");
}

/// What every measure of the part shares, and the writing of single atoms.
class PartLayout {
public:
    PartLayout(const MusicXMLPartInputs& inputs, const MeasureFurniture& furniture, bool nestedTuplets,
               std::string& out)
        : _in(inputs), _furniture(furniture), _nestedTuplets(nestedTuplets), _out(out) {}

    // Looked up for each measure number because the metre can change along the part. Measure 0 is
    // the pickup.
    Fraction lengthOf(std::int64_t measure) const { return musicXMLMeasureLength(measure, _in.meterMap); }
    std::int64_t divisionsOf(Fraction length) const { return durationInDivisions(length, _in.divisions); }
    std::int64_t divisions() const { return _in.divisions; }
    bool skipRepeatedDynamics() const { return _in.skipRepeatedDynamics; }
    std::string& out() { return _out; }

    // The first measure is recognised by order, not by number, since a part starts at 0 with a
    // pickup and at 1 without. The writers must therefore open measures in score order.
    void open(std::int64_t measure) {
        musicXMLMeasureStart(measure, !_opened, _furniture, _out);
        _opened = true;
    }
    void close(std::int64_t measure) { musicXMLMeasureEnd(measure, _furniture, _out); }

    // Takes no time from the measure, so callers leave their capacity alone. An atom of another
    // kind writes nothing here.
    void writeZeroLength(const Atom& atom) {
        if (const auto* pedal = std::get_if<PedalAtom>(&atom.kind)) {
            musicXMLPedalDirection(pedal->kind, _furniture.writesStaves ? std::optional(atom.staff) : std::nullopt,
                                   _out);
        } else if (const auto* change = std::get_if<ClefChangeAtom>(&atom.kind)) {
            // MusicXML allows a clef only inside an attributes element, so a change in mid-measure
            // needs its own wrapper.
            _out.append("      <attributes>\n");
            musicXMLClef(change->clef, std::nullopt, _out);
            _out.append("      </attributes>\n");
        } else if (const auto* grace = std::get_if<GraceAtom>(&atom.kind)) {
            musicXMLGraceNote(grace->pitch, grace->slashed, atom.voiceMusicXML, _out);
        }
    }

    /// Writes the zero-length atoms from `at` up to the next timed one; returns
    /// the index after them.
    std::size_t writeZeroLengthRun(std::span<const Atom> atoms, std::size_t at) {
        for (; at < atoms.size() && atoms[at].soundingDuration == Fraction::zero; ++at) writeZeroLength(atoms[at]);
        return at;
    }

    // Directions take effect where they stand among the notes, so a hairpin start goes out before
    // its atom and a stop after it. Rests carry neither.
    void writeWedgeStart(const Atom& atom) {
        if (!atom.isRest() && atom.wedge.wedgeStart) musicXMLWedgeDirection(*atom.wedge.wedgeStart, _out);
    }
    void writeWedgeStop(const Atom& atom) {
        if (!atom.isRest() && atom.wedge.wedgeStop) musicXMLWedgeStopDirection(std::nullopt, _out);
    }

    /// What comes before a timed atom that is not a rest: its dynamics, by
    /// the writer's own rule, and a hairpin start.
    template <class Dynamics>
    void writeLead(const Atom& atom, Dynamics&& dynamics) {
        if (atom.isRest()) return;
        dynamics(atom);
        writeWedgeStart(atom);
    }

    /// A timed atom that fits what is left of its measure; returns what is
    /// left after it.
    Fraction writeFitting(const Atom& atom, Fraction capacity, Fraction length) {
        // A rest counts as a whole-measure rest only if nothing timed precedes it in the measure
        // and it fills it exactly. In a measure of 4 quarters, a rest of 4 at capacity 4
        // qualifies; a rest of 2 after a half note has capacity 2 and does not.
        writeWhole(atom, atom.isRest() && capacity == length && atom.soundingDuration == length);
        return capacity - atom.soundingDuration;
    }

    void writeWhole(const Atom& atom, bool wholeMeasureRest) {
        musicXMLAtom(atom,
                     AtomPlacement{.divisions = _in.divisions,
                                   .wholeMeasureRest = wholeMeasureRest,
                                   .nestedTuplets = _nestedTuplets,
                                   .writeStaff = _furniture.writesStaves},
                     _out);
        writeWedgeStop(atom);
    }

    /// One share of an atom as tied pieces; `firstPiece` is set before the
    /// atom's first share and cleared by its first value.
    void writePieces(const Atom& atom, Fraction share, bool continues, bool& firstPiece) {
        // Points into the atom itself and is null when no glissando starts here. Only the atom's
        // first piece receives it.
        const Glissando* glissandoStart = atom.glissando.glissandoStart ? &*atom.glissando.glissandoStart : nullptr;
        forEachNotatedValue(share, [&](const NotatedValue& value, bool lastOfShare) {
            // The last value of a share still ties onward when the atom continues past the
            // barline. An atom of 6 quarters met with 2 left gives a share of 2 with every value
            // tied on, then a share of 4 whose final value ends the tie.
            const bool tieToNext = !lastOfShare || continues;
            const bool atomLast = !tieToNext;
            // Marks that begin with the atom go on its first piece and marks that end with it on
            // its last. Authored ties run the other way round: a tie to the following atom leaves
            // from the last piece, and one from the preceding atom arrives at the first.
            musicXMLTiedPiece(atom,
                              TiedPiece{.duration = divisionsOf(value.length),
                                        .type = NotatedType{value.typeName, value.dots},
                                        .tieToNext = tieToNext,
                                        .tieFromPrevious = !firstPiece,
                                        .slurStart = firstPiece && atom.slur.emitStart,
                                        .slurStop = atomLast && atom.slur.emitStop,
                                        .tieAuthoredStart = atomLast && atom.tieAuthoredStart,
                                        .tieAuthoredStop = firstPiece && atom.tieAuthoredStop,
                                        .writeStaff = _furniture.writesStaves,
                                        .glissandoStart = firstPiece ? glissandoStart : nullptr,
                                        .glissandoStop = atomLast && atom.glissando.glissandoStop,
                                        .glissandoStopKind = atomLast ? atom.glissando.glissandoStopKind : std::nullopt},
                              _out);
            // The flag belongs to the caller, so it stays cleared across barlines and the first
            // value of the next share is tied back to the previous measure.
            firstPiece = false;
        });
        if (!continues) writeWedgeStop(atom);
    }

    /// Rests for what a voice leaves of a measure.
    void fill(Fraction capacity, Fraction length, std::int64_t voice) {
        // Capacity equal to the full length means the voice has put no time in this measure, which
        // calls for one whole-measure rest. A partly used measure gets rests for the gap, and a
        // full one gets nothing.
        if (capacity == length) {
            appendWholeMeasureRest(divisionsOf(length), voice, _out);
        } else if (capacity > Fraction::zero) {
            appendGapRests(capacity, _in.divisions, voice, _out);
        }
    }

private:
    // The inputs, the furniture and the output string are held by reference and must outlive the
    // layout.
    const MusicXMLPartInputs& _in;
    const MeasureFurniture& _furniture;
    bool _nestedTuplets;
    std::string& _out;
    bool _opened = false;
};

// Writes measure after measure in one pass. Here `measure`, `length` and `capacity` always
// describe the same measure, while `open` tells whether it has been started in the output yet.
void writeSingleVoice(PartLayout& layout, std::span<const Atom> atoms, std::int64_t firstMeasure,
                      std::int64_t minimumMeasures) {
    std::int64_t measure = firstMeasure;
    Fraction length = layout.lengthOf(measure);
    Fraction capacity = length;
    bool open = true;
    // Opened before any atom is looked at, so a voice without atoms still yields one measure,
    // filled with a whole-measure rest.
    layout.open(measure);
    std::optional<Dynamic> lastDynamic;  // none: no dynamic written yet

    const auto writeDynamics = [&](const Atom& atom) {
        if (!atom.dynamicCurve.empty()) {
            musicXMLDynamicCurve(atom.dynamicCurve, atom.soundingDuration, layout.divisions(), layout.out());
            // A curve leaves the voice at its last dynamic, so a following atom at that same level
            // does not get the mark again.
            lastDynamic = atom.dynamicCurve.back().dynamic;
        } else if (!lastDynamic || !(atom.dynamic == *lastDynamic)) {
            musicXMLDynamicDirection(atom.dynamic, std::nullopt, layout.out());
            lastDynamic = atom.dynamic;
        }
    };
    const auto nextMeasure = [&] {
        ++measure;
        length = layout.lengthOf(measure);
        capacity = length;
    };

    for (std::size_t at = 0; at < atoms.size();) {
        const Atom& atom = atoms[at];
        // The measure is already open here: a full measure takes in the zero-length atoms that
        // follow it before it closes, so only a timed atom can come next after a closed one.
        if (atom.soundingDuration == Fraction::zero) {
            layout.writeZeroLength(atom);
            ++at;
            continue;
        }
        if (!open) {
            layout.open(measure);
            open = true;
        }
        layout.writeLead(atom, writeDynamics);
        if (atom.soundingDuration <= capacity) {
            capacity = layout.writeFitting(atom, capacity, length);
        } else {
            Fraction left = atom.soundingDuration;
            bool firstPiece = true;
            while (left > Fraction::zero) {
                const Fraction share = std::min(left, capacity);
                // Whether the atom continues is decided before `capacity` and `left` are reduced.
                // An atom of 6 quarters with 1 left in a 4/4 measure is written as shares of 1, 4
                // and 1; the first two continue and the third does not.
                layout.writePieces(atom, share, left > capacity, firstPiece);
                capacity -= share;
                left -= share;
                // If the atom ends exactly on the barline, the measure stays open here, so that
                // the common step below can still add zero-length atoms before closing it.
                if (capacity == Fraction::zero && left > Fraction::zero) {
                    layout.close(measure);
                    nextMeasure();
                    layout.open(measure);
                }
            }
        }
        ++at;
        if (capacity == Fraction::zero) {
            // Zero-length atoms standing at the barline, such as a pedal mark or a clef change,
            // belong to the end of the measure just filled, so they must go out before it is
            // closed.
            at = layout.writeZeroLengthRun(atoms, at);
            layout.close(measure);
            nextMeasure();
            // The next measure is not opened until a timed atom needs it, so music that ends
            // exactly on a barline leaves no empty measure behind it.
            open = false;
        }
    }
    if (open) {
        layout.fill(capacity, length, 1);
        layout.close(measure);
        ++measure;
    }
    // On both paths `measure` is now the first number not yet written, so filler measures follow
    // on without a gap or a repeat.
    for (; measure <= minimumMeasures; ++measure) {
        layout.open(measure);
        layout.fill(layout.lengthOf(measure), layout.lengthOf(measure), 1);
        layout.close(measure);
    }
}

/// One voice's place in the part: its next atom, the rest of an atom split at
/// a barline, and the last dynamic it wrote.
struct VoiceCursor {
    std::size_t next = 0;
    Fraction carried;  // what is left of atoms[next] after a barline
    // Set when an atom is split and cleared by its first tied value, so each piece written after
    // the barline is tied back.
    bool firstPiece = false;
    std::optional<Dynamic> lastDynamic;
};

// MusicXML holds all voices of a measure together, so the outer loop runs over measures and the
// inner one over voices. Each voice's progress has to survive from one measure to the next, which
// is what the cursors are for.
void writeMultiVoice(PartLayout& layout, std::span<const VoiceAtoms> voices, const MeterMap& meterMap,
                     std::int64_t minimumMeasures) {
    const bool pickup = meterMap.anacrusis() > Fraction::zero;
    std::int64_t needed = 0;
    // The longest voice sets the count; shorter voices are padded with rests up to it. With a
    // pickup the count may be 0, which leaves just the pickup measure.
    for (const VoiceAtoms& voice : voices) needed = std::max(needed, measuresNeeded(voice.atoms, meterMap));
    if (!pickup) needed = std::max<std::int64_t>(needed, 1);
    const std::int64_t lastMeasure = std::max(minimumMeasures, needed);

    std::vector<VoiceCursor> cursors(voices.size());
    DynamicRegistry registry;
    for (std::int64_t measure = pickup ? 0 : 1; measure <= lastMeasure; ++measure) {
        // Onsets in the registry count from the start of the measure, so entries kept from an
        // earlier measure would match unrelated notes in this one.
        registry.clear();
        const Fraction length = layout.lengthOf(measure);
        layout.open(measure);
        for (std::size_t v = 0; v < voices.size(); ++v) {
            const std::span<const Atom> atoms = voices[v].atoms;
            VoiceCursor& cursor = cursors[v];
            Fraction capacity = length;

            const auto writeDynamics = [&](const Atom& atom) {
                // Reads the live capacity, so it must run before the atom's time is taken off.
                // With 1 quarter left of 4, the onset is 3.
                const Fraction onset = length - capacity;
                if (!atom.dynamicCurve.empty()) {
                    musicXMLDynamicCurve(atom.dynamicCurve, atom.soundingDuration, layout.divisions(), layout.out());
                    cursor.lastDynamic = atom.dynamicCurve.back().dynamic;
                    // Recorded under onset and staff so that voices written later in this measure
                    // meet it in the same registry.
                    registry.insert_or_assign(DynamicDedupKey{onset, atom.staff}, *cursor.lastDynamic);
                } else if (!cursor.lastDynamic || !(*cursor.lastDynamic == atom.dynamic)) {
                    writeDynamicOnce(atom.dynamic, onset, atom.staff, layout.skipRepeatedDynamics(), registry,
                                     layout.out());
                    cursor.lastDynamic = atom.dynamic;
                }
            };

            // The remainder of a split atom comes first. Its dynamics and hairpin start went out
            // in the measure where it began, so they are not written again.
            if (cursor.carried > Fraction::zero) {
                const Atom& atom = atoms[cursor.next];
                const Fraction share = std::min(cursor.carried, capacity);
                // An atom of 10 quarters met with 1 left of 4 carries 9 over the barline. The next
                // measures take 4, 4 and 1; only on the last does `continues` turn false and the
                // cursor move on.
                const bool continues = cursor.carried > capacity;
                layout.writePieces(atom, share, continues, cursor.firstPiece);
                cursor.carried -= share;
                capacity -= share;
                if (!continues) {
                    ++cursor.next;
                    // Needed only when the measure is full, because the loop below then does not
                    // run. With time left, that loop writes the zero-length atoms itself.
                    if (capacity == Fraction::zero) cursor.next = layout.writeZeroLengthRun(atoms, cursor.next);
                }
            }
            while (capacity > Fraction::zero && cursor.next < atoms.size()) {
                const Atom& atom = atoms[cursor.next];
                if (atom.soundingDuration == Fraction::zero) {
                    layout.writeZeroLength(atom);
                    ++cursor.next;
                    continue;
                }
                layout.writeLead(atom, writeDynamics);
                if (atom.soundingDuration <= capacity) {
                    capacity = layout.writeFitting(atom, capacity, length);
                    ++cursor.next;
                    if (capacity == Fraction::zero) cursor.next = layout.writeZeroLengthRun(atoms, cursor.next);
                } else {
                    cursor.firstPiece = true;
                    // The cursor stays on this atom until the carried length is used up, since the
                    // following measures read it again for their pieces.
                    cursor.carried = atom.soundingDuration - capacity;
                    layout.writePieces(atom, capacity, true, cursor.firstPiece);
                    capacity = Fraction::zero;
                }
            }
            // Every voice must occupy the full measure, because the backup after it goes back by
            // exactly that length. A voice that has run out of atoms gets a whole-measure rest.
            // Nothing follows the last voice, so it needs no backup.
            layout.fill(capacity, length, voices[v].voice);
            if (v + 1 < voices.size()) appendBackup(layout.divisionsOf(length), layout.out());
        }
        layout.close(measure);
    }
}

}  // namespace

// An explicit clef is returned as it is. Otherwise rests and pitches without a MIDI number are
// left out of the decision, and a part with no usable note gets treble.
Clef resolvedClef(const ScorePart& part) {
    if (!(part.clef == Clef::automatic)) return part.clef;
    std::vector<int> notes;
    for (const ScoreEvent& event : part.events()) {
        if (event.isRest()) continue;
        if (const std::optional<int> midi = event.pitch.midiNote()) notes.push_back(*midi);
    }
    if (notes.empty()) return Clef::treble;
    // For an even count this picks the higher of the two middle notes: 48, 55, 60 and 67 give
    // index 2, which is 60. nth_element puts that note in place without sorting the rest.
    const auto median = notes.begin() + static_cast<std::ptrdiff_t>(notes.size() / 2);
    std::nth_element(notes.begin(), median, notes.end());
    return Clef::prefersBass(*median) ? Clef::bass : Clef::treble;
}

// Adds up the timed atoms, takes off the pickup, then subtracts measure lengths until the rest
// fits. In 4/4 without a pickup, 10 quarters leave 6, then 2, and the answer is 3. With a pickup
// of 1, 9 quarters give 2, and music that fits inside the pickup gives 0.
std::int64_t measuresNeeded(std::span<const Atom> atoms, const MeterMap& meterMap) {
    Fraction remaining;
    for (const Atom& atom : atoms)
        if (atom.soundingDuration > Fraction::zero) remaining += atom.soundingDuration;
    const bool pickup = meterMap.anacrusis() > Fraction::zero;
    if (pickup) remaining -= meterMap.anacrusis();
    const std::int64_t start = pickup ? 0 : 1;
    if (remaining <= Fraction::zero) return start;
    for (std::int64_t bar = 1;; ++bar) {
        const Fraction length = musicXMLMeasureLength(bar, meterMap);
        // A measure without length would never reduce what remains, so the search ends at the
        // measure before it.
        if (length <= Fraction::zero) return std::max<std::int64_t>(bar - 1, 1);
        if (length >= remaining) return bar;
        remaining -= length;
    }
}

// Used as a lower limit for the number of measures, so that a repeat or ending beyond the last
// note still has a measure to stand in.
std::int64_t lastRepeatOrEndingMeasure(const RepeatStructure& repeats) {
    std::int64_t last = 0;
    for (const int measure : repeats.forwardRepeatMeasures) last = std::max<std::int64_t>(last, measure);
    for (const int measure : repeats.backwardRepeatMeasures) last = std::max<std::int64_t>(last, measure);
    for (const Ending& ending : repeats.endings)
        last = std::max<std::int64_t>({last, ending.startMeasure(), ending.stopMeasure()});
    return last;
}

void writeMusicXMLPart(const MusicXMLPartInputs& in, std::string& out) {
    const Clef clef = resolvedClef(in.part);
    const PreparedAtoms prepared = prepareAtoms(in.part, in.meterMap, in.atomCount);

    std::int64_t lowestStaff = 0;
    std::int64_t highestStaff = 0;
    bool nestedTuplets = false;
    // Lets the first atom seed both limits. Starting from 0 instead would make a part entirely on
    // staff 1 look as if it used two staves.
    bool anyAtom = false;
    for (const VoiceAtoms& voice : prepared.voices) {
        for (const Atom& atom : voice.atoms) {
            lowestStaff = anyAtom ? std::min(lowestStaff, atom.staff) : atom.staff;
            highestStaff = anyAtom ? std::max(highestStaff, atom.staff) : atom.staff;
            anyAtom = true;
            for (const TupletBracket& bracket : atom.tupletBrackets) nestedTuplets |= bracket.number > 1;
        }
    }
    const bool writesStaves = anyAtom && lowestStaff != highestStaff;

    std::int64_t minimumMeasures = 0;
    // Only a part that follows the score's meter map is extended to these measures; one with its
    // own map ends with its atoms.
    if (!in.part.meterMap) {
        minimumMeasures = lastRepeatOrEndingMeasure(in.repeats);
        // The map is ordered by measure number, so its last entry is the largest. An empty map has
        // no last entry to read.
        if (!in.measureBarlines.empty())
            minimumMeasures = std::max<std::int64_t>(minimumMeasures, in.measureBarlines.rbegin()->first);
    }

    // When staves are written, the count is the highest staff number and not the number of staves
    // in use: atoms on staves 1 and 3 give 3.
    const MeasureFurniture furniture{.divisions = in.divisions,
                                     .meterMap = in.meterMap,
                                     .key = in.key,
                                     .clef = clef,
                                     .bpm = in.bpm,
                                     .transpose = in.part.transpose,
                                     .repeats = in.repeats,
                                     .tempoChanges = in.tempoChanges,
                                     .rehearsalMarks = in.rehearsalMarks,
                                     .measureBarlines = in.measureBarlines,
                                     .writesStaves = writesStaves,
                                     .staffCount = writesStaves ? highestStaff : 1,
                                     .staffClefs = prepared.staffClefs,
                                     .rehearsalMarksAsWords = in.rehearsalMarksAsWords};
    PartLayout layout(in, furniture, nestedTuplets, out);
    // A part without voices also takes the single-voice path, with an empty span, and so still
    // gets its first measure.
    if (prepared.voices.size() < 2) {
        const std::span<const Atom> atoms =
            prepared.voices.empty() ? std::span<const Atom>() : std::span<const Atom>(prepared.voices.front().atoms);
        writeSingleVoice(layout, atoms, in.meterMap.anacrusis() > Fraction::zero ? 0 : 1, minimumMeasures);
    } else {
        writeMultiVoice(layout, prepared.voices, in.meterMap, minimumMeasures);
    }
}

}  // namespace brellin::musicxml
