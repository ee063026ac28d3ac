#pragma once
// The pull protocol of control-side value generators: each call gives the
// next value for the caller's elapsed time and counter, or nothing once the
// algorithm is spent. Algorithms own no randomness: they step the xorshift
// state the caller passes in, so one algorithm can serve several streams.
#include <cstdint>
#include <optional>

namespace brellin {

class TemporalAlgorithm {
public:
    virtual ~TemporalAlgorithm() = default;

    virtual std::optional<double> nextValue(double elapsed, std::int64_t counter, std::uint64_t& rng) = 0;
    virtual void reset() = 0;
    virtual bool isExhausted() const = 0;
};

}  // namespace brellin
