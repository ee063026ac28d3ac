/*
 * Converts between units of pitch, level, time and angle, and adds helpers for fades,
 * interpolation and range folding. Most conversions are a bare formula without a range check, so
 * the edges follow floating-point rules: an amplitude of 0 gives minus infinity dB, and 0 bpm
 * gives infinite seconds. The int overloads widen to double and call the double form. The array
 * forms at the end call the scalar function of the same name for each element, so a change to a
 * scalar formula reaches them as well.
 */
#include "BrellinSynth/Patterns/UnitConversions.h"

#include "Platform/FlushToZero.h"
#include "Platform/Precondition.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace brellin {

// Each formula keeps its written order of operations, so the results match
// hand-computed references to the last bit.

double midiToHz(double note) noexcept { return 440.0 * std::exp2((note - 69.0) / 12.0); }
double midiToHz(int note) noexcept { return midiToHz(static_cast<double>(note)); }
// The tuning is the frequency of note 69: note 57 at tuning 432 is an octave lower, 216.
double midiToHz(double note, double tuning) noexcept { return tuning * std::exp2((note - 69.0) / 12.0); }
double midiToHz(int note, double tuning) noexcept { return midiToHz(static_cast<double>(note), tuning); }
double hzToMidi(double hz) noexcept {
    // 880 Hz gives 12 * 1 + 69 = 81. Zero, negative and NaN input all fail the test and give minus
    // infinity, where the logarithm of a negative number would give NaN.
    return hz > 0.0 ? 12.0 * std::log2(hz / 440.0) + 69.0 : -std::numeric_limits<double>::infinity();
}
double ampToDb(double amplitude) noexcept { return 20.0 * std::log10(amplitude); }
double dbToAmp(double db) noexcept { return std::pow(10.0, db / 20.0); }
// The factor is 10 here and 20 for amplitudes because power goes with the square of amplitude: an
// amplitude of 10 and a power of 100 are both 20 dB.
double powToDb(double power) noexcept { return 10.0 * std::log10(power); }
double dbToPow(double db) noexcept { return std::pow(10.0, db / 10.0); }
double centsToRatio(double cents) noexcept { return std::exp2(cents / 1200.0); }
double ratioToCents(double ratio) noexcept { return 1200.0 * std::log2(ratio); }
double midiToRatio(double semitones) noexcept { return std::exp2(semitones / 12.0); }
double midiToRatio(int semitones) noexcept { return midiToRatio(static_cast<double>(semitones)); }
double ratioToMidi(double ratio) noexcept { return 12.0 * std::log2(ratio); }
double semitonesToRatio(double semitones) noexcept { return midiToRatio(semitones); }
double ratioToSemitones(double ratio) noexcept { return ratioToMidi(ratio); }
double bpmToSeconds(double bpm) noexcept { return 60.0 / bpm; }
double secondsToBpm(double seconds) noexcept { return 60.0 / seconds; }
double hzToPeriod(double hz) noexcept { return 1.0 / hz; }
double periodToHz(double seconds) noexcept { return 1.0 / seconds; }
double degreesToRadians(double degrees) noexcept { return (degrees * std::numbers::pi) / 180.0; }
double radiansToDegrees(double radians) noexcept { return (radians * 180.0) / std::numbers::pi; }

double linToExp(double position, double low, double high) {
    platform::precondition(low > 0.0, "linToExp: low must be above 0");
    // Equal steps of position multiply by equal ratios: halfway from 100 to 400 is 100 * 4^0.5 =
    // 200. The position is not clamped, so 1.5 goes on to 800.
    return low * std::pow(high / low, position);
}

std::pair<double, double> equalPowerFade(double position) noexcept {
    // A quarter turn over position 0 to 1 keeps the squares of the two gains adding up to 1; at
    // 0.5 both are about 0.707.
    const double angle = position * std::numbers::pi / 2.0;
    return {std::cos(angle), std::sin(angle)};
}

double catmullRomCubic(double y0, double y1, double y2, double y3, double t) noexcept {
    const double c3 = 3.0 * y1 - y0 - 3.0 * y2 + y3;
    const double c2 = 4.0 * y2 - 5.0 * y1 + 2.0 * y0 - y3;
    // The curve passes through the inner points: t = 0 gives y1 and t = 1 gives y2. The outer
    // points only set the slopes there, (y2 - y0) / 2 at y1.
    return 0.5 * (c2 * (t * t) + ((y2 - y0) * t + 2.0 * y1) + c3 * (t * t * t));
}

double denormalsToZero(double x) noexcept { return std::abs(x) < 1e-30 ? 0.0 : x; }

double mapIntoRange(double value, double low, double high, double modulo) noexcept {
    // The negated test also catches a NaN modulo, which returns the value unchanged.
    if (!(modulo > 0.0) || high < low) return value;
    double candidate = value;
    // Moves by the fewest whole moduli that reach the near bound: for 60 to 71 with modulo 12, 50
    // needs ceil(10 / 12) = 1 and becomes 62.
    if (value < low)
        candidate = value + std::ceil((low - value) / modulo) * modulo;
    else if (value > high)
        candidate = value - std::ceil((value - high) / modulo) * modulo;
    // A range narrower than the modulo may be jumped over: for 60 to 64, 58 would land on 70, so
    // 58 is returned as it was.
    return low <= candidate && candidate <= high ? candidate : value;
}

std::int64_t mapIntoRange(std::int64_t value, std::int64_t low, std::int64_t high, std::int64_t modulo) noexcept {
    if (modulo <= 0 || high < low) return value;
    std::int64_t candidate = value;
    // Adding modulo - 1 before the division rounds it up, as ceil does in the double form: 45 into
    // 60 to 71 by 12 takes (15 + 11) / 12 = 2 moves and becomes 69.
    if (value < low)
        candidate = value + (low - value + modulo - 1) / modulo * modulo;
    else if (value > high)
        candidate = value - (value - high + modulo - 1) / modulo * modulo;
    return low <= candidate && candidate <= high ? candidate : value;
}

void enableFlushToZero() noexcept { platform::enableFlushToZero(); }
double machTicksToNanoseconds() noexcept { return 1.0; }

namespace {

// Results keep the order of the input, and an empty span gives an empty vector. Each call
// allocates its result.
template <class Element, class Scalar>
std::vector<double> eachOf(std::span<const Element> values, Scalar scalar) {
    std::vector<double> result;
    result.reserve(values.size());
    for (Element v : values) result.push_back(scalar(v));
    return result;
}

}  // namespace

// Inside the lambda v is a single Element, so the call resolves to the scalar overload and not
// back to the array form being defined.
#define BRELLIN_ARRAY_FORM(name, Element) \
    std::vector<double> name(std::span<const Element> values) { \
        return eachOf(values, [](Element v) { return name(v); }); \
    }
BRELLIN_ARRAY_FORM(midiToHz, double)
BRELLIN_ARRAY_FORM(midiToHz, int)
BRELLIN_ARRAY_FORM(hzToMidi, double)
BRELLIN_ARRAY_FORM(ampToDb, double)
BRELLIN_ARRAY_FORM(dbToAmp, double)
BRELLIN_ARRAY_FORM(powToDb, double)
BRELLIN_ARRAY_FORM(dbToPow, double)
BRELLIN_ARRAY_FORM(centsToRatio, double)
BRELLIN_ARRAY_FORM(ratioToCents, double)
BRELLIN_ARRAY_FORM(midiToRatio, double)
BRELLIN_ARRAY_FORM(midiToRatio, int)
BRELLIN_ARRAY_FORM(ratioToMidi, double)
BRELLIN_ARRAY_FORM(semitonesToRatio, double)
BRELLIN_ARRAY_FORM(ratioToSemitones, double)
BRELLIN_ARRAY_FORM(bpmToSeconds, double)
BRELLIN_ARRAY_FORM(secondsToBpm, double)
BRELLIN_ARRAY_FORM(hzToPeriod, double)
BRELLIN_ARRAY_FORM(periodToHz, double)
BRELLIN_ARRAY_FORM(degreesToRadians, double)
BRELLIN_ARRAY_FORM(radiansToDegrees, double)
#undef BRELLIN_ARRAY_FORM

}  // namespace brellin
