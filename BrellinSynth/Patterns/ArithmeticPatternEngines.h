#pragma once
// Engines that fold a pattern of doubles as it plays: running totals,
// neighbour differences and one-pole smoothing. They keep no latch: an absent
// source value passes through and leaves their state as it was.
#include "BrellinSynth/Patterns/PatternHandle.h"

#include <optional>
#include <utility>

namespace brellin {

/// initial + v1, + v2, ... A NaN from the source poisons the total until reset.
class AccumulatePatternEngine final : public PatternEngine<double> {
public:
    AccumulatePatternEngine(Pattern<double> pattern, double initial)
        : _pattern(std::move(pattern)), _initial(initial), _total(initial) {}

    std::optional<double> next() override { return nextStep(); }
    PatternStep<double> nextStep() override;
    void reset() override;
    bool isExhausted() const override { return _pattern.isExhausted(); }

private:
    Pattern<double> _pattern;
    double _initial;
    double _total;
};

/// The first value itself, then each value minus the one before.
class DifferencePatternEngine final : public PatternEngine<double> {
public:
    explicit DifferencePatternEngine(Pattern<double> pattern) : _pattern(std::move(pattern)) {}

    std::optional<double> next() override { return nextStep(); }
    PatternStep<double> nextStep() override;
    void reset() override;
    bool isExhausted() const override { return _pattern.isExhausted(); }

private:
    Pattern<double> _pattern;
    double _previous = 0.0;
    bool _hasPrevious = false;
};

/// The first value itself, then previous × coefficient + v × complement.
class SmoothPatternEngine final : public PatternEngine<double> {
public:
    SmoothPatternEngine(Pattern<double> pattern, double coefficient, double complement)
        : _pattern(std::move(pattern)), _coefficient(coefficient), _complement(complement) {}

    std::optional<double> next() override { return nextStep(); }
    PatternStep<double> nextStep() override;
    void reset() override;
    bool isExhausted() const override { return _pattern.isExhausted(); }

private:
    Pattern<double> _pattern;
    double _coefficient;
    double _complement;
    double _previous = 0.0;
    bool _hasPrevious = false;
};

}  // namespace brellin
