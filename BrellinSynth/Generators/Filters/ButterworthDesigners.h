#pragma once
// The section designers of the Butterworth filters: plain functions of the
// cut-off (Hz), the section's Q and the sample rate, so that a section engine
// calls them on the render thread without allocating.
//
// A second-order designer is the bilinear transform of 1 / (s² + s/Q + 1)
// (the low-pass) or s² / (s² + s/Q + 1) (the high-pass), warped so that the
// cut-off lands where it is asked for. It does not clamp: a cut-off of 0 or
// less, above 0.5 × 0.999 × the rate, or NaN gives all five coefficients 0,
// which silences the section. A first-order designer clamps instead, to
// 1 Hz ... 0.4995 × the rate (NaN to 1 Hz), so an order-1 filter always filters.
#include "BrellinSynth/Generators/Filters/BiquadRecords.h"

namespace brellin {

/// y = b0 x + b1 x1 - na1 y1.
struct FirstOrderCoeffs {
    double b0 = 0.0;
    double b1 = 0.0;
    double na1 = 0.0;

    friend bool operator==(const FirstOrderCoeffs&, const FirstOrderCoeffs&) = default;
};

using FirstOrderDesigner = FirstOrderCoeffs (*)(double freq, double sampleRate);
using SecondOrderDesigner = BiquadCoeffs (*)(double freq, double q, double sampleRate);

/// The pair a section engine is built with: one response, both section kinds.
struct ButterworthDesigners {
    FirstOrderDesigner firstOrder = nullptr;
    SecondOrderDesigner secondOrder = nullptr;
};

FirstOrderCoeffs butterworthFirstOrderLowPass(double freq, double sampleRate);
FirstOrderCoeffs butterworthFirstOrderHighPass(double freq, double sampleRate);
BiquadCoeffs butterworthSecondOrderLowPass(double freq, double q, double sampleRate);
BiquadCoeffs butterworthSecondOrderHighPass(double freq, double q, double sampleRate);

inline constexpr ButterworthDesigners butterworthLowPassDesigners{&butterworthFirstOrderLowPass,
                                                                  &butterworthSecondOrderLowPass};
inline constexpr ButterworthDesigners butterworthHighPassDesigners{&butterworthFirstOrderHighPass,
                                                                   &butterworthSecondOrderHighPass};

}  // namespace brellin
