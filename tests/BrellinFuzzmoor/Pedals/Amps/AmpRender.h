#pragma once
// Renders what an amp's hooks build on the generator harness, and finds an
// amp's controls by label.
#include "BrellinFuzzmoor/Pedals/Amps/AmpVoicePedal.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "tests/BrellinFuzzmoor/Support/PedalGraphChecks.h"
#include "tests/BrellinFuzzmoor/Support/SampledSignals.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace fuzzmoor::test {

/// Builds one hook's graph over `signal` once the controls have settled, and
/// pulls `blocks` whole blocks of its channel 0.
using Hook = std::function<brellin::ValidGeneratorInput(AmpVoicePedal&, const brellin::ValidGeneratorInput&)>;

inline std::vector<double> renderHook(AmpVoicePedal& pedal, const Hook& hook, const Signal& signal, int blocks,
                                      GeneratorHarness::Options options = {}) {
    GeneratorHarness h(options);
    settleControls(h, pedal);
    const brellin::ValidGeneratorInput out = hook(pedal, sourceOf(signal, blocks, h.blockSize()));
    std::vector<double> samples;
    for (int b = 0; b < blocks; ++b) {
        const auto pulled = h.pull(out, GeneratorHarness::Segment{.length = h.blockSize()});
        samples.insert(samples.end(), pulled.channel(0).begin(), pulled.channel(0).end());
    }
    return samples;
}

/// The whole wet graph.
inline std::vector<double> renderWet(AmpVoicePedal& pedal, const Signal& signal, int blocks) {
    return renderHook(pedal, [](AmpVoicePedal& p, const brellin::ValidGeneratorInput& in) { return p.effect(in); },
                      signal, blocks);
}

inline Signal sine(double frequency, double amplitude, double sampleRate = 48000.0) {
    return [=](std::int64_t n) {
        return amplitude * std::sin(2.0 * std::numbers::pi * frequency * static_cast<double>(n) / sampleRate);
    };
}

/// A sum of sines of one amplitude each.
inline Signal sines(std::vector<double> frequencies, double amplitude, double sampleRate = 48000.0) {
    return [=](std::int64_t n) {
        double sum = 0.0;
        for (double f : frequencies) sum += std::sin(2.0 * std::numbers::pi * f * static_cast<double>(n) / sampleRate);
        return amplitude * sum;
    };
}

/// The `frequency` bin of x[from, from + length), which should span whole periods.
template <class Sample>
std::complex<double> binAt(const std::vector<Sample>& x, std::size_t from, std::size_t length, double frequency,
                           double sampleRate = 48000.0) {
    std::complex<double> sum = 0.0;
    for (std::size_t n = 0; n < length; ++n)
        sum += static_cast<double>(x[from + n]) *
               std::polar(1.0, -2.0 * std::numbers::pi * frequency * static_cast<double>(n) / sampleRate);
    return sum;
}

inline double dB(double ratio) { return 20.0 * std::log10(ratio); }

inline double decibelsToGain(double decibels) { return std::pow(10.0, decibels / 20.0); }

}  // namespace fuzzmoor::test
