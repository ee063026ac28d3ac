/*
 * Builds new pitch lists from an existing one and leaves the source unchanged. Most operations
 * hand a per-pitch function to eachPitch, which keeps the order and copies the reference scale.
 * Both scale-wise moves go through steppedAlong, which finds a name's place in one scale and reads
 * off a place in the same or another scale. Inversion measures from the axis with intervalBetween
 * and applies the result the other way, or falls back to MIDI numbers.
 */
#include "BrellinSynth/Theory/PitchCollection.h"

#include "BrellinSynth/Theory/TheoryArithmetic.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace brellin {

using theory::add;
using theory::letterIndex;
using theory::multiply;
using theory::pitchClass;

namespace {

/// The MIDI value the numeric mirror reads: a frequency's or named pitch's
/// within 0...127, a MIDI note's only for 0...127.
std::optional<double> mirrorValue(const Pitch& pitch) { return pitch.midiValue(); }

/// The degree moved `steps` along `target`, from the place `source` gives the
/// name: the scale octave counts from `source`'s tonic.
Pitch steppedAlong(const Pitch& pitch, std::int64_t steps, const Scale& source, const Scale& target) {
    // Must come before the named check, which would throw for noPitch.
    if (pitch.isNoPitch()) return pitch;
    const Pitch::Named* named = pitch.as<Pitch::Named>();
    if (named == nullptr) throw ScaleError::nonNamedPitch(pitch);
    // Needs a source with at least one degree; given that, degree() finds a match for any name.
    const ScaleDegree d = *source.degree(named->name);
    // Named octaves turn over at C, scale octaves at the tonic. In G major C5 lies below G5, so it
    // belongs to scale octave 4.
    const std::int64_t scaleOctave =
        letterIndex(named->name.letter) < letterIndex(source.tonic().letter) ? named->octave - 1 : named->octave;
    const std::int64_t count = target.degreeCount();
    // Place and octave become one running step number. C5 in G major is 3 + 4 * 7 = 31; one step
    // up is 32, which is degree 4 (D) in scale octave 4. The octave is counted in the target's
    // degrees, so index 6 carried onto a five-degree scale runs over to degree 1 an octave higher.
    const std::int64_t step = add(add(d.index, multiply(scaleOctave, count)), steps);
    const NoteName degree = target.degrees()[static_cast<std::size_t>(floorModulo(step, count))];
    Accidental accidental = degree.accidental;
    // A note off the scale keeps its distance from the degree: F natural in G major is degree 6
    // altered by -1, so one step up gives G flat.
    if (d.alteration != 0) {
        const double value = degree.accidental.semitones() + static_cast<double>(d.alteration);
        const std::optional<Accidental> altered = Accidental::fromSemitones(value);
        if (!altered) throw IntervalError::unrepresentableSpelling(value);
        accidental = *altered;
    }
    // Undoes the shift made for scaleOctave: the D above has a letter below G, so octave 4 becomes
    // 5.
    const std::int64_t wrapsPastC = letterIndex(degree.letter) < letterIndex(target.tonic().letter) ? 1 : 0;
    return Pitch::named({degree.letter, accidental}, add(floorDivide(step, count), wrapsPastC));
}

template <class Change>
PitchCollection eachPitch(const PitchCollection& collection, Change&& change) {
    // If the change throws, the partly filled copy is dropped.
    PitchCollection out{{}, collection.referenceScale};
    out.pitches.reserve(collection.pitches.size());
    for (const Pitch& pitch : collection.pitches) out.pitches.push_back(change(pitch));
    return out;
}

bool spelledWithoutQuarterTones(const Pitch& pitch) {
    const Pitch::Named* named = pitch.as<Pitch::Named>();
    return named != nullptr && !named->name.accidental.isQuarterTone();
}

}  // namespace

PitchCollection PitchCollection::transposed(Interval by, IntervalDirection direction) const {
    return eachPitch(*this, [&](const Pitch& pitch) { return brellin::transposed(pitch, by, direction); });
}

PitchCollection PitchCollection::inverted(Pitch around) const {
    return eachPitch(*this, [&](const Pitch& pitch) {
        // Both must pass, since intervalBetween throws for other pitches.
        if (spelledWithoutQuarterTones(pitch) && spelledWithoutQuarterTones(around)) {
            const auto [interval, direction] = intervalBetween(around, pitch);
            // E4 around C4 is a major third up, so the result is a major third down, A flat 3.
            return brellin::transposed(around, interval,
                                       isUp(direction) ? IntervalDirection::down : IntervalDirection::up);
        }
        const std::optional<double> value = mirrorValue(pitch), axis = mirrorValue(around);
        if (!value || !axis) return pitch;
        // 64 around 60 gives 2 * 60 - 64 = 56.
        const double mirrored = 2.0 * *axis - *value;
        if (pitch.kind() == Pitch::Kind::freq)
            return Pitch::freq(Pitch::referenceFrequency * std::exp2((mirrored - Pitch::referenceMIDINote) / 12.0));
        // A quarter tone or a frequency can make the mirrored value fractional, hence the
        // rounding. A named pitch that reaches this point comes back as a MIDI note.
        return Pitch::midi(static_cast<std::int64_t>(roundHalfAwayFromZero(mirrored)));
    });
}

PitchCollection PitchCollection::transposed(std::int64_t steps, const Scale& in) const {
    return eachPitch(*this, [&](const Pitch& pitch) { return steppedAlong(pitch, steps, in, in); });
}

PitchCollection PitchCollection::mapped(const Scale& from, const Scale& to) const {
    PitchCollection out = eachPitch(*this, [&](const Pitch& pitch) { return steppedAlong(pitch, 0, from, to); });
    // eachPitch copied the old reference scale, so it is replaced here.
    out.referenceScale = to;
    return out;
}

PitchCollection PitchCollection::collapsedToOneOctave() const {
    return eachPitch(*this, [](const Pitch& pitch) {
        if (const Pitch::Named* named = pitch.as<Pitch::Named>()) return Pitch::named(named->name, toneRowOctave);
        if (const Pitch::Midi* midi = pitch.as<Pitch::Midi>())
            return pitch.isNoPitch() ? pitch : Pitch::midi(floorModulo(midi->note, 12) + 60);
        const std::optional<double> value = pitch.midiValue();
        if (!value) return pitch;
        // Rounding comes before the modulo to stay within 60...71: 71.6 becomes 72 and then 60,
        // where folding first would end at 72.
        return Pitch::midi(floorModulo(static_cast<std::int64_t>(roundHalfAwayFromZero(*value)), 12) + 60);
    });
}

PitchCollection PitchCollection::reversed() const {
    PitchCollection out = *this;
    std::reverse(out.pitches.begin(), out.pitches.end());
    return out;
}

std::int64_t PitchCollection::distinctPitchClassCount() const {
    // Enharmonic names such as C sharp and D flat share one slot.
    std::array<bool, 12> seen{};
    for (const Pitch& pitch : pitches)
        if (const Pitch::Named* named = pitch.as<Pitch::Named>()) seen[static_cast<std::size_t>(pitchClass(named->name))] = true;
    return std::count(seen.begin(), seen.end(), true);
}

// Takes in the same fields that equality compares, so equal collections hash alike. A field added
// to the struct may be left out here, but nothing outside the comparison may be added.
std::size_t PitchCollection::hashValue() const noexcept {
    ValueHasher hasher;
    hasher.add(pitches.size());
    for (const Pitch& pitch : pitches) hasher.add(pitch.hashValue());
    hasher.add(referenceScale ? 1 : 0);
    if (referenceScale) hasher.add(referenceScale->hashValue());
    return hasher.value();
}

}  // namespace brellin
