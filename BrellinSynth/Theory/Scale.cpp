/*
 * Holds the interval tables of the preset scales and builds scales from intervals, names or
 * pitches. noteName and pitch go from an index to a name, wrapping it in both directions so that
 * any integer is accepted. degree goes the other way, from a name to an index and an alteration.
 * intervalBetween measures two named pitches with their octaves, giving the interval and direction
 * that transposed takes.
 */
#include "BrellinSynth/Theory/Scale.h"

#include "BrellinSynth/Theory/TheoryArithmetic.h"

#include <cstdlib>

namespace brellin {

using theory::add;
using theory::letterIndex;
using theory::multiply;
using theory::pitchClass;
using theory::subtract;

namespace {

using I = Interval;

// Each table lists its degrees upward from the tonic as spelled intervals, not semitone counts, so
// the letters come out right: the major third above D is F sharp, not G flat. The tables can be
// constexpr because the named intervals are compile-time constants.
constexpr Interval majorIntervals[] = {I::perfectUnison, I::majorSecond, I::majorThird, I::perfectFourth,
                                       I::perfectFifth, I::majorSixth, I::majorSeventh};
constexpr Interval dorianIntervals[] = {I::perfectUnison, I::majorSecond, I::minorThird, I::perfectFourth,
                                        I::perfectFifth, I::majorSixth, I::minorSeventh};
constexpr Interval phrygianIntervals[] = {I::perfectUnison, I::minorSecond, I::minorThird, I::perfectFourth,
                                          I::perfectFifth, I::minorSixth, I::minorSeventh};
// Differs from the major table only in its fourth, 6 semitones instead of 5.
constexpr Interval lydianIntervals[] = {I::perfectUnison, I::majorSecond, I::majorThird, I::augmentedFourth,
                                        I::perfectFifth, I::majorSixth, I::majorSeventh};
constexpr Interval mixolydianIntervals[] = {I::perfectUnison, I::majorSecond, I::majorThird, I::perfectFourth,
                                            I::perfectFifth, I::majorSixth, I::minorSeventh};
constexpr Interval aeolianIntervals[] = {I::perfectUnison, I::majorSecond, I::minorThird, I::perfectFourth,
                                         I::perfectFifth, I::minorSixth, I::minorSeventh};
// The only seven-degree table without a perfect fifth; its fifth spans 6 semitones.
constexpr Interval locrianIntervals[] = {I::perfectUnison, I::minorSecond, I::minorThird, I::perfectFourth,
                                         I::diminishedFifth, I::minorSixth, I::minorSeventh};
// The major seventh above a minor sixth leaves a gap of 3 semitones, 8 to 11.
constexpr Interval harmonicMinorIntervals[] = {I::perfectUnison, I::majorSecond, I::minorThird, I::perfectFourth,
                                               I::perfectFifth, I::minorSixth, I::majorSeventh};
constexpr Interval melodicMinorIntervals[] = {I::perfectUnison, I::majorSecond, I::minorThird, I::perfectFourth,
                                              I::perfectFifth, I::majorSixth, I::majorSeventh};
// Steps of 2 semitones, 0 to 10. The upper degrees are augmented so that six successive letters
// are used: C D E F sharp G sharp A sharp.
constexpr Interval wholeToneIntervals[] = {I::perfectUnison, I::majorSecond, I::majorThird, I::augmentedFourth,
                                           I::augmentedFifth, I::augmentedSixth};
// The notes between are spelled as raised degrees, so letters repeat: C, C sharp, D, D sharp.
constexpr Interval chromaticIntervals[] = {I::perfectUnison, I::augmentedUnison, I::majorSecond, I::augmentedSecond,
                                           I::majorThird, I::perfectFourth, I::augmentedFourth, I::perfectFifth,
                                           I::augmentedFifth, I::majorSixth, I::augmentedSixth, I::majorSeventh};
// Steps alternate 1 and 2 semitones: 0 1 3 4 6 7 9 10. Eight degrees on seven letters means one
// letter comes twice, here the third.
constexpr Interval halfWholeIntervals[] = {I::perfectUnison, I::minorSecond, I::minorThird, I::majorThird,
                                           I::augmentedFourth, I::perfectFifth, I::majorSixth, I::minorSeventh};
// The same alternation starting with 2: 0 2 3 5 6 8 9 11, with the sixth coming twice.
constexpr Interval wholeHalfIntervals[] = {I::perfectUnison, I::majorSecond, I::minorThird, I::perfectFourth,
                                           I::diminishedFifth, I::minorSixth, I::majorSixth, I::majorSeventh};
// Steps alternate 3 and 1 semitones: 0 3 4 7 8 11.
constexpr Interval augmentedIntervals[] = {I::perfectUnison, I::minorThird, I::majorThird,
                                           I::perfectFifth, I::minorSixth, I::majorSeventh};
constexpr Interval majorPentatonicIntervals[] = {I::perfectUnison, I::majorSecond, I::majorThird, I::perfectFifth,
                                                 I::majorSixth};
constexpr Interval minorPentatonicIntervals[] = {I::perfectUnison, I::minorThird, I::perfectFourth, I::perfectFifth,
                                                 I::minorSeventh};
// The minor pentatonic table with a diminished fifth added.
constexpr Interval bluesIntervals[] = {I::perfectUnison, I::minorThird, I::perfectFourth, I::diminishedFifth,
                                       I::perfectFifth, I::minorSeventh};

// Both members are views of static data, so what the lookups return stays valid for the whole run.
struct PresetRow {
    std::string_view name;
    std::span<const Interval> intervals;
};

// The lookups use the preset's numeric value as the row index, so rows must stay in the order of
// ScalePreset, and a new preset needs its row at the matching place.
constexpr PresetRow presetRows[] = {
    {"major", majorIntervals},
    {"ionian", majorIntervals},
    {"dorian", dorianIntervals},
    {"phrygian", phrygianIntervals},
    {"lydian", lydianIntervals},
    {"mixolydian", mixolydianIntervals},
    {"aeolian", aeolianIntervals},
    {"locrian", locrianIntervals},
    {"harmonicMinor", harmonicMinorIntervals},
    {"melodicMinor", melodicMinorIntervals},
    {"wholeTone", wholeToneIntervals},
    {"chromatic", chromaticIntervals},
    {"halfWholeDiminished", halfWholeIntervals},
    {"wholeHalfDiminished", wholeHalfIntervals},
    {"augmented", augmentedIntervals},
    {"majorPentatonic", majorPentatonicIntervals},
    {"minorPentatonic", minorPentatonicIntervals},
    {"blues", bluesIntervals},
};

std::size_t wrapped(std::int64_t index, std::size_t count) {
    // Floor modulo keeps negative indexes in range: -1 among 7 degrees is 6. The count must not be
    // zero.
    return static_cast<std::size_t>(floorModulo(index, static_cast<std::int64_t>(count)));
}

}  // namespace

std::span<const Interval> Scale::presetIntervals(ScalePreset preset) noexcept {
    return presetRows[static_cast<std::size_t>(preset)].intervals;
}

std::string_view Scale::presetName(ScalePreset preset) noexcept {
    return presetRows[static_cast<std::size_t>(preset)].name;
}

Scale Scale::fromIntervals(NoteName tonic, std::span<const Interval> intervals) {
    if (intervals.empty()) throw ScaleError::emptyDegrees();
    std::vector<NoteName> degrees;
    degrees.reserve(intervals.size());
    // A degree that cannot be spelled throws from transposed, so no partial scale is returned.
    for (const Interval& interval : intervals) degrees.push_back(transposed(tonic, interval, IntervalDirection::up));
    return Scale(tonic, std::move(degrees));
}

Scale Scale::fromDegrees(NoteName tonic, std::vector<NoteName> degrees) {
    // Must precede front(), which is undefined on an empty vector.
    if (degrees.empty()) throw ScaleError::emptyDegrees();
    if (degrees.front() != tonic) throw ScaleError::tonicMismatch(tonic, degrees.front());
    return Scale(tonic, std::move(degrees));
}

// Octaves are dropped, while order and repeated names are kept. The tonic check is left to
// fromDegrees.
Scale Scale::fromPitches(NoteName tonic, const std::vector<Pitch>& pitches) {
    if (pitches.empty()) throw ScaleError::emptyDegrees();
    std::vector<NoteName> degrees;
    degrees.reserve(pitches.size());
    for (const Pitch& pitch : pitches) {
        const Pitch::Named* named = pitch.as<Pitch::Named>();
        if (named == nullptr) throw ScaleError::nonNamedPitch(pitch);
        degrees.push_back(named->name);
    }
    return fromDegrees(tonic, std::move(degrees));
}

NoteName Scale::noteName(std::int64_t at) const {
    platform::precondition(!_degrees.empty(), "Scale: a scale without degrees has no note names");
    return _degrees[wrapped(at, _degrees.size())];
}

Pitch Scale::pitch(std::int64_t degree, std::int64_t octave) const {
    platform::precondition(!_degrees.empty(), "Scale: a scale without degrees has no pitches");
    const auto count = static_cast<std::int64_t>(_degrees.size());
    const NoteName name = _degrees[wrapped(degree, _degrees.size())];
    // A scale octave starts at the tonic but named octaves change at C, so letters below the
    // tonic's belong to the next named octave. In A aeolian, pitch(2, 3) is C4. pitch(-1, 4) is
    // G4: the floor division takes one octave off and this puts it back.
    const std::int64_t wrapsPastC = letterIndex(name.letter) < letterIndex(_tonic.letter) ? 1 : 0;
    return Pitch::named(name, add(add(octave, floorDivide(degree, count)), wrapsPastC));
}

// Tries ever looser matches: exact spelling, same pitch class, same letter, then the nearest
// degree. The order matters, because a later pass could pick another degree for a name that an
// earlier one matches. Within a pass the first match wins.
std::optional<ScaleDegree> Scale::degree(NoteName of) const {
    if (_degrees.empty()) return std::nullopt;
    const auto index = [&](std::size_t k) { return static_cast<std::int64_t>(k); };
    for (std::size_t k = 0; k < _degrees.size(); ++k)
        if (_degrees[k] == of) return ScaleDegree{index(k), 0};
    const int ofClass = pitchClass(of);
    // G flat in G major is found here as F sharp, degree 6, unaltered.
    for (std::size_t k = 0; k < _degrees.size(); ++k)
        if (pitchClass(_degrees[k]) == ofClass) return ScaleDegree{index(k), 0};
    // F natural in G major matches the letter of F sharp, so the alteration is 0 - 1 = -1.
    for (std::size_t k = 0; k < _degrees.size(); ++k)
        if (_degrees[k].letter == of.letter)
            return ScaleDegree{index(k), static_cast<std::int64_t>(roundHalfAwayFromZero(
                                             of.accidental.semitones() - _degrees[k].accidental.semitones()))};
    // Reached only when neither the pitch class nor the letter is in the scale, as with B flat in
    // C major pentatonic.
    std::size_t best = 0;
    int bestOffset = 0;
    for (std::size_t k = 0; k < _degrees.size(); ++k) {
        // Gives the signed shortest distance, within -6...5. For B flat (10) against A (9), 1 + 18
        // = 19, modulo 12 is 7, less 6 is 1; B flat thus becomes degree 4 raised by 1.
        const int offset = static_cast<int>(floorModulo(ofClass - pitchClass(_degrees[k]) + 18, 12)) - 6;
        // The strict comparison keeps the lower index when two degrees are equally near.
        if (k == 0 || std::abs(offset) < std::abs(bestOffset)) {
            best = k;
            bestOffset = offset;
        }
    }
    return ScaleDegree{index(best), bestOffset};
}

// Spelling does not matter here, and a scale without degrees contains nothing. Use this to test
// membership, since degree() also answers for notes outside the scale.
bool Scale::containsPitchClass(NoteName of) const {
    const int ofClass = pitchClass(of);
    for (const NoteName& degree : _degrees)
        if (pitchClass(degree) == ofClass) return true;
    return false;
}

// Hashes letters and accidentals rather than pitch classes, so enharmonic scales feed in different
// values.
std::size_t Scale::hashValue() const noexcept {
    ValueHasher hasher;
    hasher.add(static_cast<int>(_tonic.letter.value())).add(static_cast<int>(_tonic.accidental.value()));
    hasher.add(_degrees.size());
    for (const NoteName& degree : _degrees)
        hasher.add(static_cast<int>(degree.letter.value())).add(static_cast<int>(degree.accidental.value()));
    return hasher.value();
}

std::pair<Interval, IntervalDirection> intervalBetween(Pitch a, Pitch b) {
    const Pitch::Named* from = a.as<Pitch::Named>();
    if (from == nullptr) throw ScaleError::nonNamedPitch(a);
    const Pitch::Named* to = b.as<Pitch::Named>();
    if (to == nullptr) throw ScaleError::nonNamedPitch(b);
    if (from->name.accidental.isQuarterTone() || to->name.accidental.isQuarterTone())
        throw IntervalError::quarterToneUnsupported();
    // Signed letter steps with 7 per octave: C4 to E5 is 7 + 2 = 9.
    const std::int64_t steps = add(multiply(subtract(to->octave, from->octave), 7),
                                   letterIndex(to->name.letter) - letterIndex(from->name.letter));
    const auto value = [](const Pitch::Named& p) {
        // Numbered so that C4 is 60. The cast loses nothing because quarter tones were refused
        // above.
        return add(static_cast<std::int64_t>(p.name.semitoneOffset()), multiply(12, add(p.octave, 1)));
    };
    const std::int64_t semitones = subtract(value(*to), value(*from));
    // Number and size are taken without sign, and the direction is returned apart. E4 to C4 has -2
    // steps and -4 semitones, giving number 3 and size 4, a major third down.
    const std::int64_t number = add(steps < 0 ? subtract(0, steps) : steps, 1);
    const std::int64_t size = semitones < 0 ? subtract(0, semitones) : semitones;
    const Interval interval(number, IntervalQuality::fromSemitones(number, size));
    // When both pitches sound the same, the letters decide: B4 to C flat 5 is a diminished second
    // up, and the reverse is one down.
    const bool down = semitones < 0 || (semitones == 0 && steps < 0);
    return {interval, down ? IntervalDirection::down : IntervalDirection::up};
}

}  // namespace brellin
