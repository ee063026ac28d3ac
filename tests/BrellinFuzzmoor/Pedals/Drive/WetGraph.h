#pragma once
// Renders a pedal's wet graph alone on the generator harness, and measures
// sines in what comes out.
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "tests/support/GeneratorHarness.h"

#include <cmath>
#include <cstddef>
#include <numbers>
#include <string>
#include <vector>

namespace fuzzmoor::test {

/// `blocks` whole blocks of the wet signal `pedal` builds on `dry`.
inline std::vector<double> renderWet(Pedal& pedal, const brellin::ValidGeneratorInput& dry, int blocks) {
    GeneratorHarness h;
    const brellin::ValidGeneratorInput wet = pedal.effect(dry);
    std::vector<double> out;
    for (int b = 0; b < blocks; ++b) {
        const auto pulled = h.pull(wet, {.busOffset = 0, .length = h.blockSize()});
        out.insert(out.end(), pulled.channel(0).begin(), pulled.channel(0).end());
    }
    return out;
}

/// The amplitude of the `frequency` component of signal[start, start + length),
/// which must span whole periods.
inline double amplitudeAt(const std::vector<double>& signal, double frequency, std::size_t start, std::size_t length,
                          double sampleRate = 48000.0) {
    double re = 0.0;
    double im = 0.0;
    for (std::size_t n = 0; n < length; ++n) {
        const double phase = 2.0 * std::numbers::pi * frequency * static_cast<double>(n) / sampleRate;
        re += signal[start + n] * std::cos(phase);
        im += signal[start + n] * std::sin(phase);
    }
    return 2.0 * std::hypot(re, im) / static_cast<double>(length);
}

inline double dB(double ratio) { return 20.0 * std::log10(ratio); }

/// The knob of `pedal` labelled `label`.
inline PedalKnob knobOf(const Pedal& pedal, const std::string& label) {
    for (const PedalKnob& knob : pedal.effectKnobs())
        if (knob.label == label) return knob;
    return {};
}

}  // namespace fuzzmoor::test
