#pragma once
// The laws of the range-mapping families, shared by their audio and control
// forms so both give the same value for the same input. Each law takes the
// terms that depend on the bounds only once, when it is made for a compute;
// a sample is then evaluated as the formula is written, left to right, with
// libm's log, exp and pow.
#include "BrellinSynth/Generators/Math/CurveMapBase.h"
#include "BrellinSynth/Generators/Math/FourBoundMapBase.h"
#include "BrellinSynth/Generators/Math/OptionKinds.h"
#include "BrellinSynth/Generators/Math/SampleMap.h"

#include <cmath>
#include <limits>

namespace brellin::rangelaw {

/// (x - inLo) / (inHi - inLo) * (outHi - outLo) + outLo
struct LinLin {
    explicit LinLin(const FourBoundMapBase::Bounds& b)
        : inLo(b.inLo), inSpan(b.inHi - b.inLo), outSpan(b.outHi - b.outLo), outLo(b.outLo) {}
    double operator()(double x) const { return (x - inLo) / inSpan * outSpan + outLo; }
    /// What a sample the input lacks reads as.
    double missingInput() const { return 0.0; }

    double inLo, inSpan, outSpan, outLo;
};

/// exp((x - inLo) / (inHi - inLo) * ln(outHi / outLo)) * outLo
struct LinExp {
    explicit LinExp(const FourBoundMapBase::Bounds& b)
        : inLo(b.inLo), inSpan(b.inHi - b.inLo), outLogRatio(std::log(b.outHi / b.outLo)), outLo(b.outLo) {}
    double operator()(double x) const { return std::exp((x - inLo) / inSpan * outLogRatio) * outLo; }
    double missingInput() const { return 0.0; }

    double inLo, inSpan, outLogRatio, outLo;
};

/// ln(x / inLo) / ln(inHi / inLo) * (outHi - outLo) + outLo
struct ExpLin {
    explicit ExpLin(const FourBoundMapBase::Bounds& b)
        : inLo(b.inLo), inLogRatio(std::log(b.inHi / b.inLo)), outSpan(b.outHi - b.outLo), outLo(b.outLo) {}
    double operator()(double x) const { return std::log(x / inLo) / inLogRatio * outSpan + outLo; }
    /// inLo: a missing sample lands on outLo.
    double missingInput() const { return inLo; }

    double inLo, inLogRatio, outSpan, outLo;
};

/// exp(ln(x / inLo) / ln(inHi / inLo) * ln(outHi / outLo)) * outLo
struct ExpExp {
    explicit ExpExp(const FourBoundMapBase::Bounds& b)
        : inLo(b.inLo),
          inLogRatio(std::log(b.inHi / b.inLo)),
          outLogRatio(std::log(b.outHi / b.outLo)),
          outLo(b.outLo) {}
    double operator()(double x) const { return std::exp(std::log(x / inLo) / inLogRatio * outLogRatio) * outLo; }
    double missingInput() const { return inLo; }

    double inLo, inLogRatio, outLogRatio, outLo;
};

/// An audio compute of a four-bound family: the signal pulled, then the bounds
/// read. Each of these laws costs a logarithm or an exponential a sample, so
/// a sample equal to the one before takes the same image again: a held input
/// (a control-rate value mapped at audio rate) costs one evaluation a run.
template <class Law>
void mapBlock(const FourBoundMapBase& map, const SynthGraph& graph, int count, double* out) {
    const InputSamples in = map.in().readAllowingShortPull(graph, count, true);
    const Law law(map.readBounds(graph));
    // NaN never equals itself, so it is evaluated afresh; +0 and -0 have one image.
    double last = std::numeric_limits<double>::quiet_NaN();
    double image = 0.0;
    const auto reusing = [&law, &last, &image](double x) {
        if (!(x == last)) {
            last = x;
            image = law(x);
        }
        return image;
    };
    mapSamples(in, out, count, law.missingInput(), reusing);
}

/// A control compute's value: the bounds read, then the signal's scalar.
template <class Law>
double mapValue(const FourBoundMapBase& map, const SynthGraph& graph) {
    const Law law(map.readBounds(graph));
    return law(map.in().floatValue(graph));
}

/// Below this magnitude a `curve` curvature counts as straight (strictly below).
inline constexpr double straightCurvature = 0.0001;

/// Calls `use` with the law of `curve` from position u to output for this
/// compute's bounds, one law type per case, so the per-sample loop `use` runs
/// never branches on the case.
template <class Use>
void withCurveLaw(const RangeCurve& curve, double low, double high, Use&& use) {
    const double span = high - low;
    const auto straight = [span, low](double u) { return u * span + low; };
    switch (curve.kind()) {
        case RangeCurve::Case::power: {
            const double p = curve.payload();
            use([p, span, low](double u) { return std::pow(u, p) * span + low; });
            return;
        }
        case RangeCurve::Case::curve: {
            const double c = curve.payload();
            if (std::fabs(c) < straightCurvature) {
                use(straight);
                return;
            }
            const double denominator = 1.0 - std::exp(c);
            use([c, span, denominator, low](double u) { return (1.0 - std::exp(u * c)) * span / denominator + low; });
            return;
        }
        case RangeCurve::Case::linear: use(straight); return;
        case RangeCurve::Case::exponential: {
            const double logRatio = std::log(high / low);
            use([logRatio, low](double u) { return std::exp(u * logRatio) * low; });
            return;
        }
    }
}

}  // namespace brellin::rangelaw

namespace brellin {

template <class Position>
void CurveMapBase::mapBlock(const SynthGraph& graph, int count, double* out, Position position) const {
    const InputSamples in = _in.readAllowingShortPull(graph, count, true);
    const double low = heldBound(_low, _lowIsGenerator, graph, count);
    const double high = heldBound(_high, _highIsGenerator, graph, count);
    rangelaw::withCurveLaw(_curve, low, high, [&](const auto& law) {
        mapSamples(in, out, count, 0.0, [&](double x) { return law(position(x)); });
    });
}

template <class Position>
double CurveMapBase::mapValue(const SynthGraph& graph, int count, Position position) const {
    const double low = heldBound(_low, _lowIsGenerator, graph, count);
    const double high = heldBound(_high, _highIsGenerator, graph, count);
    const double u = position(_in.floatValue(graph));
    double value = 0.0;
    rangelaw::withCurveLaw(_curve, low, high, [&](const auto& law) { value = law(u); });
    return value;
}

}  // namespace brellin
