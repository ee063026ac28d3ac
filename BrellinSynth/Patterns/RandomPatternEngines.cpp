#include "BrellinSynth/Patterns/RandomPatternEngines.h"

#include <algorithm>

namespace brellin {

std::optional<double> BrownianPatternEngine::next() {
    if (isExhausted()) return std::nullopt;
    double x = (_step + _step) * _random.unit() - _step + _current;
    if (x <= _low) x = _low;
    x = std::min(_high, x);
    _current = x;
    ++_index;
    return x;
}

std::optional<double> UniformRandomPatternEngine::next() {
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
        cumulative.push_back(running / total);
    }
    cumulative.back() = 1.0;
    return cumulative;
}

}  // namespace brellin
