#pragma once
// The modulation generators' arithmetic written out by hand, one sample at a
// time, for the reference loops the modulation benchmarks time the engine's
// graphs against: the sine LFO's table read, a delay line read at a moving
// delay, the one-pole lag, the phaser's all-pass chain, the chorus's two taps,
// the flanger's fed-back tap and the ring modulator's carrier between the
// half-band sums. Biquads are in DriveLoops.h, the half-band sums in
// HalfbandLoops.h.
#include "BrellinSynth/Buffers/BrellinBuffer.h"
#include "BrellinSynth/Generators/Oscillators/OscSin.h"
#include "bench/HalfbandLoops.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace brellin::bench {

inline constexpr double loopSampleRate = 48000.0;
inline constexpr double twoPi = 2.0 * std::numbers::pi;

/// v within 0...upper; NaN gives `upper`.
inline double clampUpTo(double v, double upper) { return v < upper ? (v > 0.0 ? v : 0.0) : upper; }

/// The shared 32768-frame sine read with linear interpolation at a phase in
/// frames that moves on after each read.
struct PlainSine {
    const double* frames = OscSin::sharedSineTable()->data();
    std::int64_t mask = OscSin::sharedSineTable()->count() - 1;
    double n = static_cast<double>(OscSin::sharedSineTable()->count());
    double p;

    /// Starting `cycles` of a cycle in.
    explicit PlainSine(double cycles = 0.0) : p(cycles * static_cast<double>(OscSin::sharedSineTable()->count())) {}

    /// The phase step of a rate in Hz.
    double increment(double hz) const { return hz * n / loopSampleRate; }
    double read() const {
        const auto i = static_cast<std::int64_t>(p);
        const double t = p - static_cast<double>(i);
        const double a = frames[i & mask];
        return a + (frames[(i + 1) & mask] - a) * t;
    }
    void advance(double step) {
        p += step;
        if (p >= n) p -= n;
    }
    double next(double step) {
        const double v = read();
        advance(step);
        return v;
    }
};

/// A power-of-two ring holding m = ceil(maxSeconds fs) samples and two
/// more, so a read between neighbours m back never meets the slot written.
struct PlainDelayRing {
    std::vector<double> line;
    std::int64_t mask;
    double longest;
    std::int64_t w = 0;

    explicit PlainDelayRing(double maxSeconds) : longest(std::ceil(maxSeconds * loopSampleRate)) {
        std::int64_t length = 2;
        while (length < static_cast<std::int64_t>(longest) + 2) length *= 2;
        line.assign(static_cast<std::size_t>(length), 0.0);
        mask = length - 1;
    }
    double at(std::int64_t back) const { return line[static_cast<std::size_t>((w - back) & mask)]; }
    void write(double x) {
        line[static_cast<std::size_t>(w)] = x;
        w = (w + 1) & mask;
    }
};

/// A delay line read at a delay in seconds, linearly interpolated, the delay
/// held within 0 ... its longest; a delay of 0 reads the sample coming in.
struct PlainDelay {
    PlainDelayRing ring;

    explicit PlainDelay(double maxSeconds) : ring(maxSeconds) {}
    double step(double x, double seconds) {
        double d = seconds * loopSampleRate;
        d = d > 0.0 ? (d < ring.longest ? d : ring.longest) : 0.0;
        const auto whole = static_cast<std::int64_t>(d);
        const double fraction = d - static_cast<double>(whole);
        const double near = whole == 0 ? x : ring.at(whole);
        const double y = fraction * ring.at(whole + 1) + (1.0 - fraction) * near;
        ring.write(x);
        return y;
    }
};

/// A one-pole lag whose time is its 60 dB time at the sample rate.
struct PlainLag {
    double c;
    double y = 0.0;

    explicit PlainLag(double seconds)
        : c(seconds > 0.0 ? std::exp(-6.907755278982137 / std::max(1.0, seconds * loopSampleRate)) : 0.0) {}
    double step(double x) {
        y = (1.0 - c) * x + c * y;
        return y;
    }
    void end() { y = std::fabs(y) < 1e-30 ? 0.0 : y; }
};

/// The phaser: LFO phase moved first, the break frequency held within
/// 1 Hz ... fs / 2 - 1, one coefficient for every stage, feedback from the
/// chain's end, every stored value flushed below 1e-30.
template <int Stages>
struct PlainPhaser {
    std::array<double, Stages> in{};
    std::array<double, Stages> out{};
    double fed = 0.0;
    double phase = 0.0;

    double step(double x, double rate, double depth, double centre, double feedback, double mix) {
        constexpr double upper = loopSampleRate * 0.5 - 1.0;
        phase += rate * (1.0 / loopSampleRate);
        if (phase >= 1.0) phase -= 1.0;
        double f = (std::sin(twoPi * phase) * clampUpTo(depth, 1.0) + 1.0) * centre;
        f = f < upper ? f : upper;
        f = f > 1.0 ? f : 1.0;
        const double t = std::tan(std::numbers::pi * f * (1.0 / loopSampleRate));
        const double a = (t - 1.0) / (t + 1.0);
        double v = x + clampUpTo(feedback, 0.9) * fed;
        for (int j = 0; j < Stages; ++j) {
            double y = (v - out[static_cast<std::size_t>(j)]) * a + in[static_cast<std::size_t>(j)];
            if (std::fabs(y) < 1e-30) y = 0.0;
            in[static_cast<std::size_t>(j)] = v;
            out[static_cast<std::size_t>(j)] = y;
            v = y;
        }
        fed = std::fabs(v) < 1e-30 ? 0.0 : v;
        const double g = clampUpTo(mix, 1.0);
        return v * g + x * (1.0 - g);
    }
};

/// Taps from 1 to m samples back, read between neighbours, on a ring whose
/// slot `w` is written after the reads of a sample (the chorus writes first).
struct PlainTapRing : PlainDelayRing {
    using PlainDelayRing::PlainDelayRing;
    double tap(double d) const {
        d = d < longest ? d : longest;
        d = d > 1.0 ? d : 1.0;
        const auto n = static_cast<std::int64_t>(d);
        const double f = d - static_cast<double>(n);
        return (1.0 - f) * at(n) + f * at(n + 1);
    }
};

/// The chorus: two taps swept half a cycle apart around one centre delay.
struct PlainChorus {
    PlainTapRing ring;
    double phase0 = 0.0;
    double phase1 = 0.5;

    explicit PlainChorus(double maxSeconds) : ring(maxSeconds) {}
    void step(double x, double delayTime, double depth, double rate, double mix, double& left, double& right) {
        ring.line[static_cast<std::size_t>(ring.w)] = x;
        const double advance = rate * (1.0 / loopSampleRate);
        phase0 += advance;
        if (phase0 >= 1.0) phase0 -= 1.0;
        phase1 += advance;
        if (phase1 >= 1.0) phase1 -= 1.0;
        const double centre = delayTime * loopSampleRate;
        const double excursion = clampUpTo(depth, 1.0) * centre;
        const double tap0 = ring.tap(centre + excursion * std::sin(twoPi * phase0));
        const double tap1 = ring.tap(centre + excursion * std::sin(twoPi * phase1));
        ring.w = (ring.w + 1) & ring.mask;
        const double g = clampUpTo(mix, 1.0);
        const double dry = x * (1.0 - g);
        left = dry + tap0 * g;
        right = dry + tap1 * g;
    }
};

/// The flanger: one swept tap read before the sample is written, fed back.
struct PlainFlanger {
    PlainTapRing ring;
    double phase = 0.0;

    explicit PlainFlanger(double maxSeconds) : ring(maxSeconds) {}
    double step(double x, double delayTime, double depth, double rate, double feedback, double mix) {
        phase += rate * (1.0 / loopSampleRate);
        if (phase >= 1.0) phase -= 1.0;
        const double s = std::sin(twoPi * phase);
        const double y = ring.tap((clampUpTo(depth, 1.0) * s + 1.0) * (delayTime * loopSampleRate));
        double v = x + clampUpTo(feedback, 0.9) * y;
        if (std::fabs(v) < 1e-30) v = 0.0;
        ring.write(v);
        const double g = clampUpTo(mix, 1.0);
        return y * g + x * (1.0 - g);
    }
};

/// The ring modulator at twice the rate: up, each half times the carrier at
/// its own step, the phase brought back into one turn, down.
struct PlainRingModulator {
    PlainUp up;
    PlainDown down;
    double phase = 0.0;

    double step(const double* c, double x, double inc) {
        double u0;
        double u1;
        up.run(c, x, u0, u1);
        const double a = u0 * std::sin(phase);
        phase += inc;
        const double b = u1 * std::sin(phase);
        phase += inc;
        if (phase >= twoPi || phase < 0.0) {
            phase = std::fmod(phase, twoPi);
            if (phase < 0.0) phase += twoPi;
        }
        return down.run(c, a, b);
    }
};

}  // namespace brellin::bench
