#pragma once
// The three small records of the engine's scalar filter code: a biquad's
// coefficients and its Direct Form I memory, and the memory of a first-order
// section. The cookbook biquads, the raw sections and the Butterworth section
// engine share them as they are.
namespace brellin {

/// b0, b1, b2, a1 and a2, each already divided by a0 (a0 itself is not kept).
/// A biquad computes y = nb0 x + nb1 x1 + nb2 x2 - na1 y1 - na2 y2.
struct BiquadCoeffs {
    double nb0 = 0.0;
    double nb1 = 0.0;
    double nb2 = 0.0;
    double na1 = 0.0;
    double na2 = 0.0;

    friend bool operator==(const BiquadCoeffs&, const BiquadCoeffs&) = default;
};

/// The last two inputs and the last two outputs (x1 and y1 the most recent).
struct BiquadState {
    double x1 = 0.0;
    double x2 = 0.0;
    double y1 = 0.0;
    double y2 = 0.0;

    /// Stores y1 and y2 as 0 when their magnitude is below 1e-30, so a filter
    /// left in silence ends on exact zeros instead of denormals. The input
    /// memory is left as it is.
    void flushOutputs() {
        y1 = flushed(y1);
        y2 = flushed(y2);
    }
    static double flushed(double v) { return v < 1e-30 && v > -1e-30 ? 0.0 : v; }

    friend bool operator==(const BiquadState&, const BiquadState&) = default;
};

/// The last input and the last output of a first-order section.
struct FirstOrderState {
    double x1 = 0.0;
    double y1 = 0.0;

    /// Stores y1 as 0 when its magnitude is below 1e-30; x1 is left as it is.
    void flushOutput() { y1 = BiquadState::flushed(y1); }

    friend bool operator==(const FirstOrderState&, const FirstOrderState&) = default;
};

}  // namespace brellin
