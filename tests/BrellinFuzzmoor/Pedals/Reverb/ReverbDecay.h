#pragma once
// How long a reverb rings, measured the one way every reverb test measures
// it: the response low-passed at 1 kHz (fourth order, so the loops' own
// damping filters do not set the figure), squared and integrated backwards
// (Schroeder), a straight line fitted to the decay curve from -5 to -35 dB,
// and 60 dB over its slope.
//
//   const double seconds = rt60(playPedal(wetPedal("Room Reverb"), clicks({0}), blocks));
#include "BrellinSynth/Generators/Filters/RBJBiquads.h"

#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

namespace fuzzmoor::test {

/// RT60 in seconds of `response` (an impulse response from its first
/// sample) at `sampleRate`; NaN when the curve never falls 35 dB.
inline double rt60(const std::vector<double>& response, double sampleRate = 48000.0) {
    // A fourth-order Butterworth low-pass: two sections, Q 0.5412 and 1.3066.
    std::vector<double> y(response);
    for (const double q : {0.54119610014619701, 1.3065629648763766}) {
        const brellin::BiquadCoeffs k = brellin::RBJLowPass::design(1000.0, q, sampleRate);
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
        for (double& v : y) {
            const double out = k.nb0 * v + k.nb1 * x1 + k.nb2 * x2 - k.na1 * y1 - k.na2 * y2;
            x2 = x1;
            x1 = v;
            y2 = y1;
            y1 = out;
            v = out;
        }
    }
    // The energy still to come from each sample on.
    std::vector<double> remaining(y.size() + 1, 0.0);
    for (std::size_t n = y.size(); n-- > 0;) remaining[n] = remaining[n + 1] + y[n] * y[n];
    const double total = remaining[0];
    if (!(total > 0.0)) return std::numeric_limits<double>::quiet_NaN();

    // Least squares of level (dB) on time (s) from the first sample at -5 dB
    // to the first at -35 dB.
    double sn = 0.0, st = 0.0, sl = 0.0, stt = 0.0, stl = 0.0;
    bool started = false;
    bool ended = false;
    for (std::size_t n = 0; n < y.size(); ++n) {
        const double level = 10.0 * std::log10(remaining[n] / total);
        if (!started && level > -5.0) continue;
        started = true;
        if (level < -35.0) {
            ended = true;
            break;
        }
        const double t = static_cast<double>(n) / sampleRate;
        sn += 1.0;
        st += t;
        sl += level;
        stt += t * t;
        stl += t * level;
    }
    if (!ended || sn < 2.0) return std::numeric_limits<double>::quiet_NaN();
    const double slope = (sn * stl - st * sl) / (sn * stt - st * st);
    return -60.0 / slope;
}

}  // namespace fuzzmoor::test
