#pragma once
// What the loopers' tests play and compare by: ten seconds of the
// plucked-string fixture, rendered once per program, a sine by its sample
// index, and the normalised correlation of two takes.
#include "BrellinSynth/AudioFiles/WavFileReader.h"
#include "tests/BrellinFuzzmoor/Support/BoardFixtures.h"
#include "tests/support/TempFolder.h"

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace fuzzmoor::test {

/// The plucked-string fixture, ten seconds of it at 48 kHz.
inline const std::vector<float>& plucks() {
    static const std::vector<float> samples = [] {
        TempFolder folder;
        brellin::WavFileReader reader(renderPluckedString(folder, {.frames = 480'000, .chain = {}}));
        return reader.read(reader.frameCount());
    }();
    return samples;
}

/// Sample `n` of a sine at 48 kHz.
inline double sine(double frequency, double amplitude, std::int64_t n) {
    return amplitude * std::sin(2.0 * std::numbers::pi * frequency * static_cast<double>(n) / 48000.0);
}

/// Normalised correlation of two equally long signals.
inline double correlation(const std::vector<double>& a, const std::vector<double>& b) {
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (std::size_t n = 0; n < a.size(); ++n) {
        ab += a[n] * b[n];
        aa += a[n] * a[n];
        bb += b[n] * b[n];
    }
    return ab / std::sqrt(aa * bb);
}

}  // namespace fuzzmoor::test
