#pragma once
// The grain clouds' arithmetic written out by hand, one sample at a time, for
// the reference loops the grain cloud benchmarks time the engine's
// generators against: a plain pool of 64 grains with the scheduler and the
// swap-remove list, and over it the sine cloud, the stored-buffer cloud, the
// time stretch and the granular pitch shifter (each grain one interpolated
// window read, one or two interpolated source reads and two multiply-adds a
// sample), and the FOF voice. Each draws, schedules and rounds as its
// generator does, so the two give the same samples.
#include "BrellinSynth/Random/BrellinRandom.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <utility>
#include <vector>

namespace brellin::bench {

struct PlainGrain {
    double phase = 0.0;
    double inc = 0.0;
    std::int64_t remaining = 0;
    double amp = 0.0;
    double gainL = 0.0;
    double gainR = 0.0;
    double windowPhase = 0.0;
    double windowInc = 0.0;
    double synth = 0.0;
    double synthInc = 0.0;
};

/// `table` (a power of two, `mask` its size - 1) at `position` at or above 0.
inline double maskedAt(const double* table, std::int64_t mask, double position) {
    const auto i = static_cast<std::int64_t>(position);
    const double a = table[i & mask];
    return a + (table[(i + 1) & mask] - a) * (position - static_cast<double>(i));
}

/// The equal-power pan of `p` (within -1 ... 1).
inline std::pair<double, double> panGains(double p) {
    const double theta = (p + 1.0) * (std::numbers::pi / 4.0);
    return {std::cos(theta), std::sin(theta)};
}

struct PlainPool {
    static constexpr int capacity = 64;
    std::array<PlainGrain, capacity> grains{};
    std::array<int, capacity> live{};
    int count = 0;
    double hopCounter = 0.0;
    double hop = 0.0;
    bool started = false;

    PlainPool() {
        for (int j = 0; j < capacity; ++j) live[static_cast<std::size_t>(j)] = j;
    }

    bool due() {
        if (!started) {
            started = true;
            hopCounter = 0.0;
            return true;
        }
        hopCounter += 1.0;
        if (hopCounter < hop) return false;
        hopCounter -= hop;
        return true;
    }
    PlainGrain* slot() { return count < capacity ? &grains[static_cast<std::size_t>(live[static_cast<std::size_t>(count)])] : nullptr; }

    /// Every live grain: window(g.windowPhase) x source(g) x amp through its gains.
    template <class Window, class Source>
    void render(Window&& window, Source&& source, double& left, double& right) {
        int j = 0;
        while (j < count) {
            PlainGrain& g = grains[static_cast<std::size_t>(live[static_cast<std::size_t>(j)])];
            const double y = window(g.windowPhase) * source(g) * g.amp;
            left += y * g.gainL;
            right += y * g.gainR;
            g.windowPhase += g.windowInc;
            if (--g.remaining > 0) {
                ++j;
                continue;
            }
            --count;
            if (j != count) std::swap(live[static_cast<std::size_t>(j)], live[static_cast<std::size_t>(count)]);
        }
    }
};

/// The FOF voice over a pool of its own, the oldest grain stolen.
struct PlainFormant {
    struct Grain {
        double sinePhase, sineInc, windowPhase, windowInc;
        bool inRise;
        double gain, factor, amplitude;
        std::uint64_t tick;
    };
    std::array<Grain, 64> grains{};
    std::array<int, 64> live{};
    int count = 0;
    double hopCounter = 0.0;
    bool started = false;
    std::uint64_t glottal = 0;
    std::uint64_t ticks = 0;

    PlainFormant() {
        for (int j = 0; j < 64; ++j) live[static_cast<std::size_t>(j)] = j;
    }

    void start(double sineInc, double windowInc, double factor, double amplitude, bool alternate) {
        Grain* g;
        if (count < 64) {
            g = &grains[static_cast<std::size_t>(live[static_cast<std::size_t>(count++)])];
        } else {
            g = &grains[static_cast<std::size_t>(live[0])];
            for (int j = 1; j < count; ++j)
                if (grains[static_cast<std::size_t>(live[static_cast<std::size_t>(j)])].tick < g->tick)
                    g = &grains[static_cast<std::size_t>(live[static_cast<std::size_t>(j)])];
        }
        const double sign = alternate && (glottal & 1u) != 0 ? -1.0 : 1.0;
        *g = Grain{0.0, sineInc, 0.0, windowInc, true, 1.0, factor, sign * amplitude, ++ticks};
        ++glottal;
    }

    double step(double period, double sineInc, double windowInc, double factor, double amplitude, bool alternate) {
        if (!started) {
            started = true;
            start(sineInc, windowInc, factor, amplitude, alternate);
        } else if ((hopCounter += 1.0) >= period) {
            hopCounter -= period;
            start(sineInc, windowInc, factor, amplitude, alternate);
        }
        constexpr double twoPi = 2.0 * std::numbers::pi;
        constexpr double riseEnd = std::numbers::pi / 2.0 * (1.0 - 1e-9);
        double sum = 0.0;
        int j = 0;
        while (j < count) {
            Grain& g = grains[static_cast<std::size_t>(live[static_cast<std::size_t>(j)])];
            double e;
            bool ends = false;
            if (g.inRise) {
                const double s = std::sin(g.windowPhase);
                e = s * s;
                g.windowPhase += g.windowInc;
                if (g.windowPhase >= riseEnd) {
                    g.inRise = false;
                    g.gain = 1.0;
                }
            } else {
                e = g.gain;
                g.gain *= g.factor;
                ends = g.gain < 0.0001;
            }
            sum += g.amplitude * std::sin(g.sinePhase) * e;
            g.sinePhase += g.sineInc;
            if (g.sinePhase >= twoPi) g.sinePhase = std::fmod(g.sinePhase, twoPi);
            if (!ends) {
                ++j;
                continue;
            }
            --count;
            if (j != count) std::swap(live[static_cast<std::size_t>(j)], live[static_cast<std::size_t>(count)]);
        }
        return sum;
    }
};

}  // namespace brellin::bench
