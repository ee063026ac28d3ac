/*
 * Places spectrum data on a logarithmic frequency axis and a decibel axis, for a curve and a
 * waterfall. The curve takes its heights from spectrumLevel, while the waterfall gets a bin per
 * column and a colour per level. The settings must have passed checkSpectrumSettings beforehand,
 * because the divisions and logarithms rely on its conditions and do not test them again.
 */
#include "BrellinUI/SpectrumGeometry.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace brellin::ui {

void checkSpectrumSettings(const SpectrumSettings& s) {
    if (!(s.sampleRate > 0.0)) throw std::invalid_argument("spectrum view: sampleRate must be above 0");
    if (!(s.minHz > 0.0)) throw std::invalid_argument("spectrum view: minHz must be above 0");
    if (!(s.minHz < s.maxHz)) throw std::invalid_argument("spectrum view: minHz must be below maxHz");
    if (!(s.floorDB < s.ceilDB)) throw std::invalid_argument("spectrum view: floorDB must be below ceilDB");
}

double spectrumLevel(double magnitude, double floorDB, double ceilDB) {
    const double level = 20.0 * std::log10(magnitude > 1e-10 ? magnitude : 1e-10);
    const double v = (level - floorDB) / (ceilDB - floorDB);
    return !(v > 0.0) ? 0.0 : std::min(v, 1.0);
}

double zeroDBLineY(double floorDB, double ceilDB, double height) {
    // From -100 to 20 dB, z is 100 / 120, which puts the line a sixth of the height below the top.
    const double z = std::clamp((0.0 - floorDB) / (ceilDB - floorDB), 0.0, 1.0);
    return (1.0 - z) * height;
}

void spectrumCurve(const std::vector<float>& magnitudes, int fftSize, const SpectrumSettings& s, double width,
                   double height, std::vector<SpectrumPoint>& points) {
    points.clear();
    // One past the last bin drawn, so bin fftSize / 2 is included; the loop skips bin 0 because 0
    // Hz has no logarithm.
    const std::size_t last = std::min(static_cast<std::size_t>(std::max(fftSize / 2, 0)) + 1, magnitudes.size());
    const double span = std::log(s.maxHz / s.minHz);
    for (std::size_t i = 1; i < last; ++i) {
        const double hz = static_cast<double>(i) * s.sampleRate / fftSize;
        const double t = std::log(hz / s.minHz) / span;
        if (!(t >= 0.0 && t <= 1.0)) continue;
        const double v = spectrumLevel(magnitudes[i], s.floorDB, s.ceilDB);
        points.push_back({t * width, (1.0 - v) * height});
    }
}

int waterfallColumns(double width) {
    if (!(width >= 2.0)) return 1;
    // Capped far beyond any screen, so the count always converts.
    return static_cast<int>(std::min(std::floor(width), 1.0e6));
}

std::vector<std::int64_t> waterfallColumnBins(int columns, int fftSize, const SpectrumSettings& s) {
    std::vector<std::int64_t> bins(static_cast<std::size_t>(std::max(columns, 0)));
    const double top = fftSize / 2;
    for (int i = 0; i < columns; ++i) {
        // The exponent stays below 1, so no column reaches maxHz: three columns over 20...20000
        // stand at 20, 200 and 2000 Hz, which at 48000 Hz and fftSize 1024 are bins 0, 4 and 42.
        const double hz = s.minHz * std::pow(s.maxHz / s.minHz, static_cast<double>(i) / columns);
        // Held before the conversion: a huge frequency must not overflow it.
        const double bin = std::min(std::trunc(hz * fftSize / s.sampleRate), top);
        // NaN fails the comparison and becomes -1 instead of reaching the integer conversion.
        bins[static_cast<std::size_t>(i)] = bin >= 0.0 ? static_cast<std::int64_t>(bin) : -1;
    }
    return bins;
}

StripeColour waterfallColour(double level) { return {0.33, std::min(1.5 * level, 1.0), level}; }

}  // namespace brellin::ui
