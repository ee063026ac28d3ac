#pragma once
// What the rig made of a guitar tone, by its numbers: finite, audible, and
// with its fundamental where the tone's was.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <span>
#include <vector>

namespace fuzzmoor::test {

/// What the tests play into the rig's input: a guitar's low A, 110 Hz at
/// -12 dBFS, `frames` long.
inline std::vector<float> guitarTone(std::size_t frames, double sampleRate = 48000.0) {
    const double amplitude = std::pow(10.0, -12.0 / 20.0);
    const double step = 2.0 * std::numbers::pi * 110.0 / sampleRate;
    std::vector<float> tone(frames);
    for (std::size_t n = 0; n < frames; ++n)
        tone[n] = static_cast<float>(amplitude * std::sin(step * static_cast<double>(n)));
    return tone;
}

/// The amplitude of the `frequency` component of `signal`, which should span
/// whole periods of it.
inline double amplitudeAt(std::span<const float> signal, double frequency, double sampleRate = 48000.0) {
    double re = 0.0;
    double im = 0.0;
    const double step = 2.0 * std::numbers::pi * frequency / sampleRate;
    for (std::size_t n = 0; n < signal.size(); ++n) {
        re += signal[n] * std::cos(step * static_cast<double>(n));
        im += signal[n] * std::sin(step * static_cast<double>(n));
    }
    return 2.0 * std::hypot(re, im) / static_cast<double>(signal.size());
}

inline bool allFinite(std::span<const float> signal) {
    return std::all_of(signal.begin(), signal.end(), [](float v) { return std::isfinite(v); });
}

inline double rms(std::span<const float> signal) {
    double sum = 0.0;
    for (const float v : signal) sum += static_cast<double>(v) * v;
    return signal.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(signal.size()));
}

/// The strongest of the multiples of `fundamental` / 2 up to `partials` of
/// them: a tone that kept its pitch has it at `fundamental` itself, whatever
/// harmonics a drive added.
inline double strongestHalfHarmonic(std::span<const float> signal, double fundamental, int partials = 40,
                                    double sampleRate = 48000.0) {
    double best = 0.0;
    double bestFrequency = 0.0;
    for (int k = 1; k <= partials; ++k) {
        const double frequency = 0.5 * fundamental * k;
        const double amplitude = amplitudeAt(signal, frequency, sampleRate);
        if (amplitude > best) {
            best = amplitude;
            bestFrequency = frequency;
        }
    }
    return bestFrequency;
}

}  // namespace fuzzmoor::test
