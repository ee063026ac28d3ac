#pragma once
// The delay generators' arithmetic written out by hand, one sample at a time,
// for the reference loops the delay benchmarks time the engine's graphs
// against: an echo line (a power-of-two ring read at least one sample back,
// linearly or through four Catmull-Rom taps, written with input + c x read,
// flushed below 1e-30) and the reverse delay's two buffers (fade, read,
// write, swap). Plain delay lines, sines and the phaser are in
// ModulationLoops.h, biquads in DriveLoops.h.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace brellin::bench {

/// The ring an echo line of `maxSeconds` keeps at 48 kHz, read `delay`
/// samples back (a fraction included), with `delay` held within 1 ... the
/// longest delay.
struct PlainEchoRing {
    std::vector<double> line;
    std::int64_t mask;
    double longest;
    std::int64_t w = 0;

    explicit PlainEchoRing(double maxSeconds) : longest(std::ceil(maxSeconds * 48000.0)) {
        const auto length = std::bit_ceil(static_cast<std::uint64_t>(std::max(2.0, longest + 1.0)));
        line.assign(static_cast<std::size_t>(length), 0.0);
        mask = static_cast<std::int64_t>(length) - 1;
    }
    double at(std::int64_t back) const { return line[static_cast<std::size_t>((w - back) & mask)]; }
    double clamped(double seconds) const {
        const double d = seconds * 48000.0;
        return d > 1.0 ? (d < longest ? d : longest) : 1.0;
    }
    /// Writes input + c x the value read, 0 below 1e-30, and moves on.
    void feed(double x, double y, double c) {
        const double v = c * y + x;
        line[static_cast<std::size_t>(w)] = std::fabs(v) < 1e-30 ? 0.0 : v;
        w = (w + 1) & mask;
    }

    /// A linear read `seconds` back; `x` stands for the slot being written.
    double readLinear(double x, double seconds) const {
        const double d = clamped(seconds);
        const auto n = static_cast<std::int64_t>(d);
        const double f = d - static_cast<double>(n);
        const double near = n == 0 ? x : at(n);
        return f * at(n + 1) + (1.0 - f) * near;
    }
    /// The Catmull-Rom read through the four samples around `seconds` back.
    double readCubic(double x, double seconds) const {
        const double d = clamped(seconds);
        const auto n = static_cast<std::int64_t>(d);
        const double t = d - static_cast<double>(n);
        const double t2 = t * t;
        const double t3 = t2 * t;
        const double p0 = n == 1 ? x : at(n - 1);
        return 0.5 * (2.0 * t2 - t - t3) * p0 + 0.5 * (2.0 - 5.0 * t2 + 3.0 * t3) * at(n) +
               0.5 * (t + 4.0 * t2 - 3.0 * t3) * at(n + 1) + 0.5 * (t3 - t2) * at(n + 2);
    }
};

/// 0.001^(seconds / decay) at most 0.9999, as an echo line works it out.
inline double echoCoefficient(double seconds, double decay) {
    if (!(decay > 0.0 && seconds > 0.0)) return 0.0;
    return std::min(0.9999, std::fabs(std::exp(std::log(0.001) * seconds / decay)));
}

/// The reverse delay: one buffer records the segment while the other plays
/// the last one backwards, faded at both ends over `fade` frames at most.
struct PlainReverse {
    std::vector<double> record;
    std::vector<double> play;
    std::int64_t p = 0;
    std::int64_t length;
    std::int64_t fadeFrames;

    PlainReverse(double maxSeconds, double fadeSeconds, double segmentSeconds)
        : record(static_cast<std::size_t>(std::round(maxSeconds * 48000.0)), 0.0),
          play(record.size(), 0.0),
          length(static_cast<std::int64_t>(std::round(segmentSeconds * 48000.0))),
          fadeFrames(static_cast<std::int64_t>(std::round(fadeSeconds * 48000.0))) {}

    double step(double x, double feedback) {
        const std::int64_t r = length - 1 - p;
        const std::int64_t fade = std::min(length / 2, fadeFrames);
        double gain = 1.0;
        if (fade >= 1) {
            const std::int64_t edge = std::min(r, p);
            if (edge < fade) gain = static_cast<double>(edge) / static_cast<double>(fade);
        }
        const double y = gain * play[static_cast<std::size_t>(r)];
        const double v = x + feedback * y;
        record[static_cast<std::size_t>(p)] = std::fabs(v) < 1e-30 ? 0.0 : v;
        if (++p == length) {
            record.swap(play);
            p = 0;
        }
        return y;
    }
};

}  // namespace brellin::bench
