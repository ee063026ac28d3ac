#include "BrellinFuzzmoorUI/Toolbar/TunerRules.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace fuzzmoor::ui {

namespace {

const char* const noteNames[12] = {"C",           "C\u266F", "D",           "D\u266F", "E",           "F",
                                   "F\u266F",     "G",       "G\u266F",     "A",       "A\u266F",     "B"};

/// Floor division, so that notes below C-1 still name an octave below it.
std::int64_t floorDivide(std::int64_t value, std::int64_t by) {
    const std::int64_t quotient = value / by;
    return (value % by != 0 && (value < 0) != (by < 0)) ? quotient - 1 : quotient;
}

}  // namespace

std::optional<TunerPitchReading> tunerReading(std::optional<double> confidence, std::optional<double> frequency) {
    if (!confidence || !std::isfinite(*confidence) || *confidence < tunerConfidenceNeeded) return std::nullopt;
    const double hertz = frequency.value_or(0.0);
    if (!std::isfinite(hertz) || !(hertz > 0.0)) return std::nullopt;
    return readingOfFrequency(hertz);
}

TunerPitchReading readingOfFrequency(double hertz) {
    const double m = 12.0 * std::log2(hertz / 440.0) + 69.0;
    // A finite frequency above 0 gives a note number of a few thousand at
    // most; held all the same before it becomes an integer.
    const double n = std::round(std::clamp(m, -1.0e6, 1.0e6));
    const auto note = static_cast<std::int64_t>(n);
    const std::int64_t index = ((note % 12) + 12) % 12;
    const std::int64_t octave = floorDivide(note, 12) - 1;
    return {std::string(noteNames[index]) + std::to_string(octave), (m - n) * 100.0};
}

TunerBand tunerBand(double cents) {
    const double a = std::fabs(cents);
    if (a <= 5.0) return TunerBand::inTune;
    if (a <= 15.0) return TunerBand::close;
    return TunerBand::off;
}

double centsNeedleX(double cents, double width) {
    const double c = std::isnan(cents) ? 0.0 : std::clamp(cents, -50.0, 50.0);
    return (c + 50.0) / 100.0 * width;
}

}  // namespace fuzzmoor::ui
