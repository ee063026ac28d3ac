/*
 * Runs five reverbs sample by sample in double precision, with their delays held in fixed-size
 * rings. `begin` clamps the controls and turns them into coefficients but leaves the rings and
 * filter states alone, so a tail carries on from one call to the next; it must run before the
 * first `step`. `PlainShimmer` also has an `end`, for after a run of steps. Within a `step` the
 * order of ring operations sets the delay: reading `now()` before overwriting it gives `size`
 * samples, while writing, advancing and then reading gives `size - 1`.
 */
#pragma once
// The reverbs' arithmetic written out by hand, one sample at a time, for the
// reference loops the reverb benchmarks time the engine's generators and
// pedals against: the comb-and-all-pass reverb, the room (early taps and a
// four-line network), the plate's figure-eight tank, the shimmer tank and a
// mono spring. Each `begin` takes the block's controls as the generator reads
// them; each `step` runs one sample. The reverse delay is in DelayLoops.h.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

namespace brellin::bench {

// Cuts a decaying tail to exact zero long before it reaches subnormal doubles, which can be slow
// to compute with and would skew a timing. NaN fails the comparison and passes through.
inline double flushed(double v, double floor = 1e-30) { return std::fabs(v) < floor ? 0.0 : v; }

/// A ring with its position; `at(back)` reads `back` slots behind it.
struct PlainRing {
    std::vector<double> v;
    int pos = 0;
    int size;
    explicit PlainRing(int n) : v(static_cast<std::size_t>(n), 0.0), size(n) {}
    double& now() { return v[static_cast<std::size_t>(pos)]; }
    // `back` must lie in 0 to `size`, since only one wrap is applied. Before the write, `at(size)`
    // is the same slot as `now()`, the oldest sample; after `advance()`, `at(1)` is the newest.
    double& at(int back) {
        const int i = pos - back;
        return v[static_cast<std::size_t>(i < 0 ? i + size : i)];
    }
    void advance() {
        if (++pos == size) pos = 0;
    }
};

/// Eight damped combs and four all-passes a side, 48 kHz lengths.
struct PlainFreeVerb {
    std::array<std::vector<PlainRing>, 2> combs;
    std::array<std::array<double, 8>, 2> state{};
    std::array<std::vector<PlainRing>, 2> allpasses;
    double fb = 0.0, damp1 = 0.0, wet = 1.0;

    explicit PlainFreeVerb(int spread) {
        for (int s = 0; s < 2; ++s) {
            // The lengths are scaled from 44.1 kHz and truncated before the unscaled spread is
            // added: 1116 becomes 1214 on the left and 1214 + `spread` on the right.
            for (const int n : {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617})
                combs[s].emplace_back(static_cast<int>(n * (48000.0 / 44100.0)) + s * spread);
            for (const int n : {556, 441, 341, 225})
                allpasses[s].emplace_back(static_cast<int>(n * (48000.0 / 44100.0)) + s * spread);
        }
    }
    void begin(double room, double damping, double mix) {
        // Writing the test as `room < 1.0` sends NaN to the upper limit as well. A room of 0.5
        // gives 0.84, and feedback stays within 0.7 to 0.98, so the combs decay.
        fb = room < 1.0 ? 0.7 + 0.28 * std::max(room, 0.0) : 0.98;
        damp1 = damping < 1.0 ? 0.4 * std::max(damping, 0.0) : 0.4;
        wet = mix < 1.0 ? std::max(mix, 0.0) : 1.0;
    }
    void step(double x, double& left, double& right) {
        const double u = x * 0.015;
        const double damp2 = 1.0 - damp1;
        std::array<double, 2> out{};
        for (int s = 0; s < 2; ++s) {
            double sum = 0.0;
            for (std::size_t k = 0; k < 8; ++k) {
                PlainRing& c = combs[s][k];
                const double o = c.now();
                // The low-pass sits inside the comb's feedback path, so high frequencies lose more
                // on every pass. The sum takes the undamped `o`.
                state[s][k] = flushed(state[s][k] * damp1 + o * damp2);
                c.now() = flushed(u + state[s][k] * fb);
                c.advance();
                sum += o;
            }
            for (PlainRing& a : allpasses[s]) {
                const double b = a.now();
                // The slot has to be written before `sum` is replaced, because it stores the
                // stage's input and not its output.
                a.now() = flushed(b * 0.5 + sum);
                sum = b - sum;
                a.advance();
            }
            out[s] = sum * wet + x * (1.0 - wet);
        }
        left = out[0];
        right = out[1];
    }
};

/// The room at 48 kHz, spread 15, its diffusers sized for a room of 30 m
/// (the size a moving room gets) or another fixed one.
struct PlainGVerb {
    // Holds the longest line `begin` can ask for: 300 m gives 42353 samples.
    static constexpr int maxSize = 43352;

    explicit PlainGVerb(double diffuserRoom = 30.0)
        : dif0(static_cast<int>(std::round(210.0 * diffuserScale(diffuserRoom)))),
          diffusers{outputDiffusers(diffuserRoom, 0.125541, 0.854046), outputDiffusers(diffuserRoom, -0.568366, -0.126815)} {}

    /// The diffusers' lengths over their 1341-sample design, by the network's shortest line.
    static double diffuserScale(double room) { return std::trunc(48000.0 * room / 340.0 * 0.63245) / 1341.0; }
    /// One side's three output diffusers, spread 15.
    static std::vector<PlainRing> outputDiffusers(double room, double f1, double f2) {
        // The two offsets shift length between the three diffusers while their design total stays
        // 159 + 562 + 410 = 1131. For the first side a1 is 1 and a2 is 38, giving 160, 599 and 372
        // before scaling.
        const double a1 = std::trunc(f1 * 15.0);
        const double a2 = std::trunc(f2 * 3.0 * 15.0);
        std::vector<PlainRing> rings;
        for (const double base : {159.0 + a1, 562.0 + a2 - a1, 410.0 - a2})
            rings.emplace_back(static_cast<int>(std::round(std::max(1.0, base) * diffuserScale(room))));
        return rings;
    }

    PlainRing dif0;
    std::vector<double> taps = std::vector<double>(44000, 0.0);
    int tapPos = 0;
    std::array<PlainRing, 4> fdn{PlainRing(maxSize), PlainRing(maxSize), PlainRing(maxSize), PlainRing(maxSize)};
    std::array<double, 4> damp{};
    std::array<std::vector<PlainRing>, 2> diffusers;
    double inputState = 0.0;
    std::array<int, 4> lens{}, tapDelays{};
    std::array<double, 4> gains{}, tapGains{};
    double b = 1.0, d = 0.0, e = 0.0, l = 0.0, y = 0.0;

    void begin(double room, double time, double damping, double bandwidth, double early, double tail, double dry) {
        const double r = room < 300.0 ? std::max(room, 1.0) : 300.0;
        const double t = time < 300.0 ? std::max(time, 0.001) : 300.0;
        d = damping < 1.0 ? std::max(damping, 0.0) : 1.0;
        b = bandwidth < 1.0 ? std::max(bandwidth, 0.0) : 1.0;
        e = early;
        l = tail;
        y = dry;
        const double delay = r * 48000.0 / 340.0;
        // This line is rounded and the other three are truncated. For 30 m the delay is 4235.29
        // samples, so the lengths are 4235, 3458, 2994 and 2678.
        lens[0] = static_cast<int>(std::min<double>(maxSize - 1, std::trunc(delay + 0.5)));
        const std::array<double, 4> factors = {1.0, 0.81649, 0.7071, 0.63245};
        for (std::size_t j = 1; j < 4; ++j)
            lens[j] = std::max(1, static_cast<int>(std::min<double>(maxSize - 1, std::trunc(factors[j] * delay))));
        // The natural log of 0.001 spread over the reverb time, so a signal falls by 60 dB in `t`
        // seconds whatever line it travels through.
        const double k = -6.907755278982137 / (t * 48000.0);
        // Longer lines get smaller gains, which makes all four decay at the same rate. At 30 m and
        // 3 s the first is about -0.816; the sign inverts the signal on every pass.
        for (std::size_t j = 0; j < 4; ++j) gains[j] = -std::exp(lens[j] * k);
        const std::array<double, 3> tapFactors = {0.41, 0.3, 0.155};
        // The added 5 keeps the delay above zero. That matters because `step` reads the taps
        // before it writes the current sample, so a delay of 0 would fetch one 44000 samples old.
        for (std::size_t j = 0; j < 3; ++j)
            tapDelays[j] = static_cast<int>(std::min(43999.0, std::trunc(tapFactors[j] * delay) + 5));
        tapDelays[3] = 5;
        for (std::size_t j = 0; j < 4; ++j) tapGains[j] = std::exp(tapDelays[j] * k);
    }
    void step(double x, double& left, double& right) {
        inputState = flushed(inputState * (1.0 - b) + b * x);
        const double o = dif0.now();
        const double w = inputState - 0.75 * o;
        dif0.now() = flushed(w);
        dif0.advance();
        const double z = o + 0.75 * w;
        std::array<double, 4> t{};
        for (std::size_t j = 0; j < 4; ++j) {
            const int at = tapPos - tapDelays[j];
            t[j] = tapGains[j] * taps[static_cast<std::size_t>(at < 0 ? at + 44000 : at)];
        }
        taps[static_cast<std::size_t>(tapPos)] = flushed(z);
        if (++tapPos == 44000) tapPos = 0;
        std::array<double, 4> q{};
        for (std::size_t j = 0; j < 4; ++j) {
            // All four outputs are taken before any line is written, since each line's new input
            // mixes all of them.
            q[j] = flushed(damp[j] * d + gains[j] * fdn[j].at(lens[j]) * (1.0 - d));
            damp[j] = q[j];
        }
        // The mixing matrix is orthogonal and keeps the energy of `q`, so the tail's loss comes
        // from `gains` and the damping alone. Changing one sign would break that and could make
        // the network grow.
        const std::array<double, 4> m = {0.5 * (q[0] + q[1] - q[2] - q[3]) + t[0], 0.5 * (q[0] - q[1] - q[2] + q[3]) + t[1],
                                         0.5 * (-q[0] + q[1] - q[2] + q[3]) + t[2], 0.5 * (q[0] + q[1] + q[2] + q[3]) + t[3]};
        for (std::size_t j = 0; j < 4; ++j) {
            fdn[j].now() = flushed(m[j]);
            fdn[j].advance();
        }
        const double sum = e * inputState + (e * t[0] + l * q[0]) - (e * t[1] + l * q[1]) + (e * t[2] + l * q[2]) -
                           (e * t[3] + l * q[3]);
        std::array<double, 2> out{};
        constexpr std::array<double, 3> c = {0.75, 0.625, 0.625};
        // Both sides start from the same mono `sum`; the different diffuser lengths alone make
        // them differ. The dry signal is added after the diffusers and stays unsmeared.
        for (std::size_t s = 0; s < 2; ++s) {
            double v = sum;
            for (std::size_t k = 0; k < 3; ++k) {
                PlainRing& ring = diffusers[s][k];
                const double oo = ring.now();
                const double ww = v - c[k] * oo;
                ring.now() = flushed(ww);
                ring.advance();
                v = oo + c[k] * ww;
            }
            out[s] = v + y * x;
        }
        left = out[0];
        right = out[1];
    }
};

/// The plate at 48 kHz, no pre-delay.
struct PlainPlate {
    std::array<PlainRing, 4> diffusers{PlainRing(229), PlainRing(172), PlainRing(611), PlainRing(446)};
    struct Half {
        int base;
        PlainRing modulated, first, allpass, second;
        double lowpass = 0.0;
        // Position in the modulation cycle, from 0 up to 1. The right half starts a quarter cycle
        // ahead, so the two delays do not move together.
        double phase;
    };
    Half left{1083, PlainRing(1099), PlainRing(7182), PlainRing(2903), PlainRing(5999), 0.0, 0.0};
    Half right{1464, PlainRing(1480), PlainRing(6801), PlainRing(4283), PlainRing(5101), 0.0, 0.25};
    double bw = 0.0;
    double decay = 0.0, bandwidth = 1.0, damping = 0.0, excursion = 0.0, increment = 0.0, mix = 1.0;

    void begin(double decayValue, double bandwidthValue, double dampingValue, double depth, double rate,
               double mixValue) {
        const auto unit = [](double v) { return v < 1.0 ? std::max(v, 0.0) : 1.0; };
        decay = decayValue < 0.99 ? std::max(decayValue, 0.0) : 0.99;
        bandwidth = unit(bandwidthValue);
        damping = unit(dampingValue);
        // At full depth the swing is about 12.9 samples, so the left read reaches 1083 + 12.9 =
        // 1095.9, inside its ring of 1099.
        excursion = unit(depth) * (8.0 * 48000.0 / 29761.0);
        increment = std::max(rate, 0.0) * (1.0 / 48000.0);
        mix = unit(mixValue);
    }
    void half(Half& h, double u) {
        // The upper limit of `size - 2` leaves room for the interpolation's second read at `n +
        // 1`.
        const double q = std::max(std::min(std::sin(2.0 * std::numbers::pi * h.phase) * excursion + h.base,
                                           static_cast<double>(h.modulated.size - 2)),
                                  1.0);
        const int n = static_cast<int>(q);
        const double f = q - n;
        const double read = (1.0 - f) * h.modulated.at(n) + f * h.modulated.at(n + 1);
        const double w = u - 0.7 * read;
        h.modulated.now() = flushed(w);
        h.modulated.advance();
        h.first.now() = flushed(read + 0.7 * w);
        h.first.advance();
        // `first` has already advanced, so `now()` is its oldest sample and not the one just
        // written.
        h.lowpass = flushed(h.lowpass * damping + h.first.now() * (1.0 - damping));
        const double a = h.allpass.now();
        // `decay` is applied here and again where the halves feed each other, so a trip through
        // one half costs its square: 0.7 gives 0.49.
        const double w2 = a * 0.5 + h.lowpass * decay;
        h.allpass.now() = flushed(w2);
        h.allpass.advance();
        h.second.now() = flushed(a - 0.5 * w2);
        h.second.advance();
    }
    void step(double x, double& outLeft, double& outRight) {
        bw = flushed(bw * (1.0 - bandwidth) + x * bandwidth);
        double s = bw;
        constexpr std::array<double, 4> c = {0.75, 0.75, 0.625, 0.625};
        for (std::size_t k = 0; k < 4; ++k) {
            const double o = diffusers[k].now();
            const double w = s + c[k] * o;
            diffusers[k].now() = flushed(w);
            diffusers[k].advance();
            s = o - c[k] * w;
        }
        for (Half* h : {&left, &right}) {
            h->phase += increment;
            // One subtraction is enough only while the rate is at most 48000 Hz.
            if (h->phase >= 1.0) h->phase -= 1.0;
        }
        // Both ends are read before either half runs, because `half` overwrites and advances
        // `second`. Reading the left one later would feed the right half a different sample.
        const double fromRight = right.second.now();
        const double fromLeft = left.second.now();
        half(left, s + decay * fromRight);
        half(right, s + decay * fromLeft);
        // Each output adds and subtracts four taps of its own half and subtracts three of the
        // other. The offsets are tied to the ring sizes: 2902 is the last slot of the left
        // all-pass.
        const double yl = 0.6 * (left.first.at(429) + left.first.at(4796) - left.allpass.at(2902) + left.second.at(3219) -
                                 right.first.at(3209) - right.allpass.at(301) - right.second.at(1719));
        const double yr = 0.6 * (right.first.at(569) + right.first.at(5849) - right.allpass.at(1980) +
                                 right.second.at(4311) - left.first.at(3404) - left.allpass.at(540) -
                                 left.second.at(195));
        outLeft = yl * mix + x * (1.0 - mix);
        outRight = yr * mix + x * (1.0 - mix);
    }
};

/// The shimmer tank at 48 kHz with a 0.12 s maximum delay.
struct PlainShimmer {
    static constexpr int maxDelay = 5760;
    static constexpr int grain = 2400;
    // Covers the longest main delay and leaves the grain heads, at most 2400 samples back, well
    // inside the ring.
    static constexpr int length = maxDelay + grain + 2;
    std::vector<double> tank = std::vector<double>(length, 0.0);
    std::vector<double> a = std::vector<double>(142, 0.0), b = std::vector<double>(107, 0.0);
    std::vector<double> hann = std::vector<double>(grain);
    int w = 0, p = 0, pa = 0, pb = 0, delay = 1;
    double s = 0.0, dcX = 0.0, dcY = 0.0, decay = 0.0, shimmer = 0.0, e = 1.0;

    PlainShimmer() {
        for (int j = 0; j < grain; ++j) hann[static_cast<std::size_t>(j)] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * j / grain);
    }
    void begin(double size, double decayValue, double shimmerValue, double damp) {
        const double seconds = std::clamp(size, 0.005, maxDelay / 48000.0);
        // NaN fails `v > 0.0` and becomes 0.
        const auto positive = [](double v, double limit) { return v > 0.0 ? std::min(v, limit) : 0.0; };
        decay = positive(decayValue, 0.92);
        shimmer = positive(shimmerValue, 0.85);
        e = damp > 0.0 ? 1.0 - std::min(damp, 1.0) : 1.0;
        // The floor of 240 samples is the 0.005 s minimum size; a size of 0.06 gives 2880.
        delay = static_cast<int>(std::min<double>(maxDelay, std::max({1.0, std::round(48000.0 * seconds), 240.0})));
    }
    int at(int i) const { return i < 0 ? i + length : i; }
    double step(double x) {
        const double ya = a[static_cast<std::size_t>(pa)] - 0.7 * x;
        a[static_cast<std::size_t>(pa)] = x + 0.7 * ya;
        if (++pa == 142) pa = 0;
        const double yb = b[static_cast<std::size_t>(pb)] - 0.7 * ya;
        b[static_cast<std::size_t>(pb)] = ya + 0.7 * yb;
        if (++pb == 107) pb = 0;
        const double t = tank[static_cast<std::size_t>(at(w - delay))];
        // Each head's lag shrinks from 2400 to 1 while `w` moves on, so it reads two samples per
        // step and sounds an octave up. The heads run half a grain apart: one jumps back where its
        // window is zero, and the two windows add up to 1.
        int p2 = p + grain / 2;
        if (p2 >= grain) p2 -= grain;
        const double g1 = tank[static_cast<std::size_t>(at(w - (grain - p)))] * hann[static_cast<std::size_t>(p)];
        const double g2 = tank[static_cast<std::size_t>(at(w - (grain - p2)))] * hann[static_cast<std::size_t>(p2)];
        s = s + (t - s) * e;
        const double v = decay * s + shimmer * (g1 + g2);
        // A DC blocker. `decay` and `shimmer` can add up to 1.77, so an offset would otherwise
        // grow with each pass round the tank.
        const double y = 0.999 * dcY + v - dcX;
        dcX = v;
        dcY = y;
        // The clamp bounds the loop when its gain exceeds 1. The write comes after all tank reads
        // of this step.
        tank[static_cast<std::size_t>(w)] = flushed(std::clamp(yb + y, -8.0, 8.0), 1e-15);
        if (++w == length) w = 0;
        if (++p == grain) p = 0;
        return s;
    }
    // `step` leaves these two states unflushed, so call this after a run of steps to stop them
    // decaying into subnormals.
    void end() {
        s = flushed(s, 1e-15);
        dcY = flushed(dcY, 1e-15);
    }
};

/// The mono spring at 48 kHz: a 5 ms pre-delay, the 50 ms loop, eight
/// all-passes and the damping low-pass; the wet output before the low-pass.
struct PlainSpring {
    // Written, advanced and then read, so 241 slots give 240 samples, the 5 ms.
    PlainRing pre{241};
    PlainRing loop{2400};
    std::vector<PlainRing> stages{PlainRing(40), PlainRing(45), PlainRing(51), PlainRing(58),
                                  PlainRing(64), PlainRing(73), PlainRing(79), PlainRing(86)};
    double lowpass = 0.0, g = 0.0, c = 0.0, d = 0.0, wet = 1.0;

    void begin(double decay, double tension, double damping, double mix) {
        const double t = decay >= 0.001 ? decay : 0.001;
        // 2896 is the trip round the loop: 2400 plus the all-pass lengths, which sum to 496.
        // Change either and this must follow. A decay of 3 s gives a gain of about 0.87.
        const double gain = std::exp(-6.907755278982137 * 2896.0 / (t * 48000.0));
        g = gain < 0.999 ? std::max(gain, 0.0) : 0.999;
        c = tension < 1.0 ? 0.9 * std::max(tension, 0.0) : 0.9;
        d = damping < 1.0 ? 0.95 * std::max(damping, 0.0) : 0.95;
        wet = mix < 1.0 ? std::max(mix, 0.0) : 1.0;
    }
    double step(double x) {
        pre.now() = x;
        pre.advance();
        // `lowpass` is still the previous step's value. That one sample and the ring's 2399 make
        // up the 2400 of the loop.
        loop.now() = flushed(pre.now() + g * lowpass);
        loop.advance();
        double s = loop.now();
        for (PlainRing& stage : stages) {
            // With `c` at 0 a stage is a plain delay; raising it makes the delay depend on
            // frequency, which smears a pluck into a chirp.
            const double y = stage.now() - c * s;
            stage.now() = flushed(s + c * y);
            stage.advance();
            s = y;
        }
        lowpass = flushed(d * lowpass + (1.0 - d) * s);
        return s * wet + x * (1.0 - wet);
    }
};

}  // namespace brellin::bench
