#pragma once
// The step the dynamic stochastic oscillators take at a segment boundary: one
// signed draw of a distribution kind, scaled by a parameter, on the
// generator's own xorshift state. Its table is the family's own (the landed
// `sample()` scales its kinds differently).
//
//   const GendyStep step(DistributionKind::cauchy, 0.5);   // once per block
//   _amps[i] = std::clamp(_amps[i] + ampscale * step.draw(_rng), -1.0, 1.0);
//
// A parameter of 0 scales as the least positive double. Every uniform that
// feeds a logarithm or a power is kept at or above it, so a draw is never NaN
// for a finite parameter, though some kinds may return an infinity (expRand
// at a parameter of 0, logistic on a uniform of exactly 1): the callers'
// barriers clamp those.
#include "BrellinSynth/Random/BrellinRandom.h"
#include "BrellinSynth/Random/DistributionKind.h"

namespace brellin {

/// One kind and parameter, with what the draw derives from the parameter
/// worked out once: a block's boundaries all draw from the same step.
class GendyStep {
public:
    GendyStep(DistributionKind kind, double param) noexcept;

    /// One step on `random`, its uniforms taken in the table's order.
    double draw(BrellinRandom& random) const noexcept;

    DistributionKind kind() const noexcept { return _kind; }
    /// |param|, or the least positive double when that is 0.
    double scale() const noexcept { return _a; }

private:
    DistributionKind _kind;
    double _a;
    // What a kind derives from a: expRand's bounds (lo, hi / lo), exponential's
    // divisor, alaplace's two slopes, hcos's factor, poisson's divisor,
    // betaRand's shape.
    double _first = 0.0;
    double _second = 0.0;
};

/// One step of `kind` with parameter `param` on `random`, which advances.
inline double gendyDraw(DistributionKind kind, BrellinRandom& random, double param) noexcept {
    return GendyStep(kind, param).draw(random);
}

}  // namespace brellin
