#pragma once
// A control value going from `start` to `end` in `dur` seconds along an
// exponential curve (start x (end / start)^f), then applying its DoneAction.
// Both ends must be non-zero and of one sign; anything else stops the program
// at construction. The block of arrival ends on the curve's value at 1 (exact
// up to the rounding of the logarithms); later blocks hold `end` itself.
#include "BrellinSynth/Generators/Envelopes/Line.h"

namespace brellin::ExponentialLine {

using Parameters = LineParameters;

class Control final : public LineBase {
    struct Passkey {
        explicit Passkey() = default;
    };

public:
    static std::shared_ptr<Control> make(const Parameters& parameters);
    Control(Passkey, const Parameters& parameters);

private:
    double valueAt(double fraction) const override;

    double _sign;
    double _logAbsStart;
    double _logAbsEnd;
};

}  // namespace brellin::ExponentialLine
