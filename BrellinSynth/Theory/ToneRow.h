#pragma once
// Twelve-tone rows: a collection of exactly twelve named pitches of twelve
// pitch classes, its prime, retrograde, inversion and retrograde-inversion
// forms, their transpositions and its matrix. Results are spelled as the row
// spelled each class, in octave 4, without a reference scale. Every
// operation first checks the row and throws its ToneRowError.
#include "BrellinSynth/Score/Values/NoteName.h"
#include "BrellinSynth/Theory/PitchCollection.h"
#include "BrellinSynth/Theory/ToneRowError.h"

#include <array>
#include <cstdint>
#include <optional>

namespace brellin {

struct ToneRowClasses {
    /// The row's pitch classes, 0...11, in row order.
    std::array<int, 12> classes;
    /// Each class's note name as the row spells it (a later pitch of a class
    /// replaces an earlier one's entry).
    std::array<std::optional<NoteName>, 12> spelling;
};

/// Throws notTwelveToneRow (not 12 pitches, or fewer than 12 classes) or
/// nonNamedPitch.
ToneRowClasses toneRowPitchClasses(const PitchCollection& row);
bool isTwelveToneRow(const PitchCollection& row);

PitchCollection toneRowPrime(const PitchCollection& row);
PitchCollection toneRowRetrograde(const PitchCollection& row);
/// 2 × p0 − p(i): the first class stays and every interval is mirrored.
PitchCollection toneRowInversion(const PitchCollection& row);
PitchCollection toneRowRetrogradeInversion(const PitchCollection& row);
/// Any signed number of semitones.
PitchCollection toneRowTransposed(const PitchCollection& row, std::int64_t by);
PitchCollection toneRowInversionTransposed(const PitchCollection& row, std::int64_t by);
/// Row r is the prime transposed to start on the inversion's r-th class: row
/// 0 is the prime and column 0, read down, the inversion.
std::array<std::array<NoteName, 12>, 12> toneRowMatrix(const PitchCollection& row);

}  // namespace brellin
