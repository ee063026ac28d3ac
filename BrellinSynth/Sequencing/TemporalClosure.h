#pragma once
// An algorithm written as one function of the elapsed time, the counter and
// the caller's random state. The first time it answers nothing it is spent
// until reset.
#include "BrellinSynth/Sequencing/TemporalAlgorithm.h"

#include <functional>
#include <optional>

namespace brellin {

class TemporalClosure final : public TemporalAlgorithm {
public:
    using Body = std::function<std::optional<double>(double elapsed, std::int64_t counter, std::uint64_t& rng)>;

    explicit TemporalClosure(Body body);

    std::optional<double> nextValue(double elapsed, std::int64_t counter, std::uint64_t& rng) override;
    void reset() override { _exhausted = false; }
    bool isExhausted() const override { return _exhausted; }

private:
    Body _body;
    bool _exhausted = false;
};

}  // namespace brellin
