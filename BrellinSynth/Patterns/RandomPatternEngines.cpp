/*
 * Turns uniform draws into the values of the random engines and builds the table for weighted
 * choices. Each step checks isExhausted() first, so an ended stream uses up no draw. The number
 * and order of draws shape the result: changing either changes what a given seed plays.
 */
#include "BrellinSynth/Patterns/RandomPatternEngines.h"

#include <algorithm>
#include <numbers>

namespace brellin {

PatternStep<double> BrownianPatternEngine::nextStep() {
    if (isExhausted()) return std::nullopt;
    // The draw is stretched over -step to step around the current value: step 2, draw 0.75 and
    // current 5 give 4 * 0.75 - 2 + 5 = 6.
    double x = (_step + _step) * _random.unit() - _step + _current;
    if (x <= _low) x = _low;
    x = std::min(_high, x);
    // The clamped value is kept, so the walk goes on from the bound and not from beyond it.
    _current = x;
    ++_index;
    return x;
}

PatternStep<double> UniformRandomPatternEngine::nextStep() {
    if (isExhausted()) return std::nullopt;
    const double u = _random.unit();
    ++_index;
    return (_high - _low) * u + _low;
}

std::vector<double> cumulativeWeights(const std::vector<double>& weights) {
    platform::precondition(!weights.empty(), "WeightedRandom: at least one value needed");
    double total = 0.0;
    for (double w : weights) {
        platform::precondition(std::isfinite(w) && w >= 0.0, "WeightedRandom: weights must be finite and not negative");
        total += w;
    }
    platform::precondition(total > 0.0, "WeightedRandom: the weights must add up to more than 0");
    std::vector<double> cumulative;
    cumulative.reserve(weights.size());
    double running = 0.0;
    for (double w : weights) {
        running += w;
        // A weight of 0 repeats the sum before it: {1, 0, 3} gives {0.25, 0.25, 1}, and the strict
        // comparison in the engine then passes over the second entry.
        cumulative.push_back(running / total);
    }
    cumulative.back() = 1.0;
    return cumulative;
}

PatternStep<double> GaussianPatternEngine::nextStep() {
    if (isExhausted()) return std::nullopt;
    const double u1 = _random.unit();
    const double u2 = _random.unit();
    const double r = std::sqrt(-2.0 * std::log(std::max(u1, BrellinRandom::tiny))) *
                     std::max(std::abs(_stdDev), BrellinRandom::tiny);
    ++_index;
    return _mean + std::cos(2.0 * std::numbers::pi * u2) * r;
}

PatternStep<double> CauchyPatternEngine::nextStep() {
    if (isExhausted()) return std::nullopt;
    const double u = _random.unit();
    // A draw of 0.75 gives an angle of pi / 4, whose tangent is 1, so the value is location +
    // |scale|.
    const double angle = u > 1.0 ? std::numbers::pi / 2.0 : (std::max(u, BrellinRandom::tiny) - 0.5) * std::numbers::pi;
    ++_index;
    return _location + std::tan(angle) * std::max(std::abs(_scale), BrellinRandom::tiny);
}

PatternStep<double> BetaPatternEngine::nextStep() {
    if (isExhausted()) return std::nullopt;
    const double x = _random.gamma(std::max(1e-6, _alpha));
    const double y = _random.gamma(std::max(1e-6, _beta));
    ++_index;
    // The floor on the sum avoids 0 / 0 when both gamma draws are 0.
    return x / std::max(x + y, BrellinRandom::tiny);
}

}  // namespace brellin
