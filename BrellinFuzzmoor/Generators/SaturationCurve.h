#pragma once
// The three static curves of the oversampled saturator, as a small value:
// `d` is the effective drive (already at least 0.0001) and `u` one up-sampled
// value.
//
//   tanhPostGainHardClip(low, high)   min(high, max(low, d * tanh(u)))
//   tanhPreGain                       tanh(d * u)
//   softClipNormalized                tanh(d * u) / tanh(d)
//
// All three are odd-symmetric (the clip when low = -high), so a symmetric
// signal gains no even harmonics. The drive is an output gain for the clip,
// where `low` and `high` are the output's limits; when low exceeds high the
// clip gives `high` whatever comes in.
#include <algorithm>
#include <cmath>

namespace fuzzmoor {

class SaturationCurve {
public:
    enum class Kind { tanhPostGainHardClip, tanhPreGain, softClipNormalized };

    static constexpr SaturationCurve tanhPostGainHardClip(double low, double high) {
        return SaturationCurve(Kind::tanhPostGainHardClip, low, high);
    }
    static constexpr SaturationCurve tanhPreGain() { return SaturationCurve(Kind::tanhPreGain, 0.0, 0.0); }
    static constexpr SaturationCurve softClipNormalized() {
        return SaturationCurve(Kind::softClipNormalized, 0.0, 0.0);
    }

    constexpr Kind kind() const { return _kind; }
    /// The clip's limits; 0 for the other two cases.
    constexpr double low() const { return _low; }
    constexpr double high() const { return _high; }

    /// The curve at `u` for the effective drive `d`.
    double operator()(double u, double d) const {
        switch (_kind) {
            case Kind::tanhPostGainHardClip: return clip(u, d, _low, _high);
            case Kind::tanhPreGain: return preGain(u, d);
            case Kind::softClipNormalized: return softClip(u, d, std::tanh(d));
        }
        return 0.0;
    }

    // The three shapes written out, for loops that choose the case once per
    // block; `tanhD` is tanh(d), constant while the drive is.
    static double clip(double u, double d, double low, double high) {
        // max before min, so a NaN product is caught at `low` and low > high gives high.
        return std::min(high, std::max(low, d * std::tanh(u)));
    }
    static double preGain(double u, double d) { return std::tanh(d * u); }
    // A quotient, not a product with 1 / tanh(d): u = +-1 then gives exactly +-1.
    static double softClip(double u, double d, double tanhD) { return std::tanh(d * u) / tanhD; }

    friend constexpr bool operator==(const SaturationCurve&, const SaturationCurve&) = default;

private:
    constexpr SaturationCurve(Kind kind, double low, double high) : _kind(kind), _low(low), _high(high) {}

    Kind _kind;
    double _low;
    double _high;
};

}  // namespace fuzzmoor
