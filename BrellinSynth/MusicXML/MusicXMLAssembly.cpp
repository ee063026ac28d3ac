// The parse state's second half: notes, chords, ties and slurs into entries
// while the document is read, and entries into a Score at its end.
#include "BrellinSynth/MusicXML/MusicXMLParseState.h"
#include "BrellinSynth/MusicXML/MusicXMLReader.h"

#include "BrellinSynth/Score/Values/Accidental.h"
#include "BrellinSynth/Score/Values/Letter.h"
#include "BrellinSynth/Score/Values/MeterMap.h"
#include "BrellinSynth/Score/Values/NoteName.h"
#include "BrellinSynth/Score/Values/RepeatStructure.h"
#include "BrellinSynth/Score/Values/TimeSignature.h"

#include <algorithm>
#include <climits>

namespace brellin {

namespace {

// Octaves a written pitch may name; anything further out is no pitch, so it
// never reaches the pitch arithmetic.
constexpr std::int64_t lowestOctave = -10;
// Both bounds are included: notePitch() accepts -10 and 20 and turns away -11 and 21.
constexpr std::int64_t highestOctave = 20;

// Length and precision are separate limits: this error is for a note or a sequence past the
// horizon, the next for denominators whose common multiple grows too large. Both functions build
// the error and leave throwing to the caller.
MusicXMLError horizonError() { return MusicXMLError::xmlParseFailed("durations beyond the supported length"); }
MusicXMLError precisionError() {
    return MusicXMLError::xmlParseFailed("durations need more precision than supported");
}

std::optional<Letter> letterForStep(std::string_view step) {
    // An empty step, or one of two characters such as "C#", is no letter, and notePitch() then
    // gives no pitch.
    if (step.size() != 1) return std::nullopt;
    switch (step.front()) {
    case 'A': case 'a': return Letter::a;
    case 'B': case 'b': return Letter::b;
    case 'C': case 'c': return Letter::c;
    case 'D': case 'd': return Letter::d;
    case 'E': case 'e': return Letter::e;
    case 'F': case 'f': return Letter::f;
    case 'G': case 'g': return Letter::g;
    default: return std::nullopt;
    }
}

// Exactly one of the nine semitone values, compared exactly.
std::optional<Accidental> accidentalForAlter(double alter) {
    for (const Accidental accidental : Accidental::allCases())
        if (accidental.semitones() == alter) return accidental;
    // An alter that matches no value is not rounded to the nearest one; the note ends up without a
    // pitch.
    return std::nullopt;
}

// The reader makes only exact durations; a `beats` value never comes here.
std::optional<Fraction> exactLength(const NoteDuration& duration) { return duration.exactFraction(); }

// The duration a note, rest or chord takes in its voice; zero for the rest.
Fraction entryDuration(const ScoreElement& element) {
    std::optional<Fraction> length;
    if (const auto* note = element.note()) length = exactLength(note->duration);
    else if (const auto* rest = element.rest()) length = exactLength(rest->duration);
    else if (const auto* chord = element.chord()) length = exactLength(chord->duration);
    // Empty for an element of another kind and for a duration without an exact fraction; both
    // count as zero.
    return length.value_or(Fraction::zero);
}

// Empty when the duration has no exact value or the checked sum fails. extendTiedNote() reports
// either as a precision failure instead of storing a wrong length.
std::optional<NoteDuration> lengthened(const NoteDuration& duration, Fraction by) {
    const std::optional<Fraction> exact = exactLength(duration);
    if (!exact) return std::nullopt;
    const std::optional<Fraction> sum = Fraction::checkedAdd(*exact, by);
    if (!sum) return std::nullopt;
    return NoteDuration::fraction(*sum);
}

// For notes that go inside a voice element, which carries the voice number itself. The tie mark is
// cleared as well; an element that is neither note nor chord comes back as a plain copy.
ScoreElement withVoiceZero(const ScoreElement& element) {
    if (const auto* note = element.note()) {
        ScoreElement::Note copy = *note;
        copy.voice = 0;
        copy.tie = false;
        return ScoreElement::note(std::move(copy));
    }
    if (const auto* chord = element.chord()) {
        ScoreElement::Chord copy = *chord;
        copy.voice = 0;
        copy.tie = false;
        return ScoreElement::chord(std::move(copy));
    }
    return element;
}

// The two lists run in parallel: elements[i] was made from entries[i], and the hairpin marks are
// read from the entries.
std::vector<ScoreElement> applyWedges(std::vector<ScoreElement> elements,
                                      const std::vector<const MusicXMLPartEntry*>& entries) {
    const bool anyWedge = std::any_of(entries.begin(), entries.end(),
                                      [](const auto* entry) { return entry->wedgeStart || entry->wedgeStop; });
    // A voice whose sequencing inserted rests no longer lines up with its
    // entries: its hairpins are dropped.
    if (!anyWedge || elements.size() != entries.size()) return elements;
    std::vector<ScoreElement> result;
    std::size_t j = 0;
    while (j < elements.size()) {
        if (!entries[j]->wedgeStart) {
            result.push_back(std::move(elements[j]));
            ++j;
            continue;
        }
        // Extends to the first entry with a stop, the starting one included, or to the last entry.
        // With four entries, a start on 1 and a stop on 2, m ends at 2 and the result is element
        // 0, a wedge of 1 and 2, and element 3.
        std::size_t m = j;
        while (m + 1 < elements.size() && !entries[m]->wedgeStop) ++m;
        std::vector<ScoreElement> wrapped(std::make_move_iterator(elements.begin() + static_cast<std::ptrdiff_t>(j)),
                                          std::make_move_iterator(elements.begin() + static_cast<std::ptrdiff_t>(m + 1)));
        result.push_back(ScoreElement::wedge(*entries[j]->wedgeStart, std::move(wrapped)));
        // Continues after the whole span, so a start inside it opens no wedge of its own.
        j = m + 1;
    }
    return result;
}

// Entries in one voice: by beat, then entries without duration first, then
// as recorded (the sort is stable).
bool entryPrecedes(const MusicXMLPartEntry* a, const MusicXMLPartEntry* b) {
    if (a->beat != b->beat) return a->beat < b->beat;
    // Zero lengths go first so that makeElements() does not step back in time. If a grace at beat
    // 4 followed a note at 4 of length 1, the running position would go to 5 and back to 4, and an
    // entry at 5 would get a false rest of 1.
    const bool aZero = entryDuration(a->element) == Fraction::zero;
    const bool bZero = entryDuration(b->element) == Fraction::zero;
    return aZero && !bZero;
}

// A single voice stays at the top level in recorded order, without filler rests. Two or more
// become one voice element each, in ascending voice number because the map is ordered. The grouped
// pointers refer into entries, which must not change meanwhile.
std::vector<ScoreElement> makeElements(const std::vector<MusicXMLPartEntry>& entries) {
    if (entries.empty()) return {};
    // One pass groups the entries by voice, in recorded order.
    std::map<int, std::vector<const MusicXMLPartEntry*>> byVoice;
    for (const MusicXMLPartEntry& entry : entries) byVoice[entry.voice].push_back(&entry);
    if (byVoice.size() < 2) {
        std::vector<ScoreElement> elements;
        elements.reserve(entries.size());
        for (const MusicXMLPartEntry& entry : entries) elements.push_back(entry.element);
        return applyWedges(std::move(elements), byVoice.begin()->second);
    }
    std::vector<ScoreElement> result;
    for (auto& [voice, voiceEntries] : byVoice) {
        std::stable_sort(voiceEntries.begin(), voiceEntries.end(), entryPrecedes);
        std::vector<ScoreElement> sequence;
        Fraction q = Fraction::zero;
        // Here q is the end of the entry just placed, and a gap before the next becomes a rest.
        // Entries at 0 with length 1 and at 3 get a rest of 3 - 1 = 2 between them. Nothing is
        // added after the last one.
        for (const MusicXMLPartEntry* entry : voiceEntries) {
            // The score's arithmetic was proved to fit before this runs.
            if (q < entry->beat) sequence.push_back(ScoreElement::rest(NoteDuration::fraction(entry->beat - q)));
            sequence.push_back(withVoiceZero(entry->element));
            q = entry->beat + entryDuration(entry->element);
        }
        result.push_back(ScoreElement::voice(voice, applyWedges(std::move(sequence), voiceEntries)));
    }
    return result;
}

// Whether every sequence, as the lowering will walk it, stays inside the
// horizon: a single voice keeps its recorded order, so backups let its sum
// run past any position the part reached.
bool sequencesFit(const std::vector<ScoreElement>& elements, Fraction& position) {
    for (const ScoreElement& element : elements) {
        // Voices sound side by side, so each is measured from zero and leaves the caller's
        // position as it was.
        if (const auto* voice = element.voice()) {
            Fraction start = Fraction::zero;
            if (!sequencesFit(voice->children, start)) return false;
            continue;
        }
        // A wedge takes up time in the sequence around it, so its children move the caller's
        // position on.
        if (const auto* wedge = element.wedge()) {
            if (!sequencesFit(wedge->children, position)) return false;
            continue;
        }
        const std::optional<Fraction> moved = Fraction::checkedAdd(position, entryDuration(element));
        // A total of exactly maxQuarterNotes still fits.
        if (!moved || *moved > Fraction(musicxml::maxQuarterNotes)) return false;
        position = *moved;
    }
    return true;
}

// The least common multiple of the denominators, while it stays below the
// bound; 0 once it would reach it.
class CommonDenominator {
public:
    explicit CommonDenominator(std::int64_t bound) : _bound(bound) {}
    // Dividing by the common divisor before multiplying makes the product the multiple itself.
    // From 4, adding a denominator of 6 gives 4 / 2 * 6 = 12. Once the value is 0 it stays 0, so
    // one failure decides the outcome.
    bool add(Fraction value) {
        if (_value == 0) return false;
        const std::int64_t den = value.den();
        std::int64_t product = 0;
        if (__builtin_mul_overflow(_value / Fraction::gcd(_value, den), den, &product) || product >= _bound) product = 0;
        _value = product;
        return _value != 0;
    }

private:
    std::int64_t _bound;
    std::int64_t _value = 1;
};

}  // namespace

// No pitch is a normal result here, not an error: finishNote() turns such a note into a rest of
// the same length, and leaves out such a grace or chord member.
std::optional<Pitch> MusicXMLParseState::notePitch() const {
    if (!noteContext.pitchStep) return std::nullopt;
    const std::optional<Letter> letter = letterForStep(*noteContext.pitchStep);
    const std::optional<Accidental> accidental = accidentalForAlter(noteContext.pitchAlter);
    if (!letter || !accidental) return std::nullopt;
    if (noteContext.pitchOctave < lowestOctave || noteContext.pitchOctave > highestOctave) return std::nullopt;
    return Pitch::named(NoteName{*letter, *accidental}, noteContext.pitchOctave);
}

// Records the held-back pitches as a note if there is one and as a chord if there are more. Does
// nothing when none are held or no part is current, so it can be called before anything that must
// come after them.
void MusicXMLParseState::flushPendingChord() {
    if (pendingChordPitches.empty() || !currentPartIndex) return;
    ScoreElement element =
        pendingChordPitches.size() == 1
            ? ScoreElement::note({pendingChordPitches.front(), pendingChordDuration, pendingChordDynamic,
                                  pendingChordArticulation, pendingChordVoice, false})
            : ScoreElement::chord({pendingChordPitches, pendingChordDuration, pendingChordDynamic,
                                   pendingChordArticulation, pendingChordVoice, false});
    // The beat was saved before finishNote() advanced, so the entry lands where the chord began.
    // Element voices are one lower than entry voices, hence the + 1. The exchange uses up a
    // waiting hairpin start, so that one entry alone receives it.
    recordEntry({pendingChordBeat, pendingChordVoice + 1, std::move(element),
                 std::exchange(pendingWedgeStartForNextNote, std::nullopt), false});
    // An empty list is what marks nothing as pending; without this the next flush would record the
    // chord again.
    pendingChordPitches.clear();
}

// Returns the index of the entry it lengthened. An empty result means either that the tie has no
// partner or that the sum failed, and finishNote() tells the two apart by rootError. A part must
// be current, and voice is the element's number, one below the note's.
std::optional<std::size_t> MusicXMLParseState::extendTiedNote(const Pitch& pitch, Fraction duration, int voice) {
    MusicXMLPartBuilder& part = parts[*currentPartIndex];
    // Walking back, rests, graces, clef changes, pedals and other voices are
    // passed over: the first note or chord of this voice decides.
    const auto last = part.lastSoundingEntryByVoice.find(voice);
    if (last == part.lastSoundingEntryByVoice.end()) return std::nullopt;
    ScoreElement& element = part.entries[last->second].element;
    // The same note or chord, longer and untied.
    auto lengthen = [&](const auto& sounding, auto make) -> std::optional<std::size_t> {
        const std::optional<NoteDuration> longer = lengthened(sounding.duration, duration);
        if (!longer) {
            failPrecision();
            return std::nullopt;
        }
        // A copy is needed because sounding lives inside element, which the assignment below
        // replaces. The merged note keeps the pitch, dynamic and articulation of the earlier one.
        auto merged = sounding;
        merged.duration = *longer;
        merged.tie = false;
        element = make(std::move(merged));
        return last->second;
    };
    if (const auto* note = element.note()) {
        if (note->pitch != pitch) return std::nullopt;
        return lengthen(*note, [](ScoreElement::Note merged) { return ScoreElement::note(std::move(merged)); });
    }
    if (const auto* chord = element.chord()) {
        // One shared pitch lengthens the whole chord, so the other tied members must not do it
        // again; lastMergedChordContains() prevents that.
        if (std::find(chord->pitches.begin(), chord->pitches.end(), pitch) == chord->pitches.end()) return std::nullopt;
        return lengthen(*chord, [](ScoreElement::Chord merged) { return ScoreElement::chord(std::move(merged)); });
    }
    return std::nullopt;
}

bool MusicXMLParseState::lastMergedChordContains(const Pitch& pitch) const {
    // A location from another part does not count, since its entry index means nothing in the
    // current one.
    if (!lastMergedChordLocation || lastMergedChordLocation->first != currentPartIndex) return false;
    const auto* chord = parts[lastMergedChordLocation->first].entries[lastMergedChordLocation->second].element.chord();
    return chord != nullptr && std::find(chord->pitches.begin(), chord->pitches.end(), pitch) != chord->pitches.end();
}

// Takes one of three paths: a grace, a further chord member, or a note or rest that begins at a
// new place. Returns false when a tie fails with rootError set, and otherwise true or the result
// of advance().
bool MusicXMLParseState::finishNote() {
    if (!currentPartIndex) return true;
    MusicXMLPartBuilder& part = parts[*currentPartIndex];
    const MusicXMLNoteContext& note = noteContext;

    // The held-back chord is recorded first, so that the grace follows it in recorded order. A
    // grace takes no time, so the position does not advance.
    if (note.isGrace) {
        flushPendingChord();
        if (const std::optional<Pitch> pitch = notePitch())
            recordEntry({part.position, note.voice, ScoreElement::grace(*pitch, note.graceSlashed), std::nullopt, false});
        return true;
    }

    // Every note from a slur's start up to the one that ends it is legato.
    Articulation articulation = note.articulation;
    // The state is read before this note changes it, and with find() so that a voice without slurs
    // gets no entry.
    const auto slur = slurActiveByVoice.find(note.voice);
    const bool slurOpen = slur != slurActiveByVoice.end() && slur->second;
    // For a slur over three notes, the first and second become legato, while the third, which
    // holds the stop, keeps its own articulation.
    if (note.hasSlurStart) {
        articulation = Articulation::legato;
        slurActiveByVoice[note.voice] = true;
    } else if (slurOpen && !note.hasSlurStop) {
        articulation = Articulation::legato;
    }
    if (note.hasSlurStop) slurActiveByVoice[note.voice] = false;

    const Fraction duration = quarters(note.durationDivisions);
    const Fraction beat = part.position;
    const std::optional<Pitch> pitch = note.isRest ? std::nullopt : notePitch();
    const int elementVoice = note.voice - 1;

    if (note.isChord) {
        if (!pitch) return true;
        if (note.tieStop) {
            // Checked before extending: if a chord of C, E and G with length 1 is tied to one of
            // length 2, C makes it 3 and E and G are passed over. Without this they would make it
            // 5 and then 7.
            if (lastMergedChordContains(*pitch)) return true;
            if (extendTiedNote(*pitch, duration, elementVoice)) return true;
            // An empty result may also be a failed sum, which must not go on as a new note.
            if (rootError) return false;
        }
        if (pendingChordPitches.empty()) {
            // The chord's first note was merged into an earlier one by its
            // tie: this member starts sounding at that note's place.
            if (!chordHead || !chordHead->sounding) return true;
            pendingChordDuration = chordHead->duration;
            pendingChordVoice = chordHead->voice;
            pendingChordArticulation = chordHead->articulation;
            pendingChordDynamic = chordHead->dynamic;
            pendingChordBeat = chordHead->beat;
        }
        // A member adds its pitch and nothing else. The position does not advance again, so the
        // chord takes up its first note's time once.
        pendingChordPitches.push_back(*pitch);
        return true;
    }

    // The previous note has to be among the entries before extendTiedNote() looks for a tie's
    // partner there.
    flushPendingChord();
    // A new place begins here; the old location would make later members count as already merged.
    lastMergedChordLocation.reset();
    const NoteDuration written = NoteDuration::fraction(duration);
    // Kept for rests too, with sounding false, so that a chord member after a rest is ignored
    // instead of starting a chord.
    chordHead = ChordHead{beat, written, elementVoice, articulation, currentDynamic, pitch.has_value()};
    if (!pitch) {
        recordEntry({beat, note.voice, ScoreElement::rest(written), std::nullopt, false});
        return advance(note.durationDivisions);
    }
    if (note.tieStop) {
        if (const std::optional<std::size_t> merged = extendTiedNote(*pitch, duration, elementVoice)) {
            // Noted for chords alone, because the members that follow must find out whether the
            // merge covered their pitch. No pitches are pending after a merge, so a member it did
            // not cover starts from chordHead.
            if (part.entries[*merged].element.chord() != nullptr) lastMergedChordLocation = {{*currentPartIndex, *merged}};
            return advance(note.durationDivisions);
        }
        if (rootError) return false;
    }
    // Held back instead of recorded, since the notes that follow may still join it as chord
    // members.
    pendingChordPitches.assign(1, *pitch);
    pendingChordDuration = written;
    pendingChordVoice = elementVoice;
    pendingChordArticulation = articulation;
    pendingChordDynamic = currentDynamic;
    pendingChordBeat = beat;
    return advance(note.durationDivisions);
}

// Builds from recorded entries alone: being const, it cannot flush a pending chord, so that must
// have happened before the call. Throws the stored error first, then on its own size, length and
// precision checks.
Score MusicXMLParseState::makeScore() const {
    if (rootError) throw *rootError;

    // Sorted in a copy, as the parsed list is const here. Endings with the same start measure keep
    // their parsed order.
    std::vector<Ending> endings = parsedEndings;
    std::stable_sort(endings.begin(), endings.end(),
                     [](const Ending& a, const Ending& b) { return a.startMeasure() < b.startMeasure(); });
    RepeatStructure repeats;
    // Measures are parsed as 64-bit numbers but stored as int, so those that would not survive the
    // cast are left out.
    for (const std::int64_t measure : parsedForwardRepeatMeasures)
        if (measure >= INT_MIN && measure <= INT_MAX) repeats.forwardRepeatMeasures.insert(static_cast<int>(measure));
    for (const std::int64_t measure : parsedBackwardRepeatMeasures)
        if (measure >= INT_MIN && measure <= INT_MAX) repeats.backwardRepeatMeasures.insert(static_cast<int>(measure));
    repeats.endings = std::move(endings);

    std::vector<TempoChange> tempoChanges;
    // A change at measure 1 or earlier is left out; the opening tempo is passed to the score as
    // bpm.
    for (const auto& [measure, tempo] : parsedTempoChangesByMeasure)
        if (measure > 1 && measure <= INT_MAX) tempoChanges.emplace_back(static_cast<int>(measure), tempo);

    // A pickup needs both an implicit first measure and a positive position at its end; otherwise
    // its length is zero.
    const Fraction anacrusis =
        firstMeasureIsImplicit && pickupPositionAtEnd > Fraction::zero ? pickupPositionAtEnd : Fraction::zero;

    // The metre: equal neighbours dropped, and the groupings' total bounded
    // before any is made.
    std::vector<std::pair<std::int64_t, std::pair<std::int64_t, std::int64_t>>> meters;
    const std::pair<std::int64_t, std::int64_t> scoreMeter{timeSignatureNumerator, timeSignatureDenominator};
    // The score's own metre fills the start when the first parsed one comes later. With 4/4 for
    // the score and 3/4 parsed at measure 3, the list is 4/4 from 1 and 3/4 from 3.
    if (parsedMeterByMeasure.empty() || parsedMeterByMeasure.begin()->first > 1) meters.emplace_back(1, scoreMeter);
    for (const auto& [measure, meter] : parsedMeterByMeasure)
        if (meters.empty() || meters.back().second != meter) meters.emplace_back(measure, meter);
    // Adds up the numerators, so 4/4 and 3/4 count as 7. Testing after each addition stops at the
    // first metre that goes over.
    std::int64_t groups = 0;
    for (const auto& [measure, meter] : meters)
        if ((groups += meter.first) > musicxml::maxMeterGroups)
            throw MusicXMLError::xmlParseFailed("time signatures beyond the supported size");
    std::vector<MeterMap::Segment> segments;
    segments.reserve(meters.size());
    for (const auto& [measure, meter] : meters) segments.emplace_back(measure, TimeSignature(meter.first, meter.second));

    // Prove the score's arithmetic fits: every position and length the model
    // computes is a multiple of 1/L no longer than the horizon.
    CommonDenominator common(std::int64_t{1} << (63 - musicxml::precisionHeadroomBits));
    // The multiple has to cover the pickup, each entry's beat and length, and each metre's measure
    // length, since the score combines them all.
    bool fits = common.add(anacrusis);
    for (const MusicXMLPartBuilder& part : parts)
        for (const MusicXMLPartEntry& entry : part.entries) {
            // Positions stay inside the horizon as they are read; ties can
            // lengthen one note past it.
            const Fraction duration = entryDuration(entry.element);
            // Tested even after the precision check has failed, so a note that is too long is
            // reported as such first.
            if (duration > Fraction(musicxml::maxQuarterNotes)) throw horizonError();
            fits = fits && common.add(entry.beat) && common.add(duration);
        }
    for (const MeterMap::Segment& segment : segments) fits = fits && common.add(segment.timeSignature().measureLength());
    // Has to come before makeElements(), which works out gaps and ends with plain fraction
    // arithmetic and has no way to report a failure.
    if (!fits) throw precisionError();

    // The first part's key stands for the whole score if it has one; otherwise the parse state's
    // own key does.
    const KeySignature scoreKey =
        !parts.empty() && parts.front().keySignature ? *parts.front().keySignature : keySignature;
    std::vector<ScorePart> scoreParts;
    scoreParts.reserve(parts.size());
    for (const MusicXMLPartBuilder& part : parts) {
        std::vector<ScoreElement> elements = makeElements(part.entries);
        Fraction length = Fraction::zero;
        // Needs the finished elements, because filler rests and the split into voices change what
        // each sequence adds up to.
        if (!sequencesFit(elements, length)) throw horizonError();
        // A part keeps a key of its own only where it differs from the score's.
        std::optional<KeySignature> key = part.keySignature;
        if (key == scoreKey) key.reset();
        scoreParts.emplace_back(ScorePartParameters{.name = part.name,
                                                    .channel = 0,
                                                    .clef = part.clef,
                                                    .keySignature = key,
                                                    .transpose = part.transpose,
                                                    .elements = std::move(elements),
                                                    .id = part.name});
    }
    return Score::fromParts(ScoreParameters{.bpm = bpm,
                                            .meterMap = MeterMap(std::move(segments), anacrusis),
                                            .keySignature = scoreKey,
                                            .repeats = std::move(repeats),
                                            .tempoChanges = std::move(tempoChanges),
                                            .parts = std::move(scoreParts)});
}

}  // namespace brellin
