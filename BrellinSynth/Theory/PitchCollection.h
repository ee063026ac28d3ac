#pragma once
// A list of pitches, optionally tied to a reference scale: moved chromatically
// by an interval or along a scale by steps, carried from one scale onto
// another, mirrored around an axis, folded into one octave and reversed.
// Every operation returns a new collection or throws.
#include "BrellinSynth/Score/Values/Pitch.h"
#include "BrellinSynth/Theory/Interval.h"
#include "BrellinSynth/Theory/Scale.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace brellin {

struct PitchCollection {
    /// The octave tone-row results and folded pitches are placed in.
    static constexpr std::int64_t toneRowOctave = 4;

    std::vector<Pitch> pitches;
    std::optional<Scale> referenceScale = std::nullopt;

    /// Every pitch moved by the interval (the first failure throws).
    PitchCollection transposed(Interval by, IntervalDirection direction) const;
    /// Every pitch mirrored around the axis: spelled when both are named
    /// without quarter tones, else by MIDI value (a frequency stays one; a
    /// pitch or axis without a MIDI value leaves the pitch as it is).
    PitchCollection inverted(Pitch around) const;
    /// Every pitch moved `steps` degrees in `in` (noPitch stays; another pitch
    /// that is not named throws ScaleError::nonNamedPitch).
    PitchCollection transposed(std::int64_t steps, const Scale& in) const;
    /// Every pitch carried degree by degree from one scale onto the other,
    /// whose scale it then refers to.
    PitchCollection mapped(const Scale& from, const Scale& to) const;
    /// Named pitches into octave 4, MIDI notes and frequencies into 60...71
    /// (noPitch and frequencies without a MIDI value stay).
    PitchCollection collapsedToOneOctave() const;
    PitchCollection reversed() const;
    /// The pitch classes among the named pitches.
    std::int64_t distinctPitchClassCount() const;

    friend bool operator==(const PitchCollection&, const PitchCollection&) = default;
    std::size_t hashValue() const noexcept;
};

}  // namespace brellin

BRELLIN_VALUE_HASH(brellin::PitchCollection);
