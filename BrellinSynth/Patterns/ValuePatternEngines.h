#pragma once
// Engines without randomness at play time: arithmetic and geometric series,
// and a list shuffled once when built. A negative length or repeat count
// means endless.
#include "BrellinSynth/Patterns/PatternEngine.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace brellin {

/// start + index * step, computed from the index so no error accumulates.
class SeriesPatternEngine final : public PatternEngine<double> {
public:
    SeriesPatternEngine(double start, double step, std::int64_t length) noexcept
        : _start(start), _step(step), _length(length) {}

    std::optional<double> next() override;
    void reset() override { _index = 0; }
    bool isExhausted() const override { return _length >= 0 && _index >= _length; }

private:
    double _start;
    double _step;
    std::int64_t _length;
    std::int64_t _index = 0;
};

/// start, start * ratio, start * ratio^2, ... multiplied step by step.
class GeometricPatternEngine final : public PatternEngine<double> {
public:
    GeometricPatternEngine(double start, double ratio, std::int64_t length) noexcept
        : _start(start), _ratio(ratio), _length(length), _current(start) {}

    std::optional<double> next() override;
    void reset() override {
        _index = 0;
        _current = _start;
    }
    bool isExhausted() const override { return _length >= 0 && _index >= _length; }

private:
    double _start;
    double _ratio;
    std::int64_t _length;
    std::int64_t _index = 0;
    double _current;
};

/// Shuffles `values` in place: from the last position down to the second, one
/// xorshift step picks j = state mod (i + 1) and positions i and j swap.
template <class T>
void shuffleValues(std::vector<T>& values, BrellinRandom& random) {
    for (std::size_t i = values.size(); i-- > 1;) {
        random.unit();
        const std::size_t j = static_cast<std::size_t>(random.state() % (static_cast<std::uint64_t>(i) + 1));
        if (j != i) std::swap(values[i], values[j]);
    }
}

/// The values in one order drawn when built, cycled `repeats` times; every
/// cycle, also after a reset, plays that same order.
template <class T>
class ShufflePatternEngine final : public PatternEngine<T> {
public:
    ShufflePatternEngine(std::vector<T> values, std::int64_t repeats, std::optional<std::uint64_t> seed)
        : _shuffled(std::move(values)), _repeats(repeats) {
        BrellinRandom random(patternSeed(seed));
        shuffleValues(_shuffled, random);
    }

    std::optional<T> next() override {
        if (isExhausted() || _shuffled.empty()) return std::nullopt;
        T value = _shuffled[static_cast<std::size_t>(_index)];
        if (++_index == static_cast<std::int64_t>(_shuffled.size())) {
            _index = 0;
            ++_cycleCount;
        }
        return value;
    }
    void reset() override {
        _index = 0;
        _cycleCount = 0;
    }
    bool isExhausted() const override { return _repeats >= 0 && _cycleCount >= _repeats; }

    const std::vector<T>& shuffled() const { return _shuffled; }

private:
    std::vector<T> _shuffled;
    std::int64_t _repeats;
    std::int64_t _index = 0;
    std::int64_t _cycleCount = 0;
};

}  // namespace brellin
