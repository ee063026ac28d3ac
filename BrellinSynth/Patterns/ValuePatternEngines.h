#pragma once
// Engines without randomness at play time: a list in order, arithmetic and
// geometric series, a list shuffled once when built, lists interleaved, and a
// closure asked for each value. A negative length or repeat count
// means endless.
#include "BrellinSynth/Patterns/PatternEngine.h"

#include "Platform/Precondition.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace brellin {

/// start + index * step, computed from the index so no error accumulates.
class SeriesPatternEngine final : public PatternEngine<double> {
public:
    SeriesPatternEngine(double start, double step, std::int64_t length) noexcept
        : _start(start), _step(step), _length(length) {}

    std::optional<double> next() override { return nextStep(); }
    PatternStep<double> nextStep() override;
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

    std::optional<double> next() override { return nextStep(); }
    PatternStep<double> nextStep() override;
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

    std::optional<T> next() override { return nextStep(); }
    PatternStep<T> nextStep() override {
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

/// The values in order, cycled `repeats` times. The first cycle starts at
/// `offset` (taken modulo the count, so -1 is the last value); every later
/// cycle, at the first value.
template <class T>
class SequencePatternEngine final : public PatternEngine<T> {
public:
    SequencePatternEngine(std::vector<T> values, std::int64_t repeats, std::int64_t offset)
        : _values(std::move(values)), _repeats(repeats) {
        const auto n = static_cast<std::int64_t>(_values.size());
        _offset = n > 0 ? ((offset % n) + n) % n : 0;
        _index = _offset;
    }

    std::optional<T> next() override { return nextStep(); }
    PatternStep<T> nextStep() override {
        if (isExhausted() || _values.empty()) return std::nullopt;
        T value = _values[static_cast<std::size_t>(_index)];
        if (++_index == static_cast<std::int64_t>(_values.size())) {
            _index = 0;
            ++_cycleCount;
        }
        return value;
    }
    void reset() override {
        _index = _offset;
        _cycleCount = 0;
    }
    /// An empty endless sequence is not exhausted, though it gives nothing.
    bool isExhausted() const override { return _repeats >= 0 && _cycleCount >= _repeats; }

private:
    std::vector<T> _values;
    std::int64_t _repeats;
    std::int64_t _offset = 0;
    std::int64_t _index = 0;
    std::int64_t _cycleCount = 0;
};

/// One value from each list in turn, the k-th round taking each list's
/// element k modulo its length; `repeats` rounds (-1: endless). Empty lists
/// are dropped when built.
template <class T>
class InterleavePatternEngine final : public PatternEngine<T> {
public:
    InterleavePatternEngine(std::vector<std::vector<T>> lists, std::int64_t repeats)
        : _lists(std::move(lists)), _repeats(repeats) {
        platform::precondition(repeats >= -1, "Interleave: repeats must be -1 (endless) or more");
        std::erase_if(_lists, [](const std::vector<T>& list) { return list.empty(); });
    }

    std::optional<T> next() override { return nextStep(); }
    PatternStep<T> nextStep() override {
        if (isExhausted()) return std::nullopt;
        const std::vector<T>& list = _lists[static_cast<std::size_t>(_innerStep)];
        T value = list[static_cast<std::size_t>(_outerStep % static_cast<std::int64_t>(list.size()))];
        if (++_innerStep == static_cast<std::int64_t>(_lists.size())) {
            _innerStep = 0;
            ++_outerStep;
        }
        return value;
    }
    void reset() override {
        _outerStep = 0;
        _innerStep = 0;
    }
    bool isExhausted() const override { return _lists.empty() || (_repeats >= 0 && _outerStep >= _repeats); }

private:
    std::vector<std::vector<T>> _lists;
    std::int64_t _repeats;
    std::int64_t _outerStep = 0;
    std::int64_t _innerStep = 0;
};

/// The body's values until it first gives none; a reset asks it again (the
/// body itself is not reset).
template <class T>
class ClosurePatternEngine final : public PatternEngine<T> {
public:
    explicit ClosurePatternEngine(std::function<std::optional<T>()> body) : _body(std::move(body)) {}

    std::optional<T> next() override { return nextStep(); }
    PatternStep<T> nextStep() override {
        if (_exhausted) return std::nullopt;
        std::optional<T> value = _body();
        if (!value) _exhausted = true;
        return value;
    }
    void reset() override { _exhausted = false; }
    bool isExhausted() const override { return _exhausted; }

private:
    std::function<std::optional<T>()> _body;
    bool _exhausted = false;
};

}  // namespace brellin
