/*
 * Turns a pitch in any of its three forms into a fractional MIDI value, from which the whole note
 * and, for MIDI and named pitches, the frequency are derived. Input that gives no valid result
 * comes back as an empty optional instead of stopping the program.
 */
#include "BrellinSynth/Score/Values/Pitch.h"

#include <cmath>

namespace brellin {

namespace {

// NaN fails both comparisons, so it comes out absent too.
std::optional<double> inMIDIRange(double value) noexcept {
    if (value >= 0.0 && value <= Pitch::highestMIDINote) return value;
    return std::nullopt;
}

}  // namespace

std::optional<double> Pitch::midiValue() const noexcept {
    if (const Midi* midi = as<Midi>()) {
        if (midi->note < 0 || midi->note > highestMIDINote) return std::nullopt;
        return static_cast<double>(midi->note);
    }
    if (const Freq* freq = as<Freq>()) {
        // Written as a negated test so that NaN is refused along with zero and negatives.
        if (!(freq->hertz > 0.0)) return std::nullopt;
        // Dividing by ln 2 turns the natural log into octaves: 880 Hz gives 1 octave, so 1 × 12 +
        // 69 = 81.
        return inMIDIRange(std::log(freq->hertz / referenceFrequency) / 0.6931471805599453 * semitonesPerOctave +
                           referenceMIDINote);
    }
    // An octave from outside data can be anything: one whose (octave + 1) × 12
    // does not fit 64 bits names no MIDI note, like any other out-of-range one.
    const Named& named = std::get<Named>(_value);
    std::int64_t octaves = 0, semitones = 0;
    if (__builtin_add_overflow(named.octave, std::int64_t{midiOctaveOffset}, &octaves) ||
        __builtin_mul_overflow(octaves, std::int64_t{semitonesPerOctave}, &semitones))
        return std::nullopt;
    // Octave 4 gives (4 + 1) × 12 = 60 before letter and accidental. The range test comes last
    // because those two can move the sum across either limit.
    return inMIDIRange(static_cast<double>(semitones) + named.name.accidental.semitones() + named.name.letter.semitones());
}

std::optional<int> Pitch::midiNote() const noexcept {
    const std::optional<double> value = midiValue();
    if (!value) return std::nullopt;
    const double rounded = roundHalfAwayFromZero(*value);
    if (rounded < 0.0 || rounded > highestMIDINote) return std::nullopt;
    return static_cast<int>(rounded);
}

std::optional<double> Pitch::frequency() const noexcept {
    // Skips midiValue, so 20000 Hz, which lies above note 127, still keeps its frequency.
    if (const Freq* freq = as<Freq>()) {
        if (!(freq->hertz > 0.0)) return std::nullopt;
        return freq->hertz;
    }
    const std::optional<double> value = midiValue();
    if (!value) return std::nullopt;
    return referenceFrequency * std::exp2((*value - referenceMIDINote) / semitonesPerOctave);
}

std::size_t Pitch::hashValue() const noexcept {
    ValueHasher hasher;
    hasher.add(_value.index());
    if (const Midi* midi = as<Midi>()) return hasher.add(midi->note).value();
    if (const Freq* freq = as<Freq>()) return hasher.add(freq->hertz).value();
    const Named& named = std::get<Named>(_value);
    return hasher.add(static_cast<int>(named.name.letter.value()))
        .add(static_cast<int>(named.name.accidental.value()))
        .add(named.octave)
        .value();
}

}  // namespace brellin
