/*
 * Works out the semitone sizes of spelled intervals and moves names and pitches by them. A size is
 * the natural size of its number plus a deviation that the quality names: fromSemitones reads the
 * quality from a size, and semitones() goes back. simpleInterval measures between two names, while
 * the transposed functions apply an interval. The pitch form takes its spelling from the name form
 * and then works out the octave.
 */
#include "BrellinSynth/Theory/Interval.h"

#include "BrellinSynth/Theory/TheoryArithmetic.h"

#include <cmath>
#include <string>

namespace brellin {

using theory::add;
using theory::letterIndex;
using theory::multiply;
using theory::subtract;

namespace {

// Indexed by letter steps modulo 7, so entry 4 (a fifth) is 7 semitones.
constexpr std::int64_t naturalSteps[7] = {0, 2, 4, 5, 7, 9, 11};

void requireWholeTones(NoteName name) {
    if (name.accidental.isQuarterTone()) throw IntervalError::quarterToneUnsupported();
}

}  // namespace

std::string IntervalQuality::abbreviation() const {
    // A count below 2 still gives one letter, and a negative one never reaches the cast to an
    // unsigned size.
    const std::size_t count = _times < 2 ? 1 : static_cast<std::size_t>(_times);
    switch (_kind) {
        case Kind::diminished: return std::string(count, 'd');
        case Kind::minor: return "m";
        case Kind::perfect: return "P";
        case Kind::major: return "M";
        case Kind::augmented: return std::string(count, 'A');
    }
    return "P";
}

IntervalQuality IntervalQuality::fromSemitones(std::int64_t number, std::int64_t semitones) {
    const std::int64_t d = subtract(semitones, Interval::naturalSemitones(number));
    if (Interval::isPerfectClass(number)) {
        if (d == 0) return perfect;
        return d < 0 ? diminished(subtract(0, d)) : augmented(d);
    }
    if (d == 0) return major;
    if (d == -1) return minor;
    // Minor already takes the first semitone below major, so counting starts one lower: a third of
    // 2 semitones has d = -2 and is diminished once.
    return d < -1 ? diminished(subtract(-1, d)) : augmented(d);
}

Interval::Interval(std::int64_t number, IntervalQuality quality) : _number(number), _quality(quality) {
    using Kind = IntervalQuality::Kind;
    // Checked first because isPerfectClass takes a remainder that only fits its classes from 1
    // upward.
    if (number < 1) throw IntervalError::invalidNumber(number);
    const Kind kind = quality.kind();
    if ((kind == Kind::diminished || kind == Kind::augmented) && quality.times() < 1)
        throw IntervalError::invalidDegree(quality.times());
    const bool perfectClass = isPerfectClass(number);
    if (kind == Kind::perfect && !perfectClass) throw IntervalError::qualityNumberMismatch(number, quality);
    if ((kind == Kind::minor || kind == Kind::major) && perfectClass)
        throw IntervalError::qualityNumberMismatch(number, quality);
}

std::int64_t Interval::naturalSemitones(std::int64_t number) {
    platform::precondition(number >= 1, "Interval: a number is at least 1");
    // A tenth has 9 steps: 9 % 7 = 2 gives 4, 9 / 7 = 1 adds 12, in all 16.
    return add(naturalSteps[(number - 1) % 7], multiply(12, (number - 1) / 7));
}

std::int64_t Interval::semitones() const {
    using Kind = IntervalQuality::Kind;
    const std::int64_t natural = naturalSemitones();
    switch (_quality.kind()) {
        case Kind::perfect:
        case Kind::major: return natural;
        case Kind::minor: return natural - 1;
        case Kind::augmented: return add(natural, _quality.times());
        case Kind::diminished:
            // The reverse of fromSemitones: a diminished seventh is 11 - 1 - 1 = 9.
            return subtract(isPerfectClass(_number) ? natural : natural - 1, _quality.times());
    }
    return natural;
}

Interval simpleInterval(NoteName from, NoteName to) {
    requireWholeTones(from);
    requireWholeTones(to);
    const std::int64_t steps = floorModulo(letterIndex(to.letter) - letterIndex(from.letter), 7);
    // The accidentals are added after the modulo, so the size may fall below 0 or pass 11. C to C
    // flat gives -1, a diminished unison; wrapping it to 11 would make it a unison augmented
    // eleven times.
    const std::int64_t semitones = floorModulo(to.letter.semitones() - from.letter.semitones(), 12) +
                                   static_cast<std::int64_t>(to.accidental.semitones() - from.accidental.semitones());
    const std::int64_t number = steps + 1;
    return Interval(number, IntervalQuality::fromSemitones(number, semitones));
}

NoteName transposed(NoteName name, Interval interval, IntervalDirection direction) {
    requireWholeTones(name);
    const int g = sign(direction);
    const std::int64_t l = add(letterIndex(name.letter), multiply(interval.diatonicSteps(), g));
    const Letter letter = Letter::allCases()[static_cast<std::size_t>(floorModulo(l, 7))];
    // Octaves crossed by the letters are taken off the required size below, leaving only what the
    // accidental must supply. For F down an augmented fourth, l = 3 - 3 = 0 gives C, and -6 + 5 -
    // 0 = -1 gives the flat.
    const std::int64_t octaves = floorDivide(l, 7);
    // Whole numbers throughout: the input has no quarter tones.
    const std::int64_t required =
        subtract(add(multiply(interval.semitones(), g), static_cast<std::int64_t>(name.semitoneOffset())),
                 add(letter.semitones(), multiply(12, octaves)));
    const double value = static_cast<double>(required);
    const std::optional<Accidental> accidental = Accidental::fromSemitones(value);
    if (!accidental) throw IntervalError::unrepresentableSpelling(value);
    return {letter, *accidental};
}

Pitch transposed(Pitch pitch, Interval interval, IntervalDirection direction) {
    const std::int64_t s = multiply(interval.semitones(), sign(direction));
    if (const Pitch::Midi* midi = pitch.as<Pitch::Midi>()) {
        // noPitch is held as a MIDI pitch, so it must be caught before the addition.
        if (pitch.isNoPitch()) return pitch;
        return Pitch::midi(add(midi->note, s));
    }
    if (const Pitch::Freq* freq = pitch.as<Pitch::Freq>())
        return Pitch::freq(freq->hertz * std::exp2(static_cast<double>(s) / 12.0));
    const Pitch::Named& named = *pitch.as<Pitch::Named>();
    const NoteName name = transposed(named.name, interval, direction);
    // The spelling moved the letter by whole octaves of steps; what is left is
    // a whole number of octaves, exactly.
    const std::int64_t sounding =
        add(add(s, static_cast<std::int64_t>(named.name.semitoneOffset())), multiply(12, add(named.octave, 1)));
    // The division has no remainder, so negative values need no floor. F4 down an augmented fourth
    // sounds at -6 + 5 + 60 = 59; C flat has offset -1, and 60 / 12 - 1 gives octave 4.
    const std::int64_t octave = subtract(sounding, static_cast<std::int64_t>(name.semitoneOffset())) / 12 - 1;
    return Pitch::named(name, octave);
}

Pitch foldedIntoRange(Pitch pitch, Pitch low, Pitch high) {
    const std::optional<double> t = pitch.midiValue(), w = low.midiValue(), v = high.midiValue();
    if (!t || !w || !v || *v < *w) return pitch;
    double a = *t;
    // Moves by the fewest octaves that reach the nearer edge: 50 into 60...71 needs ceil(10 / 12)
    // = 1 and becomes 62.
    if (*t < *w)
        a = *t + 12.0 * std::ceil((*w - *t) / 12.0);
    else if (*t > *v)
        a = *t - 12.0 * std::ceil((*t - *v) / 12.0);
    // A range narrower than an octave can be jumped over: 50 into 60...61 lands on 62, so the
    // pitch stays at 50.
    if (a < *w || a > *v) return pitch;
    // The shift is turned back into a whole octave count so that each kind of pitch moves in its
    // own form and a named one keeps its spelling.
    const auto k = static_cast<std::int64_t>(roundHalfAwayFromZero((a - *t) / 12.0));
    if (k == 0) return pitch;
    if (const Pitch::Midi* midi = pitch.as<Pitch::Midi>()) return Pitch::midi(midi->note + 12 * k);
    if (const Pitch::Freq* freq = pitch.as<Pitch::Freq>()) return Pitch::freq(freq->hertz * std::exp2(static_cast<double>(k)));
    const Pitch::Named& named = *pitch.as<Pitch::Named>();
    return Pitch::named(named.name, named.octave + k);
}

}  // namespace brellin
