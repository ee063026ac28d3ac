/*
 * Turns a maximum delay into a checked sample count and allocates a zeroed line of that length.
 */
#include "BrellinSynth/Generators/PhysicalModels/StringLoop.h"

#include "Platform/Precondition.h"

namespace brellin::strings {

namespace {

std::int64_t lineLengthFor(double sampleRate, double maxDelay) {
    const double samples = std::ceil(maxDelay * sampleRate);
    // The checks come before the cast, since converting a NaN, an infinity or an oversized double
    // to an integer is undefined. A product of 4.41 rounds up to 5 samples.
    platform::precondition(std::isfinite(samples), "Plucked string: the maximum delay is not a finite number of samples");
    platform::precondition(samples >= 2.0, "Plucked string: a delay line shorter than 2 samples");
    platform::precondition(samples <= static_cast<double>(StringLoop::maximumLineLength),
                           "Plucked string: the delay line is too long");
    return static_cast<std::int64_t>(samples);
}

}  // namespace

StringLoop::StringLoop(double sampleRate, double maxDelay)
    : _sampleRate(sampleRate),
      _length(lineLengthFor(sampleRate, maxDelay)),
      _line(static_cast<std::size_t>(_length), 0.0) {}

}  // namespace brellin::strings
