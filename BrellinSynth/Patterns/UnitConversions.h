#pragma once
// Musical and acoustic unit conversions for code that sequences values: MIDI
// note and frequency, decibels, cents and ratios, tempo, period and angles.
// The scalar forms allocate nothing and may run on the audio thread; each
// array form returns a new vector of the input's length, the scalar formula
// applied element by element. Out-of-domain inputs follow IEEE arithmetic
// (ampToDb(0) is -inf, bpmToSeconds(0) is +inf).
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace brellin {

/// 440 × 2^((note − 69) / 12).
double midiToHz(double note) noexcept;
double midiToHz(int note) noexcept;
/// tuning × 2^((note − 69) / 12).
double midiToHz(double note, double tuning) noexcept;
double midiToHz(int note, double tuning) noexcept;
/// 12 × log2(hz / 440) + 69; -inf unless hz > 0.
double hzToMidi(double hz) noexcept;
double ampToDb(double amplitude) noexcept;
double dbToAmp(double db) noexcept;
double powToDb(double power) noexcept;
double dbToPow(double db) noexcept;
double centsToRatio(double cents) noexcept;
double ratioToCents(double ratio) noexcept;
/// 2^(semitones / 12).
double midiToRatio(double semitones) noexcept;
double midiToRatio(int semitones) noexcept;
/// 12 × log2(ratio).
double ratioToMidi(double ratio) noexcept;
double semitonesToRatio(double semitones) noexcept;
double ratioToSemitones(double ratio) noexcept;
double bpmToSeconds(double bpm) noexcept;
double secondsToBpm(double seconds) noexcept;
double hzToPeriod(double hz) noexcept;
double periodToHz(double seconds) noexcept;
double degreesToRadians(double degrees) noexcept;
double radiansToDegrees(double radians) noexcept;

/// low × (high / low)^position: low at 0, high at 1. `low` must be above 0.
double linToExp(double position, double low, double high);
/// (cos(x × π / 2), sin(x × π / 2)): the fade-out and fade-in gains.
std::pair<double, double> equalPowerFade(double position) noexcept;
/// Between y1 (t = 0) and y2 (t = 1), through y0 and y3.
double catmullRomCubic(double y0, double y1, double y2, double y3, double t) noexcept;
/// 0 when |x| < 1e-30, else x (NaN stays NaN).
double denormalsToZero(double x) noexcept;

/// Moves `value` by whole `modulo` steps into low ... high (a note into an
/// octave with modulo 12). Unchanged when modulo is not above 0, high < low,
/// or no step lands inside.
double mapIntoRange(double value, double low, double high, double modulo) noexcept;
std::int64_t mapIntoRange(std::int64_t value, std::int64_t low, std::int64_t high, std::int64_t modulo) noexcept;

/// Flush denormals to zero on the calling thread.
void enableFlushToZero() noexcept;
/// Nanoseconds per host clock tick: the stand-in clock counts nanoseconds.
double machTicksToNanoseconds() noexcept;

std::vector<double> midiToHz(std::span<const double> notes);
std::vector<double> midiToHz(std::span<const int> notes);
std::vector<double> hzToMidi(std::span<const double> values);
std::vector<double> ampToDb(std::span<const double> values);
std::vector<double> dbToAmp(std::span<const double> values);
std::vector<double> powToDb(std::span<const double> values);
std::vector<double> dbToPow(std::span<const double> values);
std::vector<double> centsToRatio(std::span<const double> values);
std::vector<double> ratioToCents(std::span<const double> values);
std::vector<double> midiToRatio(std::span<const double> values);
std::vector<double> midiToRatio(std::span<const int> values);
std::vector<double> ratioToMidi(std::span<const double> values);
std::vector<double> semitonesToRatio(std::span<const double> values);
std::vector<double> ratioToSemitones(std::span<const double> values);
std::vector<double> bpmToSeconds(std::span<const double> values);
std::vector<double> secondsToBpm(std::span<const double> values);
std::vector<double> hzToPeriod(std::span<const double> values);
std::vector<double> periodToHz(std::span<const double> values);
std::vector<double> degreesToRadians(std::span<const double> values);
std::vector<double> radiansToDegrees(std::span<const double> values);

}  // namespace brellin
