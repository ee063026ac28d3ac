/*
 * Walks a chain of states, giving the current state's value and then choosing where the next call
 * will stand. The constructor turns each state's weights into running sums, so a draw needs one
 * random number and a scan for the first sum above it.
 */
#include "BrellinSynth/Sequencing/TemporalMarkov.h"

#include "BrellinSynth/Random/BrellinRandom.h"

#include <algorithm>
#include <utility>

namespace brellin {

TemporalMarkov::TemporalMarkov(std::vector<State> states, std::int64_t initialState, std::int64_t repeats)
    : TemporalAlgorithmBase(repeats), _states(std::move(states)) {
    // Needs _states filled already, as the clamp reads its size. Without states this yields 0, an
    // index that isExhausted() keeps nextValue() from using.
    _initialState = clampedState(initialState);
    _currentState = _initialState;
    _cumulativeWeights.reserve(_states.size());
    for (const State& state : _states) {
        std::vector<double> sums;
        sums.reserve(state.transitions.size());
        double total = 0.0;
        for (const Transition& transition : state.transitions) {
            // Weights 2, -1 and 3 give the sums 2, 2 and 5; the repeated sum marks a transition
            // that cannot win.
            total += std::max(transition.weight, 0.0);
            sums.push_back(total);
        }
        _cumulativeWeights.push_back(std::move(sums));
    }
}

std::int64_t TemporalMarkov::clampedState(std::int64_t index) const {
    const auto last = static_cast<std::int64_t>(_states.size()) - 1;
    return std::max<std::int64_t>(0, std::min(last, index));
}

bool TemporalMarkov::isExhausted() const {
    return _states.empty() || TemporalAlgorithmBase::isExhausted();
}

std::optional<double> TemporalMarkov::nextValue(double elapsed, std::int64_t counter, std::uint64_t& rng) {
    if (isExhausted()) return std::nullopt;
    const auto current = static_cast<std::size_t>(_currentState);
    const double value = _states[current].value.resolve(elapsed, counter);
    const std::vector<double>& sums = _cumulativeWeights[current];
    if (!sums.empty() && sums.back() > 0.0) {
        rng = BrellinRandom::step(rng);
        const double r = sums.back() * BrellinRandom::unitOf(rng);
        // Stands only if rounding leaves r no lower than the total.
        std::size_t chosen = sums.size() - 1;
        for (std::size_t k = 0; k < sums.size(); ++k) {
            // Strictly greater, so a leading zero weight loses even at r = 0. With sums 2, 2 and
            // 5, r = 2 picks index 2.
            if (sums[k] > r) {
                chosen = k;
                break;
            }
        }
        _currentState = clampedState(_states[current].transitions[chosen].to);
    }
    return delivered(value);
}

void TemporalMarkov::reset() {
    TemporalAlgorithmBase::reset();
    _currentState = _initialState;
}

}  // namespace brellin
