#pragma once
// Engines that draw from their own xorshift state as they play: a bounded
// random walk, uniform, Gaussian, Cauchy and beta values, list choices that never repeat a position, and
// weighted list choices. A negative length or repeat count means endless.
#include "BrellinSynth/Patterns/PatternEngine.h"

#include "Platform/Precondition.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace brellin {

/// Each value is one step of at most `step` from the one before, kept within
/// low...high; the first is already a step away from the initial state.
class BrownianPatternEngine final : public PatternEngine<double>, public RandomPatternBase {
public:
    BrownianPatternEngine(double low, double high, double step, double initialState, std::int64_t length,
                          std::optional<std::uint64_t> seed) noexcept
        : RandomPatternBase(seed),
          _low(low),
          _high(high),
          _step(step),
          _initialState(initialState),
          _length(length),
          _current(initialState) {}

    std::optional<double> next() override { return nextStep(); }
    PatternStep<double> nextStep() override;
    void reset() override {
        _index = 0;
        _current = _initialState;
    }
    bool isExhausted() const override { return _length >= 0 && _index >= _length; }

private:
    double _low;
    double _high;
    double _step;
    double _initialState;
    std::int64_t _length;
    std::int64_t _index = 0;
    double _current;
};

/// low + (high - low) * u.
class UniformRandomPatternEngine final : public PatternEngine<double>, public RandomPatternBase {
public:
    UniformRandomPatternEngine(double low, double high, std::int64_t length, std::optional<std::uint64_t> seed) noexcept
        : RandomPatternBase(seed), _low(low), _high(high), _length(length) {}

    std::optional<double> next() override { return nextStep(); }
    PatternStep<double> nextStep() override;
    void reset() override { _index = 0; }
    bool isExhausted() const override { return _length >= 0 && _index >= _length; }

private:
    double _low;
    double _high;
    std::int64_t _length;
    std::int64_t _index = 0;
};

/// Random positions of the list, never the same twice in a row; one value is
/// returned every time without a draw.
template <class T>
class NonRepeatingRandomPatternEngine final : public PatternEngine<T>, public RandomPatternBase {
public:
    NonRepeatingRandomPatternEngine(std::vector<T> values, std::int64_t repeats, std::optional<std::uint64_t> seed)
        : RandomPatternBase(seed), _values(std::move(values)), _repeats(repeats) {}

    std::optional<T> next() override { return nextStep(); }
    PatternStep<T> nextStep() override {
        if (isExhausted() || _values.empty()) return std::nullopt;
        const auto n = static_cast<std::uint64_t>(_values.size());
        std::int64_t index = 0;
        if (n > 1) {
            do {
                index = static_cast<std::int64_t>(drawIndex(n));
            } while (index == _lastIndex);
        }
        _lastIndex = index;
        ++_responseCount;
        return _values[static_cast<std::size_t>(index)];
    }
    void reset() override {
        _responseCount = 0;
        _lastIndex = -1;
    }
    bool isExhausted() const override { return _repeats >= 0 && _responseCount >= _repeats; }

private:
    std::vector<T> _values;
    std::int64_t _repeats;
    std::int64_t _responseCount = 0;
    std::int64_t _lastIndex = -1;
};

/// The running sums of `weights` over their total, the last exactly 1. Stops
/// the program unless there is at least one weight, every weight is finite and
/// not negative, and the total is above 0.
std::vector<double> cumulativeWeights(const std::vector<double>& weights);

/// The first value whose cumulative weight exceeds a unit draw. A draw that
/// rounds up to exactly 1 takes the last value with a positive weight, so a
/// value of weight 0 is never chosen.
template <class T>
class WeightedRandomPatternEngine final : public PatternEngine<T>, public RandomPatternBase {
public:
    /// As many weights as values; see cumulativeWeights for the rest.
    WeightedRandomPatternEngine(std::vector<T> values, const std::vector<double>& weights, std::int64_t repeats,
                                std::optional<std::uint64_t> seed)
        : RandomPatternBase(seed), _values(std::move(values)), _repeats(repeats) {
        platform::precondition(weights.size() == _values.size(), "WeightedRandom: as many weights as values needed");
        _cumulative = cumulativeWeights(weights);
        for (std::size_t i = weights.size(); i-- > 0;) {
            if (weights[i] > 0.0) {
                _lastPositive = i;
                break;
            }
        }
    }

    std::optional<T> next() override { return nextStep(); }
    PatternStep<T> nextStep() override {
        if (isExhausted() || _values.empty()) return std::nullopt;
        const double u = _random.unit();
        std::size_t index = _lastPositive;
        for (std::size_t i = 0; i < _cumulative.size(); ++i) {
            if (_cumulative[i] > u) {
                index = i;
                break;
            }
        }
        ++_responseCount;
        return _values[index];
    }
    void reset() override { _responseCount = 0; }
    bool isExhausted() const override { return _repeats >= 0 && _responseCount >= _repeats; }

    const std::vector<double>& cumulative() const { return _cumulative; }

private:
    std::vector<T> _values;
    std::vector<double> _cumulative;
    std::size_t _lastPositive = 0;
    std::int64_t _repeats;
    std::int64_t _responseCount = 0;
};

/// Engines that give `length` values (-1: endless) of one distribution.
class CountedRandomEngine : public PatternEngine<double>, public RandomPatternBase {
public:
    void reset() override { _index = 0; }
    bool isExhausted() const override { return _length >= 0 && _index >= _length; }

protected:
    CountedRandomEngine(std::int64_t length, std::optional<std::uint64_t> seed) noexcept
        : RandomPatternBase(seed), _length(length) {}

    std::int64_t _length;
    std::int64_t _index = 0;
};

/// Box–Muller from two draws, the first kept above 0 for the logarithm.
class GaussianPatternEngine final : public CountedRandomEngine {
public:
    GaussianPatternEngine(double mean, double stdDev, std::int64_t length, std::optional<std::uint64_t> seed) noexcept
        : CountedRandomEngine(length, seed), _mean(mean), _stdDev(stdDev) {}

    std::optional<double> next() override { return nextStep(); }
    PatternStep<double> nextStep() override;

private:
    double _mean;
    double _stdDev;
};

/// location + tan((u − 0.5) × π) × |scale|.
class CauchyPatternEngine final : public CountedRandomEngine {
public:
    CauchyPatternEngine(double location, double scale, std::int64_t length, std::optional<std::uint64_t> seed) noexcept
        : CountedRandomEngine(length, seed), _location(location), _scale(scale) {}

    std::optional<double> next() override { return nextStep(); }
    PatternStep<double> nextStep() override;

private:
    double _location;
    double _scale;
};

/// x / (x + y) of two gamma draws, shapes kept at 1e-6 or more.
class BetaPatternEngine final : public CountedRandomEngine {
public:
    BetaPatternEngine(double alpha, double beta, std::int64_t length, std::optional<std::uint64_t> seed) noexcept
        : CountedRandomEngine(length, seed), _alpha(alpha), _beta(beta) {}

    std::optional<double> next() override { return nextStep(); }
    PatternStep<double> nextStep() override;

private:
    double _alpha;
    double _beta;
};

}  // namespace brellin
