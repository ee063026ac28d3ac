#pragma once
// A Markov chain over valued states. Each call gives the current state's
// value, then moves along a transition drawn by weight (negative weights
// count as 0). A state without a positive weight keeps the chain and takes
// no random step. Targets outside the states are clamped onto them; a chain
// without states gives nothing and reads as exhausted.
#include "BrellinSynth/Sequencing/TemporalAlgorithmBase.h"
#include "BrellinSynth/Sequencing/TemporalParameter.h"

#include <vector>

namespace brellin {

class TemporalMarkov final : public TemporalAlgorithmBase {
public:
    struct Transition {
        std::int64_t to;
        double weight;
    };

    struct State {
        State(TemporalParameter value, std::vector<Transition> transitions = {})
            : value(std::move(value)), transitions(std::move(transitions)) {}
        State(double value, std::vector<Transition> transitions = {})
            : value(TemporalParameter(value)), transitions(std::move(transitions)) {}

        TemporalParameter value;
        std::vector<Transition> transitions;
    };

    TemporalMarkov(std::vector<State> states, std::int64_t initialState = 0, std::int64_t repeats = -1);

    std::optional<double> nextValue(double elapsed, std::int64_t counter, std::uint64_t& rng) override;
    void reset() override;
    bool isExhausted() const override;

    std::int64_t currentState() const { return _currentState; }

private:
    std::int64_t clampedState(std::int64_t index) const;

    std::vector<State> _states;
    std::int64_t _initialState;
    std::vector<std::vector<double>> _cumulativeWeights;
    std::int64_t _currentState;
};

}  // namespace brellin
