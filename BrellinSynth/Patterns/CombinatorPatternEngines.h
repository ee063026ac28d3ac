#pragma once
// Engines built from other patterns: one after another, in turn, chosen by an
// index pattern, gathered into tuples, repeated, limited, with values dropped,
// filtered, mapped or stuttered. Sources are held by handle, so a source
// shared with another holder advances once per next() from either. A latch is
// set only by an absent value from a source and holds until reset().
#include "BrellinSynth/Patterns/PatternHandle.h"

#include "Platform/Precondition.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace brellin {

/// The most source draws one next() of Filter or Stutter makes. Over an
/// endless source that never satisfies them they would otherwise never
/// return; at the bound the call gives none, sets no latch, and the next call
/// tries again.
inline constexpr int patternDrawBound = 1024;

/// Each pattern to its end, in order.
template <class T>
class ConcatenatePatternEngine final : public PatternEngine<T> {
public:
    explicit ConcatenatePatternEngine(std::vector<Pattern<T>> patterns) : _patterns(std::move(patterns)) {}

    std::optional<T> next() override { return nextStep(); }
    PatternStep<T> nextStep() override {
        while (_activeIndex < static_cast<std::int64_t>(_patterns.size())) {
            if (std::optional<T> value = _patterns[static_cast<std::size_t>(_activeIndex)].next()) return value;
            ++_activeIndex;
        }
        return std::nullopt;
    }
    void reset() override {
        for (Pattern<T>& p : _patterns) p.reset();
        _activeIndex = 0;
    }
    bool isExhausted() const override { return _activeIndex >= static_cast<std::int64_t>(_patterns.size()); }

private:
    std::vector<Pattern<T>> _patterns;
    std::int64_t _activeIndex = 0;
};

/// One value from each pattern in turn, skipping those that have ended.
template <class T>
class RoundRobinPatternEngine final : public PatternEngine<T> {
public:
    explicit RoundRobinPatternEngine(std::vector<Pattern<T>> patterns)
        : _patterns(std::move(patterns)),
          _alive(_patterns.size(), true),
          _aliveCount(static_cast<std::int64_t>(_patterns.size())) {}

    std::optional<T> next() override { return nextStep(); }
    PatternStep<T> nextStep() override {
        if (_aliveCount < 1) return std::nullopt;
        const auto n = static_cast<std::int64_t>(_patterns.size());
        std::int64_t tries = 0;
        for (;;) {
            const std::int64_t pos = _cursor;
            _cursor = (pos + 1) % n;
            if (!_alive[static_cast<std::size_t>(pos)]) {
                if (++tries == n) return std::nullopt;
                continue;
            }
            if (std::optional<T> value = _patterns[static_cast<std::size_t>(pos)].next()) return value;
            _alive[static_cast<std::size_t>(pos)] = false;
            if (--_aliveCount <= 0) return std::nullopt;
            tries = 0;
        }
    }
    void reset() override {
        for (Pattern<T>& p : _patterns) p.reset();
        std::fill(_alive.begin(), _alive.end(), true);
        _aliveCount = static_cast<std::int64_t>(_patterns.size());
        _cursor = 0;
    }
    bool isExhausted() const override { return _aliveCount == 0; }

private:
    std::vector<Pattern<T>> _patterns;
    std::vector<bool> _alive;
    std::int64_t _cursor = 0;
    std::int64_t _aliveCount;
};

/// The next value of the pattern the index pattern names. An absent or
/// out-of-range index, or an ended chosen pattern, ends the switch until reset.
template <class T>
class SwitchPatternEngine final : public PatternEngine<T> {
public:
    SwitchPatternEngine(std::vector<Pattern<T>> patterns, Pattern<std::int64_t> indexPattern)
        : _patterns(std::move(patterns)), _indexPattern(std::move(indexPattern)) {}

    std::optional<T> next() override { return nextStep(); }
    PatternStep<T> nextStep() override {
        if (_exhaustedLatch) return std::nullopt;
        const std::optional<std::int64_t> i = _indexPattern.next();
        if (!i || *i < 0 || *i >= static_cast<std::int64_t>(_patterns.size())) {
            _exhaustedLatch = true;
            return std::nullopt;
        }
        std::optional<T> value = _patterns[static_cast<std::size_t>(*i)].next();
        if (!value) _exhaustedLatch = true;
        return value;
    }
    void reset() override {
        for (Pattern<T>& p : _patterns) p.reset();
        _indexPattern.reset();
        _exhaustedLatch = false;
    }
    bool isExhausted() const override { return _exhaustedLatch; }

private:
    std::vector<Pattern<T>> _patterns;
    Pattern<std::int64_t> _indexPattern;
    bool _exhaustedLatch = false;
};

/// One value of every pattern, in order, as a vector (allocated per value).
/// The first absent value ends the tuples; values taken before it are dropped.
template <class T>
class TuplePatternEngine final : public PatternEngine<std::vector<T>> {
public:
    explicit TuplePatternEngine(std::vector<Pattern<T>> patterns) : _patterns(std::move(patterns)) {}

    std::optional<std::vector<T>> next() override {
        if (_exhaustedLatch) return std::nullopt;
        if (_patterns.empty()) {
            _exhaustedLatch = true;
            return std::nullopt;
        }
        std::vector<T> values;
        values.reserve(_patterns.size());
        for (Pattern<T>& p : _patterns) {
            std::optional<T> value = p.next();
            if (!value) {
                _exhaustedLatch = true;
                return std::nullopt;
            }
            values.push_back(std::move(*value));
        }
        return values;
    }
    void reset() override {
        for (Pattern<T>& p : _patterns) p.reset();
        _exhaustedLatch = false;
    }
    bool isExhausted() const override { return _exhaustedLatch; }

private:
    std::vector<Pattern<T>> _patterns;
    bool _exhaustedLatch = false;
};

/// The pattern played `count` times (-1: endless), reset between plays. A
/// pattern that gives nothing even right after a reset ends it.
template <class T>
class RepeatPatternEngine final : public PatternEngine<T> {
public:
    RepeatPatternEngine(Pattern<T> pattern, std::int64_t count) : _pattern(std::move(pattern)), _count(count) {
        platform::precondition(count >= -1, "Repeat: count must be -1 (endless) or more");
    }

    std::optional<T> next() override { return nextStep(); }
    PatternStep<T> nextStep() override {
        if (isExhausted()) return std::nullopt;
        if (std::optional<T> value = _pattern.next()) return value;
        ++_cycleIndex;
        if (_count < 0 || _cycleIndex < _count) {
            _pattern.reset();
            if (std::optional<T> value = _pattern.next()) return value;
            _exhaustedLatch = true;
        }
        return std::nullopt;
    }
    void reset() override {
        _cycleIndex = 0;
        _exhaustedLatch = false;
        _pattern.reset();
    }
    bool isExhausted() const override { return _exhaustedLatch || (_count >= 0 && _cycleIndex >= _count); }

private:
    Pattern<T> _pattern;
    std::int64_t _count;
    std::int64_t _cycleIndex = 0;
    bool _exhaustedLatch = false;
};

/// At most `count` values of the pattern.
template <class T>
class LimitPatternEngine final : public PatternEngine<T> {
public:
    LimitPatternEngine(Pattern<T> pattern, std::int64_t count) : _pattern(std::move(pattern)), _count(count) {
        platform::precondition(count >= 0, "Limit: count must be 0 or more");
    }

    std::optional<T> next() override { return nextStep(); }
    PatternStep<T> nextStep() override {
        if (isExhausted()) return std::nullopt;
        std::optional<T> value = _pattern.next();
        if (!value) {
            _exhaustedLatch = true;
            return std::nullopt;
        }
        ++_index;
        return value;
    }
    void reset() override {
        _index = 0;
        _exhaustedLatch = false;
        _pattern.reset();
    }
    bool isExhausted() const override { return _exhaustedLatch || _index >= _count; }

private:
    Pattern<T> _pattern;
    std::int64_t _count;
    std::int64_t _index = 0;
    bool _exhaustedLatch = false;
};

/// The pattern without its first `count` values.
template <class T>
class DropPatternEngine final : public PatternEngine<T> {
public:
    DropPatternEngine(Pattern<T> pattern, std::int64_t count)
        : _pattern(std::move(pattern)), _dropCount(count), _dropsRemaining(count) {
        platform::precondition(count >= 0, "Drop: count must be 0 or more");
    }

    std::optional<T> next() override { return nextStep(); }
    PatternStep<T> nextStep() override {
        while (_dropsRemaining > 0) {
            if (!_pattern.next()) {
                _dropsRemaining = 0;
                return std::nullopt;
            }
            --_dropsRemaining;
        }
        return _pattern.next();
    }
    void reset() override {
        _pattern.reset();
        _dropsRemaining = _dropCount;
    }
    bool isExhausted() const override { return _dropsRemaining > 0 ? false : _pattern.isExhausted(); }

    std::int64_t dropsRemaining() const { return _dropsRemaining; }

private:
    Pattern<T> _pattern;
    std::int64_t _dropCount;
    std::int64_t _dropsRemaining;
};

/// The pattern's values for which the predicate holds.
template <class T>
class FilterPatternEngine final : public PatternEngine<T> {
public:
    FilterPatternEngine(Pattern<T> pattern, std::function<bool(const T&)> predicate)
        : _pattern(std::move(pattern)), _predicate(std::move(predicate)) {}

    std::optional<T> next() override { return nextStep(); }
    PatternStep<T> nextStep() override {
        for (int draws = 0; draws < patternDrawBound; ++draws) {
            std::optional<T> value = _pattern.next();
            if (!value || _predicate(*value)) return value;
        }
        return std::nullopt;
    }
    void reset() override { _pattern.reset(); }
    bool isExhausted() const override { return _pattern.isExhausted(); }

private:
    Pattern<T> _pattern;
    std::function<bool(const T&)> _predicate;
};

/// transform(v) for each value v of a pattern of `Source`.
template <class T, class Source>
class MapPatternEngine final : public PatternEngine<T> {
public:
    MapPatternEngine(Pattern<Source> pattern, std::function<T(const Source&)> transform)
        : _pattern(std::move(pattern)), _transform(std::move(transform)) {}

    std::optional<T> next() override { return nextStep(); }
    PatternStep<T> nextStep() override {
        std::optional<Source> value = _pattern.next();
        if (!value) return std::nullopt;
        return _transform(*value);
    }
    void reset() override { _pattern.reset(); }
    bool isExhausted() const override { return _pattern.isExhausted(); }

private:
    Pattern<Source> _pattern;
    std::function<T(const Source&)> _transform;
};

/// Each value of the pattern given as many times as the count pattern says;
/// a count below 1 skips the value.
template <class T>
class StutterPatternEngine final : public PatternEngine<T> {
public:
    StutterPatternEngine(Pattern<T> pattern, Pattern<std::int64_t> countPattern)
        : _pattern(std::move(pattern)), _countPattern(std::move(countPattern)) {}

    std::optional<T> next() override { return nextStep(); }
    PatternStep<T> nextStep() override {
        if (_exhaustedLatch) return std::nullopt;
        for (int draws = 0; _remainingRepeats < 1; ++draws) {
            if (draws == patternDrawBound) return std::nullopt;
            std::optional<T> value = _pattern.next();
            const std::optional<std::int64_t> count = value ? _countPattern.next() : std::nullopt;
            if (!count) {
                _exhaustedLatch = true;
                return std::nullopt;
            }
            _currentValue = std::move(value);
            _remainingRepeats = *count;
        }
        if (!_currentValue) {
            _exhaustedLatch = true;
            return std::nullopt;
        }
        --_remainingRepeats;
        return _currentValue;
    }
    void reset() override {
        _pattern.reset();
        _countPattern.reset();
        _currentValue.reset();
        _remainingRepeats = 0;
        _exhaustedLatch = false;
    }
    bool isExhausted() const override { return _exhaustedLatch; }

private:
    Pattern<T> _pattern;
    Pattern<std::int64_t> _countPattern;
    std::optional<T> _currentValue;
    std::int64_t _remainingRepeats = 0;
    bool _exhaustedLatch = false;
};

}  // namespace brellin
