#pragma once
// Checks a family runs over its own models' rows: what a switched shelf, the
// tremolo and the whole chain do, measured on the rendered samples.
#include "BrellinSynth/Generators/Filters/RBJBiquads.h"
#include "tests/BrellinFuzzmoor/Pedals/Amps/AmpKindTable.h"
#include "tests/BrellinFuzzmoor/Pedals/Amps/AmpRender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

namespace fuzzmoor::test {

/// |H(e^jw)| of a biquad.
inline double biquadMagnitude(const brellin::BiquadCoeffs& c, double frequency, double sampleRate = 48000.0) {
    const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * frequency / sampleRate);
    const std::complex<double> z2 = z1 * z1;
    return std::abs((c.nb0 + c.nb1 * z1 + c.nb2 * z2) / (1.0 + c.na1 * z1 + c.na2 * z2));
}

/// What `hook` does to each tone, in dB, measured once the filters settled.
/// The tones sit on a 10 Hz grid so that 4800 samples hold whole periods.
inline std::vector<double> hookResponseDb(AmpVoicePedal& pedal, const Hook& hook, const std::vector<double>& tones) {
    const Signal sweep = sines(tones, 0.05);
    const std::vector<double> in = renderHook(
        pedal, [](AmpVoicePedal&, const brellin::ValidGeneratorInput& x) { return x; }, sweep, 24);
    const std::vector<double> out = renderHook(pedal, hook, sweep, 24);
    std::vector<double> response;
    for (double f : tones)
        response.push_back(dB(std::abs(binAt(out, 7200, 4800, f)) / std::abs(binAt(in, 7200, 4800, f))));
    return response;
}

/// The model's input shaping with the switch labelled `label` on follows the
/// cookbook high shelf of `gainDb`; off, it leaves the input as it came.
inline void expectSwitchedInputShelf(const std::string& model, const std::string& label, double freqHz,
                                     double gainDb, double slope) {
    SCOPED_TRACE(model + " " + label);
    const std::vector<double> tones = {40, 130, 410, 1270, 2500, 3530, 7070, 11030, 16010};
    const Hook shaping = [](AmpVoicePedal& p, const brellin::ValidGeneratorInput& x) { return p.inputShaping(x); };
    auto on = makeAmp(model);
    setControl(*on, label, 1.0);
    const std::vector<double> shaped = hookResponseDb(*on, shaping, tones);
    const brellin::BiquadCoeffs shelf = brellin::RBJHighShelf::design(freqHz, gainDb, slope, 48000.0);
    for (std::size_t t = 0; t < tones.size(); ++t)
        EXPECT_NEAR(shaped[t], dB(biquadMagnitude(shelf, tones[t])), 0.05) << tones[t];

    auto off = makeAmp(model);
    setControl(*off, label, 0.0);
    const Signal signal = sines(tones, 0.05);
    const std::vector<double> in = renderHook(
        *off, [](AmpVoicePedal&, const brellin::ValidGeneratorInput& x) { return x; }, signal, 8);
    const std::vector<double> out = renderHook(*off, shaping, signal, 8);
    for (std::size_t n = 0; n < in.size(); ++n) ASSERT_NEAR(out[n], in[n], 1e-12) << n;
}

/// The model's onboard effects on a steady 0.5 with the tremolo's controls
/// set: its gain, sample by sample.
inline std::vector<double> tremoloGain(const std::string& model, const std::vector<std::pair<std::string, double>>& controls,
                                       int blocks) {
    auto amp = makeAmp(model);
    for (const auto& [label, value] : controls) setControl(*amp, label, value);
    const std::vector<double> out = renderHook(
        *amp, [](AmpVoicePedal& p, const brellin::ValidGeneratorInput& x) { return p.onboardEffects(x); },
        [](std::int64_t) { return 0.5; }, blocks);
    std::vector<double> gain;
    for (double v : out) gain.push_back(v / 0.5);
    return gain;
}

/// Through the whole chain at -50 dBFS, Gain 1 and no cabinet, where every
/// stage is linear: moving the control labelled `label` from `from` to `to`
/// changes each tone by the ratio of the two cookbook responses.
inline void expectVoicingRatio(const std::string& model, const std::string& label, double from, double to,
                               const brellin::BiquadCoeffs& before, const brellin::BiquadCoeffs& after) {
    SCOPED_TRACE(model + " " + label);
    const std::vector<double> tones = {40, 130, 410, 1270, 2500, 3530, 7070, 11030, 16010};
    const Signal sweep = sines(tones, decibelsToGain(-50.0));
    const auto render = [&](double value) {
        auto amp = makeAmp(model);
        amp->cab.set(8.0);
        amp->gain.set(1.0);
        setControl(*amp, label, value);
        return renderWet(*amp, sweep, 24);
    };
    const std::vector<double> first = render(from), second = render(to);
    for (const double f : tones) {
        const double measured = std::abs(binAt(second, 7200, 4800, f)) / std::abs(binAt(first, 7200, 4800, f));
        EXPECT_NEAR(dB(measured), dB(biquadMagnitude(after, f) / biquadMagnitude(before, f)), 0.2) << f;
    }
}

/// An impulse comes out of the wet graph after one convolution partition of
/// exact zeros with the model's own cabinet, and at once with none; the
/// oversampled stages' half-band filters lead in over a few samples.
inline void expectACabinetsPartitionOfLatencyAndNoneWithout(const std::string& model) {
    constexpr std::ptrdiff_t leadIn = 16;
    const Signal pulse = [](std::int64_t n) { return n == 0 ? 0.5 : 0.0; };
    for (const bool direct : {false, true}) {
        SCOPED_TRACE(model + (direct ? " direct" : " cabinet"));
        auto amp = makeAmp(model);
        ASSERT_LT(amp->cab.value(), 8.0) << "the model starts with a cabinet";
        if (direct) amp->cab.set(8.0);
        const std::ptrdiff_t zeros = direct ? 0 : AmpVoicePedal::cabinetPartitionSize;
        const std::vector<double> wet = renderWet(*amp, pulse, 2);
        const auto first = std::find_if(wet.begin(), wet.end(), [](double v) { return v != 0.0; }) - wet.begin();
        EXPECT_GE(first, zeros);
        EXPECT_LT(first, zeros + leadIn);
    }
}

/// A symmetric 120 Hz wave (each second half-period the first's negation)
/// carries no even harmonic; the model's biased stages make one.
inline void expectASecondHarmonicFromASymmetricWave(const std::string& model) {
    SCOPED_TRACE(model);
    constexpr std::size_t period = 400;
    const double amplitude = decibelsToGain(-12.0);
    const Signal symmetric = [amplitude](std::int64_t n) {
        const auto m = static_cast<std::size_t>(n) % period;
        const std::size_t half = period / 2;
        const double phase = 2.0 * std::numbers::pi * static_cast<double>(m % half) / static_cast<double>(period);
        return m < half ? amplitude * std::sin(phase) : -amplitude * std::sin(phase);
    };
    auto amp = makeAmp(model);
    const std::vector<double> wet = renderWet(*amp, symmetric, 24);
    const double fundamental = std::abs(binAt(wet, 8000, 10 * period, 120.0));
    const double second = std::abs(binAt(wet, 8000, 10 * period, 240.0));
    EXPECT_GT(fundamental, 0.0);
    EXPECT_GT(dB(second / fundamental), -60.0);
}

/// A loud two-tone input stays finite and within full scale at the model's
/// defaults and with every control at its lower or upper end (each switch at
/// its last option), with the model's cabinet and with none; and it sounds.
inline void expectBoundedAtEveryCorner(const std::string& model) {
    const Signal loud = [](std::int64_t n) {
        const double t = static_cast<double>(n) / 48000.0;
        return 1.5 * std::sin(2.0 * std::numbers::pi * 82.0 * t) + 0.5 * std::sin(2.0 * std::numbers::pi * 5300.0 * t);
    };
    for (const int corner : {0, 1, 2})
        for (const bool direct : {false, true}) {
            SCOPED_TRACE(model + " corner " + std::to_string(corner) + (direct ? " direct" : " cabinet"));
            auto amp = makeAmp(model);
            if (corner != 0) {
                const bool high = corner == 2;
                for (const auto& knob : amp->effectKnobs()) knob.node->update(high ? knob.range.upper : knob.range.lower);
                for (const auto& knob : amp->advancedKnobs()) knob.node->update(high ? knob.range.upper : knob.range.lower);
                for (const auto& control : amp->effectSwitches()) control.node->update(control.options.back().value);
            }
            if (direct) amp->cab.set(8.0);
            const std::vector<double> wet = renderWet(*amp, loud, 12);
            double loudest = 0.0;
            for (double v : wet) {
                ASSERT_TRUE(std::isfinite(v));
                loudest = std::max(loudest, std::abs(v));
            }
            EXPECT_LE(loudest, 1.0);
            EXPECT_GT(loudest, 0.1) << "the amp sounds";
        }
}

}  // namespace fuzzmoor::test
