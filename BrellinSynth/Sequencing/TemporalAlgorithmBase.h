#pragma once
// The common ground of the algorithms that count their own deliveries against
// a repeat count (a negative count is endless). Each subclass answers nothing
// once the count is reached and counts a value only when it delivers one.
#include "BrellinSynth/Sequencing/TemporalAlgorithm.h"

#include <cstdint>

namespace brellin {

class TemporalAlgorithmBase : public TemporalAlgorithm {
public:
    std::int64_t repeats() const { return _repeats; }
    void setRepeats(std::int64_t repeats) { _repeats = repeats; }
    std::int64_t callCount() const { return _callCount; }

    bool isExhausted() const override { return _repeats >= 0 && _callCount >= _repeats; }
    void reset() override { _callCount = 0; }

protected:
    explicit TemporalAlgorithmBase(std::int64_t repeats) : _repeats(repeats) {}

    /// Counts one delivered value and passes it on.
    double delivered(double value) {
        ++_callCount;
        return value;
    }

private:
    std::int64_t _repeats;
    std::int64_t _callCount = 0;
};

}  // namespace brellin
