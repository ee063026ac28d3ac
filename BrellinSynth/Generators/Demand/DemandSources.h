#pragma once
// The value sources a Demand generator can ask. Counts are signed 64-bit: a
// negative length or repeat count means endless. Random sources own their
// xorshift state; unseeded ones seed from seedTicks(), and a zero seed is
// replaced, since the step never leaves 0.
#include "BrellinSynth/Generators/Demand/DemandGenerator.h"
#include "BrellinSynth/Patterns/RandomPatternEngines.h"
#include "BrellinSynth/Patterns/ValuePatternEngines.h"
#include "BrellinSynth/Random/BrellinRandom.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace brellin {

/// The values in order, cycled `repeats` times.
class DemandSequence final : public DemandGenerator {
public:
    DemandSequence(std::vector<double> values, std::int64_t repeats);

    std::optional<double> nextValue() override;
    void reset() override;
    bool isExhausted() const override;

private:
    std::vector<double> _values;
    std::int64_t _repeats;
    std::int64_t _index = 0;
    std::int64_t _cycleCount = 0;
};

/// A source that hands every request to the engine it owns.
template <class Engine>
class EngineDemand : public DemandGenerator {
public:
    std::optional<double> nextValue() override { return _engine.next(); }
    void reset() override { _engine.reset(); }
    bool isExhausted() const override { return _engine.isExhausted(); }

    Engine& engine() { return _engine; }

protected:
    template <class... Args>
    explicit EngineDemand(Args&&... args) : _engine(std::forward<Args>(args)...) {}

    Engine _engine;
};

/// start + index * step for `length` values.
class DemandSeries final : public EngineDemand<SeriesPatternEngine> {
public:
    DemandSeries(double start, double step, std::int64_t length) : EngineDemand(start, step, length) {}
};

/// start, start * ratio, ... for `length` values.
class DemandGeometric final : public EngineDemand<GeometricPatternEngine> {
public:
    DemandGeometric(double start, double ratio, std::int64_t length) : EngineDemand(start, ratio, length) {}
};

/// A random walk within low...high, at most `step` per value; it starts from
/// `start`, or from the middle of the range without one.
class DemandBrownian final : public EngineDemand<BrownianPatternEngine> {
public:
    DemandBrownian(double low, double high, double step, std::optional<double> start, std::int64_t length,
                   std::optional<std::uint64_t> seed = std::nullopt)
        : EngineDemand(low, high, step, start ? *start : (low + high) * 0.5, length, seed) {}
};

class DemandUniformRandom final : public EngineDemand<UniformRandomPatternEngine> {
public:
    DemandUniformRandom(double low, double high, std::int64_t length, std::optional<std::uint64_t> seed = std::nullopt)
        : EngineDemand(low, high, length, seed) {}
};

/// A random value of the list per request, `repeats` requests in all. A reset
/// restarts the count; the random state runs on.
class DemandRandom final : public DemandGenerator {
public:
    DemandRandom(std::vector<double> values, std::int64_t repeats, std::optional<std::uint64_t> seed = std::nullopt);

    std::optional<double> nextValue() override;
    void reset() override { _responseCount = 0; }
    bool isExhausted() const override { return _repeats >= 0 && _responseCount >= _repeats; }

    BrellinRandom& random() { return _random; }

private:
    std::vector<double> _values;
    std::int64_t _repeats;
    std::int64_t _responseCount = 0;
    BrellinRandom _random;
};

/// As DemandRandom, never the same position twice in a row.
class DemandNonRepeatingRandom final : public EngineDemand<NonRepeatingRandomPatternEngine<double>> {
public:
    DemandNonRepeatingRandom(std::vector<double> values, std::int64_t repeats,
                             std::optional<std::uint64_t> seed = std::nullopt)
        : EngineDemand(std::move(values), repeats, seed) {}
};

/// As DemandRandom, each value chosen in proportion to its weight. Stops the
/// program without values, with a weight count that differs from the value
/// count, a negative or non-finite weight, or a total of 0.
class DemandWeightedRandom final : public EngineDemand<WeightedRandomPatternEngine<double>> {
public:
    DemandWeightedRandom(std::vector<double> values, const std::vector<double>& weights, std::int64_t repeats,
                         std::optional<std::uint64_t> seed = std::nullopt)
        : EngineDemand(std::move(values), weights, repeats, seed) {}
};

/// The values in one order drawn when built, cycled `repeats` times.
class DemandShuffle final : public EngineDemand<ShufflePatternEngine<double>> {
public:
    DemandShuffle(std::vector<double> values, std::int64_t repeats, std::optional<std::uint64_t> seed = std::nullopt)
        : EngineDemand(std::move(values), repeats, seed) {}
};

/// Each source in turn until it gives nothing, without a gap between them.
class DemandConcatenate final : public DemandGenerator {
public:
    /// No source may be null.
    explicit DemandConcatenate(std::vector<std::shared_ptr<DemandGenerator>> demands);

    std::optional<double> nextValue() override;
    void reset() override;
    bool isExhausted() const override { return _activeIndex >= static_cast<std::int64_t>(_demands.size()); }

private:
    std::vector<std::shared_ptr<DemandGenerator>> _demands;
    std::int64_t _activeIndex = 0;
};

/// Every value of the source `count` times. Exhausted only from the request
/// that found the source empty.
class DemandStutter final : public DemandGenerator {
public:
    /// `count` must be at least 1 and the source not null.
    DemandStutter(std::shared_ptr<DemandGenerator> demand, std::int64_t count);

    std::optional<double> nextValue() override;
    void reset() override;
    bool isExhausted() const override { return _exhaustedLatch; }

private:
    std::shared_ptr<DemandGenerator> _demand;
    std::int64_t _count;
    double _currentValue = 0.0;
    std::int64_t _remainingRepeats = 0;
    bool _exhaustedLatch = false;
};

/// Each request asks the index source and then the source at the floor of its
/// value. A missing index, one outside the sources (NaN and infinities
/// included) or a source with nothing to give ends the switch until reset.
class DemandSwitch final : public DemandGenerator {
public:
    /// No source may be null.
    DemandSwitch(std::vector<std::shared_ptr<DemandGenerator>> demands, std::shared_ptr<DemandGenerator> index);

    std::optional<double> nextValue() override;
    void reset() override;
    bool isExhausted() const override { return _exhaustedLatch; }

private:
    std::vector<std::shared_ptr<DemandGenerator>> _demands;
    std::shared_ptr<DemandGenerator> _indexSource;
    bool _exhaustedLatch = false;
};

}  // namespace brellin
