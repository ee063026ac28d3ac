#pragma once
// The pitch generators' arithmetic written out by hand, one sample at a time,
// for the reference loops the benchmarks time them against: the four-tap
// fractional delay line of the pitch shifter with its windows and restarts,
// the band-limited square, the flip-flop divider, a peak follower and the
// pitch tracker's difference function. Each does the work of its generator
// in one plain loop, with nothing of the generator framework around it.
#include "BrellinSynth/Random/BrellinRandom.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace brellin::bench {

/// Four read points on a power-of-two ring, each moving by 1 - r a sample
/// and heard through a triangular window; every quarter frame one restarts.
struct PlainPitchShifter {
    std::vector<double> ring;
    std::int64_t mask;
    std::int64_t head = 0;
    std::array<double, 4> delay{2.0, 2.0, 2.0, 2.0};
    std::array<double, 4> delaySlope{1.0, 1.0, 1.0, 1.0};
    std::array<double, 4> ramp{0.5, 1.0, 0.5, 0.0};
    std::array<double, 4> rampSlope{};
    int stage = 3;
    int counter;
    int quarter;
    double frame;
    double slope;
    double spreadSamples;
    BrellinRandom random;

    /// `capture` a power of two; the frame worked out as the shifter does at `sampleRate`.
    PlainPitchShifter(int capture, double window, double timeDispersion, std::uint64_t seed, double sampleRate)
        : ring(static_cast<std::size_t>(capture)), mask(capture - 1), random(seed) {
        const int framesize = std::max(4, (static_cast<int>(std::round(window * sampleRate)) + 2) & ~3);
        frame = framesize;
        quarter = framesize / 4;
        counter = quarter;
        slope = 2.0 / frame;
        rampSlope = {-slope, -slope, slope, slope};
        spreadSamples = timeDispersion * sampleRate;
    }

    void restart(double ratio) {
        stage = (stage + 1) % 4;
        const double r = std::clamp(ratio, 0.25, 4.0);
        double d = r >= 1.0 ? 2.0 + (r - 1.0) * frame : 2.0;
        if (spreadSamples > 0.0) d += random.unit() * spreadSamples;
        delay[stage] = d;
        delaySlope[stage] = 1.0 - r;
        ramp[stage] = 0.0;
        rampSlope[stage] = slope;
        rampSlope[(stage + 2) % 4] = -slope;
        counter = quarter;
    }

    /// A block at one ratio: the quarters walked in runs, the voices in locals.
    void render(const double* in, double* out, int count, double ratio) {
        int done = 0;
        while (done < count) {
            if (counter <= 0) restart(ratio);
            const int run = std::min(counter, count - done);
            std::array<double, 4> d = delay;
            std::array<double, 4> g = ramp;
            std::int64_t h = head;
            for (int i = done; i < done + run; ++i) {
                h = (h + 1) & mask;
                double y = 0.0;
                for (int k = 0; k < 4; ++k) {
                    d[k] += delaySlope[k];
                    const auto whole = static_cast<std::int64_t>(d[k]);
                    const std::int64_t p = (h - whole) & mask;
                    const double a = ring[static_cast<std::size_t>(p)];
                    y += (a + (ring[static_cast<std::size_t>((p - 1) & mask)] - a) * (d[k] - static_cast<double>(whole))) * g[k];
                }
                ring[static_cast<std::size_t>(h)] = in[i];
                out[i] = y * 0.5;
                for (int k = 0; k < 4; ++k) g[k] += rampSlope[k];
            }
            delay = d;
            ramp = g;
            head = h;
            counter -= run;
            done += run;
        }
    }
};

/// The two-sample step residual of a jump at phase 0.
inline double plainStepResidual(double t, double dt) {
    if (t < dt) {
        const double u = t / dt;
        return 2.0 * u - u * u - 1.0;
    }
    if (t > 1.0 - dt) {
        const double u = (t - 1.0) / dt;
        return u * u + 2.0 * u + 1.0;
    }
    return 0.0;
}

/// A naive square plus the residuals of its two jumps, for increments above 0.
struct PlainSquare {
    double phase = 0.0;

    double step(double dt) {
        const double t = phase;
        const double other = t < 0.5 ? t + 0.5 : t - 0.5;
        const double y = dt > 0.0 ? (t < 0.5 ? 1.0 : -1.0) + (plainStepResidual(t, dt) - plainStepResidual(other, dt))
                                  : (t < 0.5 ? 1.0 : -1.0);
        phase += dt;
        if (phase >= 1.0) phase -= 1.0;
        return y;
    }
};

/// A comparator with hysteresis at +-0.1 and a sign that flips every `every` rising edges.
struct PlainDivider {
    int every;
    bool high = false;
    int edges = 0;
    double sign = 1.0;

    double step(double x) {
        if (high) {
            high = !(x < -0.1);
        } else if (x > 0.1) {
            high = true;
            if (++edges >= every) {
                edges = 0;
                sign = -sign;
            }
        }
        return sign;
    }
};

/// A peak follower: towards |x| with the attack coefficient while below it,
/// else with the release's; carried as 0 below 1e-30 at a block's end.
struct PlainFollower {
    double attack;
    double release;
    double envelope = 0.0;

    PlainFollower(double attackSeconds, double releaseSeconds, double sampleRate)
        : attack(attackSeconds > 0.0 ? std::exp(-1.0 / (attackSeconds * sampleRate)) : 0.0),
          release(releaseSeconds > 0.0 ? std::exp(-1.0 / (releaseSeconds * sampleRate)) : 0.0) {}

    double step(double x) {
        const double a = std::fabs(x);
        const double c = envelope < a ? attack : release;
        envelope = (1.0 - c) * a + c * envelope;
        return envelope;
    }
    void end() {
        if (std::fabs(envelope) < 1e-30) envelope = 0.0;
    }
};

/// The pitch tracker's work: one kept sample in `decimation` into a ring,
/// and every `hop` kept samples the cumulative mean normalised difference
/// over the newest half against every lag, the first dip under 0.1 (or the
/// least value) refined by a parabola. Holds the last frequency found.
struct PlainTracker {
    int size;
    int hop;
    int decimation;
    double minFreq;
    double maxFreq;
    std::vector<double> ring;
    std::vector<double> ordered;
    std::vector<double> yin;
    std::int64_t position = 0;
    int untilHop;
    int kept = 0;
    double frequency = 0.0;

    PlainTracker(int fftSize, int hopSize, int decimationFactor, double lowest, double highest)
        : size(fftSize), hop(hopSize), decimation(decimationFactor), minFreq(lowest), maxFreq(highest),
          ring(static_cast<std::size_t>(fftSize)), ordered(static_cast<std::size_t>(fftSize)),
          yin(static_cast<std::size_t>(fftSize / 2)), untilHop(hopSize) {}

    double step(double x, double sampleRate) {
        if (++kept >= decimation) {
            kept = 0;
            ring[static_cast<std::size_t>(position & (size - 1))] = x;
            ++position;
            if (--untilHop <= 0) {
                untilHop = hop;
                analyse(sampleRate / decimation);
            }
        }
        return frequency;
    }

    void analyse(double rate) {
        const int h = size / 2;
        const std::int64_t minLag = std::max<std::int64_t>(1, static_cast<std::int64_t>(rate / maxFreq));
        const std::int64_t maxLag = std::min<std::int64_t>(h - 1, static_cast<std::int64_t>(rate / minFreq));
        if (minLag >= maxLag) return;
        for (int j = 0; j < size; ++j) ordered[static_cast<std::size_t>(j)] = ring[static_cast<std::size_t>((position + j) & (size - 1))];
        const double* newest = ordered.data() + h;
        yin[0] = 1.0;
        double running = 0.0;
        for (int tau = 1; tau < h; ++tau) {
            double d = 0.0;
            for (int k = 0; k < h; ++k) {
                const double diff = newest[k] - newest[k - tau];
                d += diff * diff;
            }
            running += d;
            yin[static_cast<std::size_t>(tau)] = running > 0.0 ? d * tau / running : 1.0;
        }
        std::int64_t tau = -1;
        for (std::int64_t t = minLag; t <= maxLag; ++t)
            if (yin[static_cast<std::size_t>(t)] < 0.1) {
                tau = t;
                while (tau + 1 <= maxLag && yin[static_cast<std::size_t>(tau + 1)] < yin[static_cast<std::size_t>(tau)]) ++tau;
                break;
            }
        if (tau < 0) {
            double best = 0.0;
            for (std::int64_t t = minLag; t <= maxLag; ++t)
                if (tau < 0 ? !std::isnan(yin[static_cast<std::size_t>(t)]) : yin[static_cast<std::size_t>(t)] < best) {
                    tau = t;
                    best = yin[static_cast<std::size_t>(t)];
                }
            if (tau < 0) {
                frequency = 0.0;
                return;
            }
        }
        double refined = static_cast<double>(tau);
        if (tau < h - 1) {
            const double a = yin[static_cast<std::size_t>(tau - 1)];
            const double b = yin[static_cast<std::size_t>(tau)];
            const double c = yin[static_cast<std::size_t>(tau + 1)];
            const double den = 2.0 * (2.0 * b - c - a);
            if (den != 0.0) refined += (c - a) / den;
        }
        const double f = rate / refined;
        frequency = f >= minFreq && f <= maxFreq ? f : 0.0;
    }
};

}  // namespace brellin::bench
