/*
 * Sizes and clears the ring that the delays read. The longest delay is worked out in floating
 * point and checked before it becomes an integer, then the length is rounded up to a power of two
 * for masking. A refused size ends in a message giving the owner and both values.
 */
#include "BrellinSynth/Generators/Delays/DelayRing.h"

#include "Platform/Precondition.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

namespace brellin {

namespace {

// Exactly representable as a double, unlike the largest 64-bit integer, hence the strict upper
// comparison.
constexpr double twoTo63 = 9223372036854775808.0;
// Far above any memory, and below the point where the next power of two overflows.
constexpr std::int64_t longestRing = std::int64_t{1} << 56;

std::string numberText(double value) {
    char text[32];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    return error == std::errc{} ? std::string(text, end) : std::string("?");
}

[[noreturn]] void refuse(std::string_view owner, std::string_view what, double maxDelay, double sampleRate) {
    std::string message(owner);
    message += ": the maximum delay ";
    message += numberText(maxDelay);
    message += " s at ";
    message += numberText(sampleRate);
    message += " Hz ";
    message += what;
    platform::preconditionFailure(message);
}

}  // namespace

DelayRing::DelayRing(double maxDelay, double sampleRate, std::string_view owner) {
    const double product = std::ceil(maxDelay * sampleRate);
    if (!(std::isfinite(product) && product >= -twoTo63 && product < twoTo63))
        refuse(owner, "is not a number of samples a 64-bit integer holds", maxDelay, sampleRate);
    _maxDelaySamples = static_cast<std::int64_t>(product);
    if (_maxDelaySamples >= longestRing) refuse(owner, "needs a ring too long to hold", maxDelay, sampleRate);

    // The extra slot is the one about to be written: a maximum of 3 samples fits 4 slots, while 4
    // samples need 5 and get 8.
    const std::int64_t needed = _maxDelaySamples + 1 > 2 ? _maxDelaySamples + 1 : 2;
    const auto length = std::bit_ceil(static_cast<std::uint64_t>(needed));
    _samples.assign(static_cast<std::size_t>(length), 0.0);
    _mask = static_cast<std::int64_t>(length) - 1;
}

}  // namespace brellin
