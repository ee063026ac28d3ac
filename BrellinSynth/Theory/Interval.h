#pragma once
// Spelled intervals: a diatonic number (1 unison, 2 second ... 8 octave and
// compound numbers beyond) with a quality; their sizes in semitones, the
// simple interval between two note names, and note names and pitches moved by
// an interval with the letters stepping as the number says (F down an
// augmented fourth is C flat, not B). Failures throw IntervalError.
#include "BrellinSynth/Score/Values/NoteName.h"
#include "BrellinSynth/Score/Values/Pitch.h"
#include "BrellinSynth/Score/Values/ValueSupport.h"
#include "BrellinSynth/Theory/IntervalError.h"
#include "BrellinSynth/Theory/IntervalQuality.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace brellin {

enum class IntervalDirection : std::uint8_t { up, down };

/// up, then down.
constexpr std::array<IntervalDirection, 2> allIntervalDirections() noexcept {
    return {IntervalDirection::up, IntervalDirection::down};
}
/// +1 up, -1 down.
constexpr int sign(IntervalDirection direction) noexcept { return direction == IntervalDirection::up ? 1 : -1; }
constexpr bool isUp(IntervalDirection direction) noexcept { return direction == IntervalDirection::up; }

class Interval {
public:
    /// Throws IntervalError, checking in this order: a number below 1, a
    /// diminished or augmented count below 1, perfect on a major-class number,
    /// major or minor on a perfect-class number.
    Interval(std::int64_t number, IntervalQuality quality);

    static const Interval perfectUnison, augmentedUnison, minorSecond, majorSecond, augmentedSecond, minorThird,
        majorThird, perfectFourth, augmentedFourth, diminishedFifth, perfectFifth, augmentedFifth, minorSixth,
        majorSixth, augmentedSixth, diminishedSeventh, minorSeventh, majorSeventh, perfectOctave;

    /// Unison, fourth and fifth and their compounds take perfect; the others
    /// major and minor. The number must be at least 1.
    static constexpr bool isPerfectClass(std::int64_t number) noexcept {
        const std::int64_t c = (number - 1) % 7;
        return c == 0 || c == 3 || c == 4;
    }
    /// The perfect or major size of a number: 0 2 4 5 7 9 11 per octave of steps.
    static std::int64_t naturalSemitones(std::int64_t number);

    constexpr std::int64_t number() const noexcept { return _number; }
    constexpr IntervalQuality quality() const noexcept { return _quality; }
    /// The letter steps spanned: number - 1.
    constexpr std::int64_t diatonicSteps() const noexcept { return _number - 1; }
    std::int64_t naturalSemitones() const { return naturalSemitones(_number); }
    std::int64_t semitones() const;

    friend constexpr bool operator==(const Interval&, const Interval&) noexcept = default;
    std::size_t hashValue() const noexcept { return ValueHasher().add(_number).add(_quality.hashValue()).value(); }

private:
    struct Unchecked {};
    constexpr Interval(Unchecked, std::int64_t number, IntervalQuality quality) noexcept
        : _number(number), _quality(quality) {}

    std::int64_t _number;
    IntervalQuality _quality;
};

inline constexpr Interval Interval::perfectUnison{Unchecked{}, 1, IntervalQuality::perfect};
inline constexpr Interval Interval::augmentedUnison{Unchecked{}, 1, IntervalQuality::augmented(1)};
inline constexpr Interval Interval::minorSecond{Unchecked{}, 2, IntervalQuality::minor};
inline constexpr Interval Interval::majorSecond{Unchecked{}, 2, IntervalQuality::major};
inline constexpr Interval Interval::augmentedSecond{Unchecked{}, 2, IntervalQuality::augmented(1)};
inline constexpr Interval Interval::minorThird{Unchecked{}, 3, IntervalQuality::minor};
inline constexpr Interval Interval::majorThird{Unchecked{}, 3, IntervalQuality::major};
inline constexpr Interval Interval::perfectFourth{Unchecked{}, 4, IntervalQuality::perfect};
inline constexpr Interval Interval::augmentedFourth{Unchecked{}, 4, IntervalQuality::augmented(1)};
inline constexpr Interval Interval::diminishedFifth{Unchecked{}, 5, IntervalQuality::diminished(1)};
inline constexpr Interval Interval::perfectFifth{Unchecked{}, 5, IntervalQuality::perfect};
inline constexpr Interval Interval::augmentedFifth{Unchecked{}, 5, IntervalQuality::augmented(1)};
inline constexpr Interval Interval::minorSixth{Unchecked{}, 6, IntervalQuality::minor};
inline constexpr Interval Interval::majorSixth{Unchecked{}, 6, IntervalQuality::major};
inline constexpr Interval Interval::augmentedSixth{Unchecked{}, 6, IntervalQuality::augmented(1)};
inline constexpr Interval Interval::diminishedSeventh{Unchecked{}, 7, IntervalQuality::diminished(1)};
inline constexpr Interval Interval::minorSeventh{Unchecked{}, 7, IntervalQuality::minor};
inline constexpr Interval Interval::majorSeventh{Unchecked{}, 7, IntervalQuality::major};
inline constexpr Interval Interval::perfectOctave{Unchecked{}, 8, IntervalQuality::perfect};

/// The simple interval (unison to seventh) from `from` up to `to`, by pitch
/// class; quarter tones throw quarterToneUnsupported.
Interval simpleInterval(NoteName from, NoteName to);

/// The note name an interval away: letters step by the number, then the
/// accidental makes up the size (unrepresentableSpelling with the value
/// needed when no double accidental will do; quarterToneUnsupported).
NoteName transposed(NoteName name, Interval interval, IntervalDirection direction);

/// A pitch an interval away: a MIDI note by its semitones (noPitch stays), a
/// frequency by 2^(semitones / 12), a named pitch spelled as its name moves,
/// in the octave that makes it sound exactly that many semitones away.
Pitch transposed(Pitch pitch, Interval interval, IntervalDirection direction);

/// The pitch moved by whole octaves into low...high (by MIDI value); unchanged
/// when any of the three has no MIDI value, the range is empty, no octave of
/// it fits, or it already lies inside.
Pitch foldedIntoRange(Pitch pitch, Pitch low, Pitch high);

}  // namespace brellin

BRELLIN_VALUE_HASH(brellin::Interval);
