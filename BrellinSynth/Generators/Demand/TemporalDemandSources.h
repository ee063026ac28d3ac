#pragma once
// Sources for TimedDemand whose parameters may follow envelopes over the time
// since the first trigger: a bounded random walk and a tendency mask. Each
// owns its xorshift state (unseeded: the seed tick source; zero is replaced),
// which runs on across resets. A negative repeat count means endless.
#include "BrellinSynth/Envelopes/Envelope.h"
#include "BrellinSynth/Generators/Demand/TimedDemand.h"
#include "BrellinSynth/Random/BrellinRandom.h"
#include "BrellinSynth/Random/DistributionKind.h"

#include <cstdint>
#include <optional>
#include <utility>
#include <variant>

namespace brellin {

/// A constant, or an envelope read at the elapsed time. Evaluated in place,
/// so resolving allocates nothing.
class RTTemporalParameter {
public:
    RTTemporalParameter(double value) : _value(value) {}  // NOLINT: a constant converts implicitly
    RTTemporalParameter(Envelope envelope) : _value(std::move(envelope)) {}  // NOLINT

    double resolve(double elapsed) const {
        if (const double* constant = std::get_if<double>(&_value)) return *constant;
        return std::get<Envelope>(_value).valueAtTime(elapsed);
    }

private:
    std::variant<double, Envelope> _value;
};

/// Each value is the one before moved by up to |step|, kept between lo and hi
/// (either may be the larger). It starts from `start`, or from the middle of
/// lo and hi when there is none, and from the middle again after every reset.
class DemandTemporalBrownian final : public TimedDemandGenerator {
public:
    DemandTemporalBrownian(RTTemporalParameter lo, RTTemporalParameter hi, RTTemporalParameter stepSize,
                           std::optional<double> start, std::int64_t repeats, std::optional<std::uint64_t> seed);

    using TimedDemandGenerator::nextValue;
    std::optional<double> nextValue(double elapsedSeconds, std::int64_t counter) override;
    void reset() override;
    bool isExhausted() const override { return _repeats >= 0 && _callCount >= _repeats; }

private:
    RTTemporalParameter _lo;
    RTTemporalParameter _hi;
    RTTemporalParameter _stepSize;
    std::int64_t _repeats;
    double _current = 0.0;
    std::int64_t _callCount = 0;
    bool _initialised = false;
    BrellinRandom _rng;
};

/// One draw of a distribution whose parameters are read at the elapsed time.
class DemandTemporalTendency final : public TimedDemandGenerator {
public:
    DemandTemporalTendency(DistributionKind distribution, RTTemporalParameter parX, RTTemporalParameter parY,
                           std::optional<RTTemporalParameter> parA, std::optional<RTTemporalParameter> parB,
                           std::int64_t repeats, std::optional<std::uint64_t> seed);

    using TimedDemandGenerator::nextValue;
    std::optional<double> nextValue(double elapsedSeconds, std::int64_t counter) override;
    void reset() override { _callCount = 0; }
    bool isExhausted() const override { return _repeats >= 0 && _callCount >= _repeats; }

private:
    DistributionKind _distribution;
    RTTemporalParameter _parX;
    RTTemporalParameter _parY;
    std::optional<RTTemporalParameter> _parA;
    std::optional<RTTemporalParameter> _parB;
    std::int64_t _repeats;
    std::int64_t _callCount = 0;
    BrellinRandom _rng;
};

}  // namespace brellin
