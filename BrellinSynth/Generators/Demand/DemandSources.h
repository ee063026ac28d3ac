#pragma once
// The value sources a Demand generator can ask. Counts are signed 64-bit: a
// negative length or repeat count means endless. Random sources own their
// xorshift state; unseeded ones seed from seedTicks(), and a zero seed is
// replaced, since the step never leaves 0.
#include "BrellinSynth/Generators/Demand/DemandGenerator.h"

#include <cstdint>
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

}  // namespace brellin
