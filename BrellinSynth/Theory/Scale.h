#pragma once
// A scale: a tonic and its spelled degrees upward within one octave, made
// from intervals above the tonic (eighteen presets), from note names or from
// pitches. Degrees are addressed by any signed index, wrapping into the
// octaves above and below; a degree that wraps past B into C belongs to the
// next octave.
#include "BrellinSynth/Score/Values/NoteName.h"
#include "BrellinSynth/Score/Values/Pitch.h"
#include "BrellinSynth/Score/Values/ValueSupport.h"
#include "BrellinSynth/Theory/Interval.h"
#include "BrellinSynth/Theory/ScaleError.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace brellin {

/// Where a note name sits in a scale: a degree and the semitones added to it.
struct ScaleDegree {
    std::int64_t index;
    std::int64_t alteration;

    friend constexpr bool operator==(const ScaleDegree&, const ScaleDegree&) noexcept = default;
    std::size_t hashValue() const noexcept { return ValueHasher().add(index).add(alteration).value(); }
};

/// The preset scales, in table order.
enum class ScalePreset : std::uint8_t {
    major, ionian, dorian, phrygian, lydian, mixolydian, aeolian, locrian, harmonicMinor, melodicMinor, wholeTone,
    chromatic, halfWholeDiminished, wholeHalfDiminished, augmented, majorPentatonic, minorPentatonic, blues,
};

class Scale {
public:
    /// Each degree the tonic moved up by its interval, in order; throws
    /// ScaleError (no intervals) or the first transposition's IntervalError.
    static Scale fromIntervals(NoteName tonic, std::span<const Interval> intervals);
    /// Throws ScaleError: no degrees, or a first degree other than the tonic.
    static Scale fromDegrees(NoteName tonic, std::vector<NoteName> degrees);
    /// The pitches' names, octaves dropped, checked as fromDegrees; a pitch
    /// that is not named throws nonNamedPitch.
    static Scale fromPitches(NoteName tonic, const std::vector<Pitch>& pitches);

    /// All eighteen, in table order.
    static constexpr std::array<ScalePreset, 18> allPresets() noexcept;
    /// The preset's intervals above the tonic (constant data).
    static std::span<const Interval> presetIntervals(ScalePreset preset) noexcept;
    /// "major", "harmonicMinor", ...
    static std::string_view presetName(ScalePreset preset) noexcept;
    /// fromIntervals of the preset's intervals.
    static Scale preset(ScalePreset preset, NoteName tonic) { return fromIntervals(tonic, presetIntervals(preset)); }

    static Scale major(NoteName tonic) { return preset(ScalePreset::major, tonic); }
    static Scale ionian(NoteName tonic) { return preset(ScalePreset::ionian, tonic); }
    static Scale dorian(NoteName tonic) { return preset(ScalePreset::dorian, tonic); }
    static Scale phrygian(NoteName tonic) { return preset(ScalePreset::phrygian, tonic); }
    static Scale lydian(NoteName tonic) { return preset(ScalePreset::lydian, tonic); }
    static Scale mixolydian(NoteName tonic) { return preset(ScalePreset::mixolydian, tonic); }
    static Scale aeolian(NoteName tonic) { return preset(ScalePreset::aeolian, tonic); }
    static Scale locrian(NoteName tonic) { return preset(ScalePreset::locrian, tonic); }
    static Scale harmonicMinor(NoteName tonic) { return preset(ScalePreset::harmonicMinor, tonic); }
    static Scale melodicMinor(NoteName tonic) { return preset(ScalePreset::melodicMinor, tonic); }
    static Scale wholeTone(NoteName tonic) { return preset(ScalePreset::wholeTone, tonic); }
    static Scale chromatic(NoteName tonic) { return preset(ScalePreset::chromatic, tonic); }
    static Scale halfWholeDiminished(NoteName tonic) { return preset(ScalePreset::halfWholeDiminished, tonic); }
    static Scale wholeHalfDiminished(NoteName tonic) { return preset(ScalePreset::wholeHalfDiminished, tonic); }
    static Scale augmented(NoteName tonic) { return preset(ScalePreset::augmented, tonic); }
    static Scale majorPentatonic(NoteName tonic) { return preset(ScalePreset::majorPentatonic, tonic); }
    static Scale minorPentatonic(NoteName tonic) { return preset(ScalePreset::minorPentatonic, tonic); }
    static Scale blues(NoteName tonic) { return preset(ScalePreset::blues, tonic); }

    NoteName tonic() const noexcept { return _tonic; }
    const std::vector<NoteName>& degrees() const noexcept { return _degrees; }
    std::int64_t degreeCount() const noexcept { return static_cast<std::int64_t>(_degrees.size()); }

    /// The degree at any signed index: -1 is the last, degreeCount the first.
    NoteName noteName(std::int64_t at) const;
    /// The named pitch of a degree index in a scale octave: the octave moves
    /// with each wrap of the index, and a degree lettered below the tonic lies
    /// in the next octave (in A minor, degree 2 in octave 4 is C5).
    Pitch pitch(std::int64_t degree, std::int64_t octave) const;
    /// The first rule that applies: an equal degree; a degree of the same
    /// pitch class; a degree of the same letter, altered; the degree nearest
    /// in pitch class (the earlier on a tie), altered by the offset. Absent
    /// only without degrees.
    std::optional<ScaleDegree> degree(NoteName of) const;
    bool containsPitchClass(NoteName of) const;

    friend bool operator==(const Scale&, const Scale&) = default;
    std::size_t hashValue() const noexcept;

private:
    Scale(NoteName tonic, std::vector<NoteName> degrees) : _tonic(tonic), _degrees(std::move(degrees)) {}

    NoteName _tonic;
    std::vector<NoteName> _degrees;
};

constexpr std::array<ScalePreset, 18> Scale::allPresets() noexcept {
    using P = ScalePreset;
    return {P::major, P::ionian, P::dorian, P::phrygian, P::lydian, P::mixolydian, P::aeolian, P::locrian,
            P::harmonicMinor, P::melodicMinor, P::wholeTone, P::chromatic, P::halfWholeDiminished,
            P::wholeHalfDiminished, P::augmented, P::majorPentatonic, P::minorPentatonic, P::blues};
}

/// The interval from pitch a to pitch b and its direction (down when b is
/// lower, or at the same pitch with a lower letter). Throws
/// ScaleError::nonNamedPitch (a first, then b) or quarterToneUnsupported.
std::pair<Interval, IntervalDirection> intervalBetween(Pitch a, Pitch b);

}  // namespace brellin

BRELLIN_VALUE_HASH(brellin::ScaleDegree);
BRELLIN_VALUE_HASH(brellin::Scale);
