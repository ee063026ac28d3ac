/*
 * Three independent sound loops, each carrying its own state from one sample to the next. The two
 * granulators take a block's settings in `begin()`, which touches no sounding grain's pitch or
 * length, and then `step()` turns one input sample into a left and a right one. Both count down to
 * the next grain inside `step()`, at 48000 samples a second, so settings reach a grain only when
 * it starts. The string is tuned with `tune()` and stepped the same way, reading its line before
 * writing it. The order of random draws and of additions is part of the result: changing either
 * changes the samples.
 */
#pragma once
// The grain generators' and the plucked strings' arithmetic written out by
// hand, one sample at a time, for the reference loops the granular
// benchmarks time the engine's generators and pedals against: the live-input
// granulator over its capture ring (64 grains, each one interpolated window
// read, one interpolated ring read and two multiply-adds a sample), the
// stereo granulator's 24 voices, and a plucked string refilled on a rising
// trigger. Each draws, schedules and rounds as its generator does, so the
// two give the same samples.
#include "BrellinSynth/Random/BrellinRandom.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <vector>

namespace brellin::bench {

/// The live-input granulator, linear reads, the shared 32768-entry Hann window.
struct PlainInputGrain {
    struct Grain {
        double phase;
        double inc;
        std::int64_t remaining;
        double amp;
        double gainL;
        double gainR;
        double windowPhase;
        double windowInc;
    };
    /// What a block's grains start with.
    struct Block {
        double position;
        double positionSpread;
        double ratio;
        double dispersion;
        double amp;
        double density;
        double duration;
        double rateSpread = 0.0;
        double pan = 0.0;
        double panSpread = 0.0;
    };

    static constexpr int capacity = 64;
    static constexpr std::int64_t windowSize = 32768;

    std::vector<double> ring;
    std::int64_t size;
    std::int64_t head = 0;
    std::vector<double> hann = std::vector<double>(static_cast<std::size_t>(windowSize));
    std::array<Grain, capacity> grains{};
    // A permutation of the grain slots: the first `count` entries name the sounding grains, the
    // rest the free ones. Entries are only ever swapped, so no slot is lost or listed twice.
    std::array<int, capacity> live{};
    int count = 0;
    double hopCounter = 0.0;
    double hop = 0.0;
    bool started = false;
    BrellinRandom random;
    Block block{};
    std::int64_t length = 1;
    double windowInc = 0.0;

    PlainInputGrain(std::int64_t captureLength, std::uint64_t seed)
        : ring(static_cast<std::size_t>(captureLength), 0.0), size(captureLength), random(seed) {
        // Dividing by the full table size makes the window periodic: entry 0 is 0, entry 16384 is
        // 1, and the entry after the last is entry 0 again, which is what the masked reads in
        // `step()` rely on.
        for (std::int64_t i = 0; i < windowSize; ++i)
            hann[static_cast<std::size_t>(i)] =
                (1.0 - std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(windowSize))) / 2.0;
        for (int j = 0; j < capacity; ++j) live[static_cast<std::size_t>(j)] = j;
    }

    void begin(const Block& b) {
        block = b;
        // A duration of 0.05 s gives 2400 samples and a window step of 32768 / 2400 = 13.65
        // entries; the floor of 0.001 s gives 48 samples.
        length = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::round(std::max(b.duration, 0.001) * 48000.0)));
        windowInc = static_cast<double>(windowSize) / static_cast<double>(length);
    }

    void start() {
        hop = 48000.0 / std::max(block.density, 0.001);
        const double u1 = random.unit();
        const double u2 = random.unit();
        const double u3 = random.unit();
        // With all slots sounding the grain is dropped after three draws, not four. Moving this
        // test or the fourth draw would shift the random sequence of every later grain.
        if (count == capacity) return;
        const double u4 = random.unit();
        Grain& g = grains[static_cast<std::size_t>(live[static_cast<std::size_t>(count)])];
        const double p = std::clamp(block.position + block.positionSpread * (2.0 * u1 - 1.0), 0.0, 1.0);
        // `head` is already one past the newest sample here, so a delay of 1 reads the newest. In
        // a ring of 48000, position 0.5 gives a delay of 23999.5.
        const double delay = std::max(p * (static_cast<double>(size) - 1.0), 1.0);
        g.phase = static_cast<double>(head) - delay;
        if (g.phase < 0.0) g.phase += static_cast<double>(size);
        g.inc = block.ratio + block.dispersion * (2.0 * u2 - 1.0) + block.rateSpread * (2.0 * u3 - 1.0);
        g.remaining = length;
        g.amp = block.amp;
        const double pan = std::clamp(block.pan + block.panSpread * (2.0 * u4 - 1.0), -1.0, 1.0);
        // Equal-power pan: -1 gives an angle of 0 (left only), 0 gives pi/4 (both about 0.707), 1
        // gives pi/2 (right only).
        const double theta = (pan + 1.0) * (std::numbers::pi / 4.0);
        g.gainL = std::cos(theta);
        g.gainR = std::sin(theta);
        g.windowPhase = 0.0;
        g.windowInc = windowInc;
        ++count;
    }

    void step(double x, double& left, double& right) {
        // Written before any grain starts or reads, so that a grain at the shortest delay hears
        // this very sample.
        ring[static_cast<std::size_t>(head)] = x;
        if (++head == size) head = 0;
        if (!started) {
            started = true;
            start();
        } else if ((hopCounter += 1.0) >= hop) {
            // Keeps the fraction, so the average spacing is exact: a hop of 2.5 starts grains 3,
            // 2, 3, 2 samples apart. It must come before `start()`, which may replace `hop`.
            hopCounter -= hop;
            start();
        }
        const double sizeF = static_cast<double>(size);
        double l = 0.0;
        double r = 0.0;
        int j = 0;
        while (j < count) {
            Grain& g = grains[static_cast<std::size_t>(live[static_cast<std::size_t>(j)])];
            const auto wi = static_cast<std::int64_t>(g.windowPhase);
            const double wa = hann[static_cast<std::size_t>(wi & (windowSize - 1))];
            const double w = wa + (hann[static_cast<std::size_t>((wi + 1) & (windowSize - 1))] - wa) * (g.windowPhase - static_cast<double>(wi));
            const auto k = static_cast<std::int64_t>(g.phase);
            const double a = ring[static_cast<std::size_t>(k)];
            const double v = a + (ring[static_cast<std::size_t>(k + 1 == size ? 0 : k + 1)] - a) * (g.phase - static_cast<double>(k));
            double phase = g.phase + g.inc;
            if (phase >= sizeF) phase -= sizeF;
            // A tiny negative phase plus the size can round to the size itself, one past the
            // ring's end, so that case becomes 0. One wrap is made per sample, so an increment
            // must stay smaller than the ring.
            if (phase < 0.0) phase = phase + sizeF < sizeF ? phase + sizeF : 0.0;
            g.phase = phase;
            const double y = w * v * g.amp;
            l += y * g.gainL;
            r += y * g.gainR;
            g.windowPhase += g.windowInc;
            if (--g.remaining > 0) {
                ++j;
                continue;
            }
            --count;
            // The last live grain moves into the ended one's place; `j` stays put so that it is
            // still rendered in this sample.
            if (j != count) std::swap(live[static_cast<std::size_t>(j)], live[static_cast<std::size_t>(count)]);
        }
        left = l;
        right = r;
    }
};

/// The stereo granulator: 24 voices over a 2048-entry Hann table.
struct PlainStereoGranulator {
    static constexpr int voices = 24;
    static constexpr int tableSize = 2048;
    std::vector<double> hann = std::vector<double>(tableSize);
    std::array<bool, voices> active{};
    std::array<int, voices> phase{};
    std::array<int, voices> length{};
    std::array<double, voices> gainL{};
    std::array<double, voices> gainR{};
    int countdown = 0;
    std::uint64_t state = 0x9e3779b97f4a7c15ULL;
    int grain = 1;
    int interval = 1;
    double norm = 1.0;
    double spread = 0.0;

    PlainStereoGranulator() {
        for (int j = 0; j < tableSize; ++j)
            hann[static_cast<std::size_t>(j)] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * j / tableSize);
        length.fill(1);
    }

    /// The block's grain (seconds, in range), overlap (1 ... 24) and spread (0 ... 1).
    void begin(double seconds, int overlap, double spreadValue) {
        grain = static_cast<int>(std::round(48000.0 * seconds));
        // A 2400-sample grain at overlap 4 starts every 600 samples, and `norm` of 1/4 scales the
        // four overlapping voices.
        interval = std::max(1, grain / overlap);
        norm = 1.0 / overlap;
        spread = spreadValue;
    }

    void step(double x, double& left, double& right) {
        double l = 0.0;
        double r = 0.0;
        for (std::size_t v = 0; v < voices; ++v) {
            if (!active[v]) continue;
            // Widened to 64 bits because the product can exceed an int in long grains. Phase 600
            // of 2400 reads entry 512, where the window is 0.5; as the phase stays below the
            // length, the index stays below the table size.
            const double h = hann[static_cast<std::size_t>(static_cast<std::int64_t>(phase[v]) * tableSize / length[v])];
            l += gainL[v] * h * x;
            r += gainR[v] * h * x;
            if (phase[v] + 1 < length[v]) ++phase[v];
            else active[v] = false;
        }
        // Runs after the voices, so a new grain is first heard on the next sample, and a voice
        // that ended on this one can be reused at once.
        if (--countdown <= 0) {
            const auto free = std::find(active.begin(), active.end(), false);
            // With no free voice the start is skipped, nothing is drawn, and the countdown still
            // restarts. This happens at overlap 24 with 2401-sample grains: the interval is 100,
            // and the first voice still has a sample to go when the 25th start comes.
            if (free != active.end()) {
                const auto v = static_cast<std::size_t>(free - active.begin());
                active[v] = true;
                phase[v] = 0;
                length[v] = grain;
                // A xorshift step, which never leaves zero once there, so the state must start
                // nonzero.
                state ^= state << 13;
                state ^= state >> 7;
                state ^= state << 17;
                const double u = static_cast<double>(state) * 0x1p-64;
                const double angle = (spread * (2.0 * u - 1.0) + 1.0) * (std::numbers::pi / 4.0);
                gainL[v] = std::cos(angle);
                gainR[v] = std::sin(angle);
            }
            countdown = interval;
        }
        left = l * norm;
        right = r * norm;
    }
};

/// A plucked string: a rising trigger refills the whole line with the
/// exciter, and between refills the line's output goes round through the
/// one-pole loop filter and the feedback.
struct PlainString {
    std::vector<double> line;
    std::int64_t w = 0;
    double previous = 0.0;
    double previousTrigger = 0.0;
    std::int64_t remaining = 0;
    std::int64_t whole = 1;
    double fraction = 0.0;

    PlainString(double maxDelay, double sampleRate)
        : line(static_cast<std::size_t>(std::ceil(maxDelay * sampleRate)), 0.0) {}

    void tune(double frequency, double sampleRate) {
        // The upper bound keeps the read inside the line, which needs at least two samples for the
        // bounds to be in order. 48000 / 440 = 109.09 splits into 109 whole samples and a fraction
        // of 0.09.
        const double d = std::clamp(sampleRate / frequency, 1.0, static_cast<double>(line.size()) - 1.0);
        whole = static_cast<std::int64_t>(d);
        fraction = d - static_cast<double>(whole);
    }

    double step(double exciter, double trigger, double feedback, double c) {
        const auto length = static_cast<std::int64_t>(line.size());
        // Only the rise counts: a held trigger does not refill again, while a new rise during a
        // refill restarts the full count.
        if (trigger > 0.0 && previousTrigger <= 0.0) remaining = length;
        previousTrigger = trigger;
        std::int64_t a = w - whole;
        if (a < 0) a += length;
        const std::int64_t b = a == 0 ? length - 1 : a - 1;
        const double delayed = (1.0 - fraction) * line[static_cast<std::size_t>(a)] + fraction * line[static_cast<std::size_t>(b)];
        // Weighting by 1 - |c| keeps the filter's peak gain at 1 for |c| below 1, whichever the
        // sign, so `feedback` alone bounds the loop's gain.
        const double y = c * previous + (1.0 - std::fabs(c)) * delayed;
        const double o = feedback * y;
        if (remaining > 0) {
            line[static_cast<std::size_t>(w)] = exciter;
            --remaining;
        } else {
            // Stops a decaying string from circulating ever smaller values down into the slow
            // subnormal range; the returned sample is not flushed.
            line[static_cast<std::size_t>(w)] = std::fabs(o) < 1e-30 ? 0.0 : o;
        }
        previous = y;
        if (++w == length) w = 0;
        return o;
    }
};

}  // namespace brellin::bench
