#pragma once
// The drive generators' arithmetic written out by hand, one sample at a time,
// for the reference loops the benchmarks time them against: the saturator's
// drive, cookbook biquads whose coefficients move by a delta each sample, the
// sample-and-hold and the bit rounding. The oversampled round trip is in
// HalfbandLoops.h.
#include "BrellinSynth/Generators/Filters/BiquadRecords.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace brellin::bench {

/// The saturator's drive as it counts: at least 0.0001, NaN as 0.0001.
inline double effectiveDrive(double drive) { return drive > 0.0001 ? drive : 0.0001; }

/// A Direct Form I biquad whose coefficients move from one set towards
/// another by an equal step each sample, as a biquad with a live parameter
/// runs a block; `begin` starts a block of `count` samples, `end` closes it.
struct PlainBiquad {
    BiquadCoeffs k;
    BiquadCoeffs delta;
    BiquadState s;

    void begin(const BiquadCoeffs& start, const BiquadCoeffs& finish, int count) {
        const double step = count >= 2 ? 1.0 / (count - 1) : 0.0;
        k = start;
        delta = {(finish.nb0 - start.nb0) * step, (finish.nb1 - start.nb1) * step, (finish.nb2 - start.nb2) * step,
                 (finish.na1 - start.na1) * step, (finish.na2 - start.na2) * step};
    }
    double step(double x) {
        const double y = stepFixed(x);
        k.nb0 += delta.nb0;
        k.nb1 += delta.nb1;
        k.nb2 += delta.nb2;
        k.na1 += delta.na1;
        k.na2 += delta.na2;
        return y;
    }
    /// The same with fixed coefficients, for a biquad whose parameters are constants.
    double stepFixed(double x) {
        const double y = k.nb0 * x + k.nb1 * s.x1 + k.nb2 * s.x2 - k.na1 * s.y1 - k.na2 * s.y2;
        s.x2 = s.x1;
        s.x1 = x;
        s.y2 = s.y1;
        s.y1 = y;
        return y;
    }
    void end() { s.flushOutputs(); }
};

/// Sample-and-hold by a whole factor: a fresh sample when the hold ends.
struct PlainHold {
    std::int64_t countdown = 0;
    double held = 0.0;

    /// The factor a decimation setting counts as (1 up to 1, rounded, at most 2^20).
    static std::int64_t factor(double h) {
        return !std::isfinite(h) || h <= 1.0 ? 1 : static_cast<std::int64_t>(std::round(std::min(h, 1048576.0)));
    }
    double step(double x, std::int64_t n) {
        if (countdown < 1) {
            held = x;
            countdown = n - 1;
        } else {
            --countdown;
        }
        return held;
    }
};

/// Rounding to `bits` bits: x scaled up, rounded half away from zero, scaled back.
struct PlainBits {
    double scale = 1.0;
    double step = 1.0;

    explicit PlainBits(double bits) {
        const int n = !std::isfinite(bits) || bits <= 1.0 ? 1 : static_cast<int>(std::round(std::min(bits, 16.0)));
        scale = std::ldexp(1.0, n - 1);
        step = std::ldexp(1.0, 1 - n);
    }
    double operator()(double x) const { return std::round(x * scale) * step; }
};

}  // namespace brellin::bench
