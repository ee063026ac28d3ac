/*
 * Works in place on a list of atoms taken in order: one pass settles which tie starts have a
 * partner, another marks runs of short notes with beams. The tie pass keeps the indices of open
 * starts until an atom with a sounding length comes, then tests each start against it. The beam
 * pass moves a bar cursor and a run collector along together: the cursor tells where in its bar an
 * atom starts, and the run gathers neighbours until the beat changes or an atom breaks it.
 */
#include "BrellinSynth/MusicXML/MusicXMLAtomPasses.h"

#include "BrellinSynth/Score/Values/BarlineWalk.h"
#include "BrellinSynth/Score/Values/MeterMap.h"
#include "BrellinSynth/Score/Values/NotatedValue.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace brellin::musicxml {

namespace {

/// Every pitch of one list is in the other: order and repetitions ignored.
bool samePitchSet(const std::vector<Pitch>& a, const std::vector<Pitch>& b) {
    // Tested in both directions because one alone accepts a subset: C E lies within C E G, but not
    // the reverse. C C E and C E pass both ways and count as equal.
    const auto within = [](const std::vector<Pitch>& of, const std::vector<Pitch>& in) {
        return std::all_of(of.begin(), of.end(),
                           [&](const Pitch& pitch) { return std::find(in.begin(), in.end(), pitch) != in.end(); });
    };
    return within(a, b) && within(b, a);
}

// Both atoms must be of the same kind, so a note does not tie to a chord even when that chord
// holds only its pitch. Rests and other kinds fall through to false.
bool tieHolds(const Atom& from, const Atom& to) {
    if (from.voiceMusicXML != to.voiceMusicXML) return false;
    if (const auto* note = std::get_if<NoteAtom>(&from.kind)) {
        const auto* partner = std::get_if<NoteAtom>(&to.kind);
        return partner != nullptr && partner->pitch == note->pitch;
    }
    if (const auto* chord = std::get_if<ChordAtom>(&from.kind)) {
        const auto* partner = std::get_if<ChordAtom>(&to.kind);
        return partner != nullptr && samePitchSet(chord->pitches, partner->pitches);
    }
    return false;
}

bool beamableLength(const NoteDuration& written) noexcept {
    const std::optional<NotatedType> type = musicXMLNoteType(written);
    return type && isBeamableNoteType(type->typeName);
}

/// The bar the beam walk stands in: the pickup first when there is one, then
/// the bars of the meter map in turn.
class BarCursor {
public:
    // The walk is built standing at the first full bar, so without a pickup its length is the
    // first bar's; with one, the anacrusis is used up first.
    explicit BarCursor(const MeterMap& meterMap)
        : _walk(meterMap),
          _inPickup(meterMap.anacrusis() > Fraction::zero),
          _remaining(_inPickup ? meterMap.anacrusis() : _walk.length()) {}

    Fraction position() const noexcept { return _position; }
    Fraction remaining() const noexcept { return _remaining; }

    /// Moves on by a length, bar by bar.
    void advance(Fraction length) {
        // A length may span several bars. With 1 left in a bar of 4 and bars of 4 after it, a
        // length of 6 is taken as 1, 4 and 1, ending at position 1 with 3 remaining.
        while (length > Fraction::zero) {
            const Fraction step = std::min(length, _remaining);
            _position += step;
            _remaining -= step;
            length -= step;
            // Rolling over at once makes a place on the barline read as position 0 of the new bar,
            // not as the end of the old one.
            if (_remaining == Fraction::zero) nextBar();
        }
    }

private:
    void nextBar() {
        // The walk has not moved during the pickup and already stands at the first full bar, so
        // leaving the pickup must not advance it.
        if (_inPickup)
            _inPickup = false;
        else
            _walk.advance();
        _position = Fraction::zero;
        _remaining = _walk.length();
    }

    // The walk and the pickup flag must stay declared before the remaining length, whose
    // initializer reads both.
    BarlineWalk _walk;
    bool _inPickup;
    Fraction _position;
    Fraction _remaining;
};

/// Consecutive keyed atoms of one beat, beamed once the run ends.
class BeamRun {
public:
    explicit BeamRun(std::span<Atom> atoms) : _atoms(atoms) {}

    void keyed(std::size_t at, std::int64_t key) {
        // Joins only the direct neighbour of the run's last atom with the same key; anything else
        // ends the run and starts a new one.
        if (_length > 0 && key == _key && at == _first + _length) {
            ++_length;
            return;
        }
        close();
        _first = at;
        _length = 1;
        _key = key;
    }

    void close() {
        // A run of one gets no beam. With first 4 and length 3, atom 4 begins, 5 continues and 6
        // ends; with length 2 the loop does nothing.
        if (_length >= 2) {
            _atoms[_first].beam = BeamKind::begin;
            for (std::size_t i = _first + 1; i + 1 < _first + _length; ++i) _atoms[i].beam = BeamKind::continued;
            _atoms[_first + _length - 1].beam = BeamKind::end;
        }
        _length = 0;
    }

private:
    std::span<Atom> _atoms;
    std::size_t _first = 0;
    std::size_t _length = 0;
    std::int64_t _key = 0;
};

}  // namespace

void resolveTies(std::span<Atom> atoms) {
    // Tie starts whose partner, the next atom that takes time, has not come
    // yet: grace notes, clef changes and pedal marks lie between.
    std::vector<std::size_t> waiting;
    for (std::size_t at = 0; at < atoms.size(); ++at) {
        Atom& atom = atoms[at];
        if (atom.soundingDuration != Fraction::zero && !waiting.empty()) {
            // The first timed atom decides for every waiting start, so a rest or an atom of
            // another voice drops the tie.
            for (const std::size_t start : waiting) {
                if (tieHolds(atoms[start], atom))
                    atom.tieAuthoredStop = true;
                else
                    atoms[start].tieAuthoredStart = false;
            }
            waiting.clear();
        }
        // Queued only after the test above, so an atom is not its own partner, and a middle note
        // of a chain can both stop one tie and start the next.
        if (atom.tieAuthoredStart) waiting.push_back(at);
    }
    // Starts still waiting at the end of the list have no partner.
    for (const std::size_t start : waiting) atoms[start].tieAuthoredStart = false;
}

Fraction musicXMLMeasureLength(std::int64_t bar, const MeterMap& meterMap) {
    if (bar == 0) return meterMap.anacrusis();
    return meterMap.timeSignature(bar).measureLength();
}

bool isBeamableNoteType(std::string_view typeName) noexcept {
    return typeName == "eighth" || typeName == "16th" || typeName == "32nd" || typeName == "64th";
}

void assignBeams(std::span<Atom> atoms, const MeterMap& meterMap) {
    BarCursor bar(meterMap);
    BeamRun run(atoms);
    for (std::size_t at = 0; at < atoms.size(); ++at) {
        const Atom& atom = atoms[at];
        // Grace notes and marks without length break a run and leave the cursor where it is.
        if (atom.soundingDuration <= Fraction::zero) {
            run.close();
            continue;
        }
        if (bar.remaining() >= atom.soundingDuration && !atom.isRest() && !atom.display.hideBeam &&
            beamableLength(atom.rawDuration)) {
            const Fraction position = bar.position();
            // Cutting off the fraction gives the beat: eighths at 1 and 3/2 both get key 1 and are
            // joined, the one at 2 starts a new run.
            run.keyed(at, static_cast<std::int64_t>(static_cast<double>(position.num()) /
                                                    static_cast<double>(position.den())));
        } else {
            run.close();
        }
        // Rests and unbeamed notes move the cursor too, and only after the atom's own start has
        // been read.
        bar.advance(atom.soundingDuration);
    }
    run.close();
}

}  // namespace brellin::musicxml
