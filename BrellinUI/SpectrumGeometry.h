#pragma once
// The spectrum view's rules, apart from any widget: its checked settings,
// the level of a magnitude, where the curve's points and the 0 dB line lie,
// which bin each waterfall column shows, and a waterfall stripe's colour.
#include <cstdint>
#include <vector>

namespace brellin::ui {

struct SpectrumSettings {
    double sampleRate = 48000.0;
    double minHz = 20.0;
    double maxHz = 20000.0;
    double floorDB = -100.0;
    double ceilDB = 0.0;
};

/// Throws std::invalid_argument naming the first broken condition: a sample
/// rate above 0, minHz above 0, minHz below maxHz, floorDB below ceilDB
/// (values that are no number break them too).
void checkSpectrumSettings(const SpectrumSettings& settings);

/// A magnitude's level on the dB axis, 0 at the floor and 1 at the ceiling,
/// held to 0...1; magnitudes at or below 1e-10 (and NaN) read as -200 dB.
double spectrumLevel(double magnitude, double floorDB, double ceilDB);

/// The y of the 0 dB line in a view `height` tall (on the top or bottom
/// edge when 0 dB lies outside the range).
double zeroDBLineY(double floorDB, double ceilDB, double height);

struct SpectrumPoint {
    double x = 0.0;
    double y = 0.0;
    friend bool operator==(const SpectrumPoint&, const SpectrumPoint&) = default;
};

/// The curve's points in a `width` x `height` view: one per bin from 1 up to
/// fftSize / 2 (and no further than `magnitudes`) whose frequency lies in
/// minHz...maxHz, on the log axis. `points` is cleared and refilled, so a
/// view keeps its room between frames.
void spectrumCurve(const std::vector<float>& magnitudes, int fftSize, const SpectrumSettings& settings,
                   double width, double height, std::vector<SpectrumPoint>& points);

/// How many columns a waterfall `width` wide has: its whole pixels, at least 1.
int waterfallColumns(double width);

/// The bin each of `columns` waterfall columns shows: column i at minHz ×
/// (maxHz / minHz)^(i / columns), truncated, at most fftSize / 2.
std::vector<std::int64_t> waterfallColumnBins(int columns, int fftSize, const SpectrumSettings& settings);

struct StripeColour {
    double hue = 0.33;
    double saturation = 0.0;
    double brightness = 0.0;
    friend bool operator==(const StripeColour&, const StripeColour&) = default;
};

/// A waterfall stripe at level `level` (0...1): green, its saturation full
/// at two thirds of the range, its brightness the level.
StripeColour waterfallColour(double level);

}  // namespace brellin::ui
