/*
 * Turns a user's curve into the form that evaluation switches on. Named shapes need only a kind; a
 * custom curve also gets its exponential constants, unless it is flat enough to stay linear.
 */
#include "BrellinSynth/Envelopes/EnvelopeSegmentCurve.h"

namespace brellin {

namespace {

// Below these the parametric formula divides by (nearly) zero; the curve is a
// straight line to any precision that matters anyway.
constexpr double smallestParametricCurvature = 0.001;
constexpr double smallestParametricDenominator = 1e-10;

// Mapped case by case because the two enums are ordered differently: `step` is 4 in the curve's
// cases but 7 among the kinds.
EnvelopeSegmentCurve::Kind namedKind(EnvelopeCurve::Case curveCase) {
    using Kind = EnvelopeSegmentCurve::Kind;
    switch (curveCase) {
        case EnvelopeCurve::Case::lin:
            return Kind::linear;
        case EnvelopeCurve::Case::exponential:
            return Kind::trueExponential;
        case EnvelopeCurve::Case::sine:
            return Kind::sine;
        case EnvelopeCurve::Case::welch:
            return Kind::welch;
        case EnvelopeCurve::Case::step:
            return Kind::step;
        case EnvelopeCurve::Case::hold:
            return Kind::hold;
        case EnvelopeCurve::Case::squared:
            return Kind::squared;
        case EnvelopeCurve::Case::cubed:
            return Kind::cubed;
        case EnvelopeCurve::Case::custom:
            break;
    }
    return Kind::linear;
}

}  // namespace

EnvelopeSegmentCurve::EnvelopeSegmentCurve(const EnvelopeCurve& curve) {
    if (!curve.isCustom()) {
        _kind = namedKind(curve.curveCase());
        return;
    }
    const double p = curve.parameter();
    const double endExp = std::exp(p);
    const double denom = 1.0 - endExp;
    // When this fails, the member defaults stand and the curve is linear, as for a parameter of
    // 0.0005. A parameter of -4 passes with a denominator of about 0.982, and halfway through the
    // segment the level has covered about 0.88 of the change.
    if (std::abs(p) > smallestParametricCurvature && std::abs(denom) > smallestParametricDenominator) {
        _kind = Kind::parametric;
        _denom = denom;
        _endExp = endExp;
        _paramCurve = p;
    }
}

}  // namespace brellin
