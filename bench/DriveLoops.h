#pragma once
// The drive generators' arithmetic written out by hand, one sample at a time,
// for the reference loops the benchmarks time them against: half-band rings
// and sums, the oversampled round trip with a shape, cookbook biquads whose
// coefficients move by a delta each sample, the sample-and-hold and the bit
// rounding.
#include "BrellinSynth/Generators/Filters/BiquadRecords.h"
#include "BrellinSynth/Generators/Filters/HalfBandResamplers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace brellin::bench {

/// A ring kept twice over so that every age reads without wrapping.
template <int Length>
struct PlainRing {
    std::array<double, 2 * Length> line{};
    int next = 0;
    /// Writes `x` and returns where age j is read: at [-j].
    const double* push(double x) {
        const int n = next;
        line[n] = x;
        line[n + Length] = x;
        next = n + 1 == Length ? 0 : n + 1;
        return line.data() + n + Length;
    }
};

struct PlainUp {
    PlainRing<12> ring;
    void run(const double* c, double x, double& first, double& second) {
        const double* a = ring.push(x);
        first = 2.0 * (c[0] * (a[0] + a[-11]) + c[1] * (a[-1] + a[-10]) + c[2] * (a[-2] + a[-9]) +
                       c[3] * (a[-3] + a[-8]) + c[4] * (a[-4] + a[-7]) + c[5] * (a[-5] + a[-6]));
        second = a[-5];
    }
};

struct PlainDown {
    PlainRing<23> ring;
    double run(const double* c, double older, double newer) {
        ring.push(older);
        const double* a = ring.push(newer);
        return c[0] * (a[0] + a[-22]) + c[1] * (a[-2] + a[-20]) + c[2] * (a[-4] + a[-18]) + c[3] * (a[-6] + a[-16]) +
               c[4] * (a[-8] + a[-14]) + c[5] * (a[-10] + a[-12]) + 0.5 * a[-11];
    }
};

/// Up by `Oversample` (2 or 4), `shape` on every up-sampled value, and down.
template <int Oversample>
struct PlainSaturator {
    PlainUp up1;
    PlainUp up2;
    PlainDown down1;
    PlainDown down2;

    template <class Shape>
    double run(const double* c, double x, Shape shape) {
        double u0;
        double u1;
        up1.run(c, x, u0, u1);
        if constexpr (Oversample == 4) {
            double a0;
            double a1;
            double b0;
            double b1;
            up2.run(c, u0, a0, a1);
            up2.run(c, u1, b0, b1);
            const double e0 = down1.run(c, shape(a0), shape(a1));
            const double e1 = down1.run(c, shape(b0), shape(b1));
            return down2.run(c, e0, e1);
        } else {
            return down1.run(c, shape(u0), shape(u1));
        }
    }
};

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
        const double y = k.nb0 * x + k.nb1 * s.x1 + k.nb2 * s.x2 - k.na1 * s.y1 - k.na2 * s.y2;
        s.x2 = s.x1;
        s.x1 = x;
        s.y2 = s.y1;
        s.y1 = y;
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
