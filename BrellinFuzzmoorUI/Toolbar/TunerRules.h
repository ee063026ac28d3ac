#pragma once
// The tuner's rules, apart from any widget: which polls make a reading, the
// note and cents of a frequency, the colour band of a deviation, and where
// the meter's needle stands.
#include <optional>
#include <string>

namespace fuzzmoor::ui {

/// A note the tuner heard: its name with the octave ("A4", "C♯3") and how far
/// the pitch lies from it, from -50 up to (not including) +50 cents.
struct TunerPitchReading {
    std::string noteName;
    double cents = 0.0;

    friend bool operator==(const TunerPitchReading&, const TunerPitchReading&) = default;
};

inline constexpr double tunerConfidenceNeeded = 0.8;

/// The reading a poll makes: a confidence of at least 0.8 and a frequency
/// above 0 Hz, both finite; nothing otherwise (an endless frequency has no
/// note).
std::optional<TunerPitchReading> tunerReading(std::optional<double> confidence, std::optional<double> frequency);

/// The reading of a finite frequency above 0 Hz: the nearest equal-tempered
/// note (A4 = 440 Hz), halfway rounding up, and the deviation in cents.
TunerPitchReading readingOfFrequency(double hertz);

enum class TunerBand { inTune, close, off };

/// In tune up to 5 cents either way, close up to 15, off beyond (and for a
/// value that is not a number).
TunerBand tunerBand(double cents);

/// The needle's centre on a meter `width` wide: -50 cents or less at the
/// left edge, 0 in the middle, +50 or more at the right edge.
double centsNeedleX(double cents, double width);

}  // namespace fuzzmoor::ui
