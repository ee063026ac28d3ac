#pragma once
// The board's test loop written out as one hand-written loop, for the
// benchmarks that time a graph of it against the same arithmetic: a 3 Hz
// impulse steps a four-note sequence through a sample-and-hold and plucks a
// string excited by white noise; the string, scaled by 0.25, goes to a bus.
// The loop does the work in the graph's order (the impulse's phase, the held
// pitch, the xorshift step turned into a double, the string's interpolated
// read, loop filter, gain and refill), so its floats equal the graph's bit for
// bit. render<true>() turns the xorshift state into a double without the
// cast's branch, as the engine's random draws do; the plain cast mispredicts
// on half the states, so the default is the slower of the two.
#include "BrellinSynth/Generators/Noise/NoiseSeeds.h"
#include "BrellinSynth/Random/BrellinRandom.h"
#include "bench/BenchSupport.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace brellin::bench::testLoop {

inline constexpr double clickRate = 3.0;
inline constexpr std::uint64_t seed = 0x5E1EC7ED5017C35AULL;
inline constexpr double feedback = 0.99;
inline constexpr double coefficient = 0.5;
inline constexpr double maxDelay = 0.05;
inline constexpr double level = 0.25;
inline constexpr std::array<double, 4> pitches = {82.41, 110.0, 146.83, 196.0};

/// The loop written out by hand, its state in one place. render() writes one
/// block of floats to `bus`.
class FusedTestLoop {
public:
    FusedTestLoop() : _line(static_cast<std::size_t>(lineLength), 0.0) {}

    template <bool branchFree = false>
    void render(float* bus) {
        constexpr double sampleRate = applicationSampleRate;
        const double increment = clickRate / sampleRate;
        const double c = coefficient;
        const double g = feedback;
        // The state lives in locals for the loop, as the string keeps it, so
        // stores into the line do not make the compiler reload it.
        double* line = _line.data();
        double phase = _phase;
        double previousClick = _previousClick;
        double held = _held;
        std::uint64_t x = _noise;
        std::int64_t w = _write;
        double previous = _previous;
        std::int64_t refill = _refill;
        std::size_t step = _step;
        double lastPitch = _lastPitch;
        std::int64_t whole = _whole;
        double fraction = _fraction;
        for (int i = 0; i < applicationBlockSize; ++i) {
            // Impulse: due once the phase reaches 1.
            const bool due = phase >= 1.0;
            const double click = due ? 1.0 : 0.0;
            if (due) phase -= 1.0;
            phase += increment;

            // Sample-and-hold of the next pitch on the click's rise; the
            // string sees the same rise.
            const bool rise = click > 0.0 && previousClick <= 0.0;
            previousClick = click;
            if (rise) {
                held = pitches[step];
                if (++step == pitches.size()) step = 0;
            }

            // White noise: one xorshift step as a value in (-1, 1].
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            const double e = (branchFree ? BrellinRandom::exactDouble(x) : static_cast<double>(x)) * 0x1p-64 * 2.0 - 1.0;

            // String: the delay is worked out again only when the pitch changes.
            if (!(held == lastPitch)) {
                const double d0 = held == 0.0 ? std::numeric_limits<double>::infinity() : sampleRate / held;
                const double longest = static_cast<double>(lineLength - 1);
                const double d = !(d0 < longest) ? longest : (d0 > 1.0 ? d0 : 1.0);
                whole = static_cast<std::int64_t>(d);
                fraction = d - static_cast<double>(whole);
                lastPitch = held;
            }
            std::int64_t a = w - whole;
            if (a < 0) a += lineLength;
            std::int64_t b = a - 1;
            if (b < 0) b += lineLength;
            const double delayed = (1.0 - fraction) * line[a] + fraction * line[b];
            const double y = c * previous + (1.0 - std::fabs(c)) * delayed;
            const double o = g * y;
            if (rise) refill = lineLength;
            double written;
            if (refill >= 1) {
                --refill;
                written = e;
            } else {
                written = std::fabs(o) < 1e-30 ? 0.0 : o;
            }
            line[w] = written;
            previous = y;
            if (++w == lineLength) w = 0;

            bus[i] = static_cast<float>(o * level);
        }
        _phase = phase;
        _previousClick = previousClick;
        _held = held;
        _noise = x;
        _write = w;
        _previous = previous;
        _refill = refill;
        _step = step;
        _lastPitch = lastPitch;
        _whole = whole;
        _fraction = fraction;
    }

private:
    static constexpr auto lineLength = static_cast<std::int64_t>(2400);  // ceil(maxDelay * sampleRate)

    double _phase = 1.0;  // 1 - the start phase of 0: a click on the first sample
    double _previousClick = 0.0;
    double _held = 0.0;
    std::size_t _step = 0;
    std::uint64_t _noise = noiseStartingState(seed, noiseSeedConstants(NoiseClass::whiteNoise, NoiseForm::audio));
    std::vector<double> _line;
    std::int64_t _write = 0;
    double _previous = 0.0;
    std::int64_t _refill = 0;
    double _lastPitch = std::numeric_limits<double>::quiet_NaN();
    std::int64_t _whole = 1;
    double _fraction = 0.0;
};

}  // namespace brellin::bench::testLoop
