#pragma once
// An envelope curve prepared for evaluation, sample by sample if need be: the
// constants of a parametric curve (1 - e^p and e^p) are worked out once per
// segment, and `value` neither allocates nor fails, so the audio thread may
// call it.
#include "BrellinSynth/Envelopes/EnvelopeCurve.h"

#include <cmath>
#include <cstdint>
#include <numbers>

namespace brellin {

class EnvelopeSegmentCurve {
public:
    enum class Kind : std::uint8_t {
        linear,
        parametric,
        trueExponential,
        sine,
        welch,
        squared,
        cubed,
        step,
        hold,
    };

    /// Linear.
    constexpr EnvelopeSegmentCurve() = default;
    /// A custom parameter too close to 0 for 1 - e^p to divide by safely
    /// prepares as linear.
    explicit EnvelopeSegmentCurve(const EnvelopeCurve& curve);

    Kind kind() const { return _kind; }
    double denom() const { return _denom; }
    double endExp() const { return _endExp; }
    double paramCurve() const { return _paramCurve; }

    /// The level at `fraction` (0 ... 1) of a segment from `start` to `start + delta`.
    double value(double start, double delta, double fraction) const {
        switch (_kind) {
            case Kind::linear:
                return start + delta * fraction;
            case Kind::parametric:
                return start + delta * (1.0 - std::exp(fraction * _paramCurve)) / _denom;
            case Kind::trueExponential: {
                const double end = start + delta;
                // The ratio must be positive for the power; otherwise there is
                // no exponential between the two levels.
                if (start != 0.0 && end != 0.0 && (start > 0.0) == (end > 0.0))
                    return start * std::pow(end / start, fraction);
                return start + delta * fraction;
            }
            case Kind::sine:
                return start + delta * (1.0 - std::cos(fraction * std::numbers::pi)) * 0.5;
            case Kind::welch: {
                const double w = fraction * (std::numbers::pi * 0.5);
                return delta >= 0.0 ? start + delta * std::sin(w) : start + delta * (1.0 - std::cos(w));
            }
            case Kind::squared:
                return start + delta * fraction * fraction;
            case Kind::cubed:
                return start + delta * fraction * fraction * fraction;
            case Kind::step:
                return start + delta;
            case Kind::hold:
                return start;
        }
        return start + delta * fraction;
    }

private:
    Kind _kind = Kind::linear;
    double _denom = 1.0;
    double _endExp = 1.0;
    double _paramCurve = 0.0;
};

}  // namespace brellin
