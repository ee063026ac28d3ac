#pragma once
// The biquad recurrence written out by hand: the plain reference that filter
// benchmarks hold the generators against.
#include "BrellinSynth/Generators/Filters/BiquadRecords.h"

namespace brellin::bench {

struct DirectFormI {
    BiquadCoeffs k;
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

    /// One block; the state is kept in locals across the loop, as a hand-written filter would.
    template <class Sample>
    void run(const Sample* in, double* out, int count) {
        double a1 = x1, a2 = x2, b1 = y1, b2 = y2;
        for (int i = 0; i < count; ++i) {
            const double x = in[i];
            const double y = k.nb0 * x + k.nb1 * a1 + k.nb2 * a2 - k.na1 * b1 - k.na2 * b2;
            a2 = a1;
            a1 = x;
            b2 = b1;
            b1 = y;
            out[i] = y;
        }
        x1 = a1;
        x2 = a2;
        y1 = b1;
        y2 = b2;
    }
};

}  // namespace brellin::bench
