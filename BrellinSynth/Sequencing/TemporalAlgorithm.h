#pragma once
// The pull protocol of control-side value generators: each call gives the
// next value for the caller's elapsed time and counter, or nothing once the
// algorithm is spent. Algorithms own no randomness: they step the xorshift
// state the caller passes in, so one algorithm can serve several streams.
#include <cstdint>
#include <optional>

namespace brellin {

/// One pull's answer as plain members: g++ hands a returned optional<double>
/// back through a stack round trip that stalls the load, a plain pair comes
/// back in registers.
struct TemporalDraw {
    double value;
    bool present;
};

class TemporalAlgorithm {
public:
    virtual ~TemporalAlgorithm() = default;

    virtual std::optional<double> nextValue(double elapsed, std::int64_t counter, std::uint64_t& rng) = 0;
    /// The same pull as nextValue(); the hot algorithms override it and build
    /// nextValue() on it.
    virtual TemporalDraw draw(double elapsed, std::int64_t counter, std::uint64_t& rng) {
        const std::optional<double> value = nextValue(elapsed, counter, rng);
        return {value.value_or(0.0), value.has_value()};
    }
    virtual void reset() = 0;
    virtual bool isExhausted() const = 0;
};

}  // namespace brellin
