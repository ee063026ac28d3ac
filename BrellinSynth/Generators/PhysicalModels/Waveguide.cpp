/*
 * Holds the shared waveguide setup: a checked line length and the seeding of the breath noise.
 */
#include "BrellinSynth/Generators/PhysicalModels/Waveguide.h"

#include "BrellinSynth/Generators/PhysicalModels/StringLoop.h"
#include "BrellinSynth/Random/SeedTicks.h"
#include "Platform/Precondition.h"

namespace brellin::waveguides {

std::int64_t lineLengthFor(double sampleRate, double maxDelay) {
    const double samples = std::ceil(maxDelay * sampleRate);
    platform::precondition(std::isfinite(samples), "Waveguide: the maximum delay is not a finite number of samples");
    platform::precondition(samples >= 2.0, "Waveguide: a delay line shorter than 2 samples");
    platform::precondition(samples <= static_cast<double>(strings::StringLoop::maximumLineLength),
                           "Waveguide: the delay line is too long");
    return static_cast<std::int64_t>(samples);
}

BreathNoise::BreathNoise(std::uint64_t salt, std::uint64_t fallback) noexcept {
    const std::uint64_t ticks = seedTicks();
    if (ticks == 0) {
        _state = fallback;
        return;
    }
    // Ticks equal to the salt cancel to 0, a state xorshift cannot leave, so the salt itself then
    // becomes the state. With salt 5, ticks of 6 give 3 and ticks of 5 give 5.
    const std::uint64_t salted = ticks ^ salt;
    _state = salted == 0 ? salt : salted;
}

}  // namespace brellin::waveguides
