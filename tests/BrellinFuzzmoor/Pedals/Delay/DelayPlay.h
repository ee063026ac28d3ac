#pragma once
// What the delay pedals' tests share: a kind made by the registry with
// controls set by label and its mix at 1, clicks, the cookbook low-pass's
// magnitude, and a reading of where an echo sits. Plays through
// playPedal (DynamicsPlay.h): one pedal on the board rig, guarded.
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinSynth/Generators/Filters/RBJBiquads.h"
#include "tests/BrellinFuzzmoor/Pedals/Dynamics/DynamicsPlay.h"
#include "tests/BrellinFuzzmoor/Support/PedalGraphChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace fuzzmoor::test {

inline constexpr double delayRate = 48000.0;

using ControlSettings = std::vector<std::pair<std::string, double>>;

/// The registry's `type` with its controls set by label and its mix at 1 (wet only).
inline std::shared_ptr<Pedal> wetPedal(const std::string& type, const ControlSettings& settings = {}) {
    std::shared_ptr<Pedal> pedal = PedalRegistry::makePedal(type);
    EXPECT_NE(pedal, nullptr) << type;
    if (!pedal) return nullptr;
    for (const auto& [label, value] : settings) setControl(*pedal, label, value);
    pedal->setMix(1.0);
    return pedal;
}

/// 1 at each of `frames`, 0 elsewhere.
inline BoardRig::Signal clicks(std::vector<std::int64_t> frames, double height = 1.0) {
    return [frames = std::move(frames), height](std::int64_t n) {
        for (const std::int64_t at : frames)
            if (n == at) return height;
        return 0.0;
    };
}

/// |H| of the cookbook low-pass at `cutoff` and `q` at `frequency`, 48 kHz.
inline double lowPassMagnitude(double cutoff, double q, double frequency) {
    const brellin::BiquadCoeffs k = brellin::RBJLowPass::design(cutoff, q, delayRate);
    const std::complex<double> z = std::polar(1.0, -2.0 * std::numbers::pi * frequency / delayRate);
    return std::abs((k.nb0 + k.nb1 * z + k.nb2 * z * z) / (1.0 + k.na1 * z + k.na2 * z * z));
}

/// The first moment of signal[from, to): sum n x / sum x.
/// For an echo of a click through a linear filter, the click's position plus
/// the filter's delay at DC.
inline double centroid(const std::vector<double>& signal, std::size_t from, std::size_t to) {
    double moment = 0.0;
    double sum = 0.0;
    for (std::size_t n = from; n < to; ++n) {
        moment += static_cast<double>(n) * signal[n];
        sum += signal[n];
    }
    return moment / sum;
}

/// |sum x[n] e^{-j w n}| over signal[from, to), n counted from `from`.
inline double spectrumMagnitude(const std::vector<double>& signal, std::size_t from, std::size_t to, double frequency) {
    std::complex<double> sum = 0.0;
    const double w = 2.0 * std::numbers::pi * frequency / delayRate;
    for (std::size_t n = from; n < to; ++n) sum += signal[n] * std::polar(1.0, -w * static_cast<double>(n - from));
    return std::abs(sum);
}

}  // namespace fuzzmoor::test
