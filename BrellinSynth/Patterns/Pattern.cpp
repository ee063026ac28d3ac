/*
 * Spreads pulses over steps with integer arithmetic, and brings doubles into a range or onto a
 * grid.
 */
#include "BrellinSynth/Patterns/Pattern.h"

namespace brellin {

Pattern<bool> euclideanRhythm(std::int64_t pulses, std::int64_t steps, std::int64_t rotation) {
    if (steps <= 0) return Pattern<bool>::sequence({}, -1, 0);
    const std::int64_t n = steps;
    const std::int64_t p = std::clamp<std::int64_t>(pulses, 0, n);
    std::vector<bool> base(static_cast<std::size_t>(n));
    // For 3 pulses in 8 steps the remainders are 0 3 6 1 4 7 2 5, below 3 at steps 0, 3 and 6.
    for (std::int64_t i = 0; i < n; ++i) base[static_cast<std::size_t>(i)] = (i * p) % n < p;
    const std::int64_t r = ((rotation % n) + n) % n;
    std::vector<bool> beats(static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i) beats[static_cast<std::size_t>(i)] = base[static_cast<std::size_t>((i + r) % n)];
    return Pattern<bool>::sequence(std::move(beats), -1, 0);
}

double wrapInto(double x, double low, double high) noexcept {
    const double range = high - low;
    double c = (x - low) - std::floor((x - low) / range) * range;
    // Rounding can leave c just outside the range.
    if (c >= range) c = c - range;
    if (c < 0.0) c = c + range;
    return c + low;
}

double clipInto(double x, double low, double high) noexcept {
    const double m = low >= x ? low : x;
    return high < m ? high : m;
}

double roundToStep(double x, double step) noexcept {
    const double q = x / step;
    // Adding the largest double below 0.5 sends halves away from zero (2.5 to 3) without lifting
    // that double itself to 1.
    return std::trunc(q + std::copysign(0.49999999999999994, q)) * step;
}

}  // namespace brellin
