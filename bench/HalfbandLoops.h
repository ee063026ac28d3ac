#pragma once
// The half-band resamplers' sums written out by hand, one sample at a time,
// for reference loops: a ring read at every age without wrapping, the 2x
// up-sampler's two outputs and the 2x down-sampler's one, each over the six
// distinct outer taps (`c`, as halfbandCoefficients() gives them) and the
// centre tap of 0.5, and the round trip up by 2 or 4, through a shape and
// back down.
#include <array>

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

}  // namespace brellin::bench
