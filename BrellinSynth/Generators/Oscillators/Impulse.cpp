#include "BrellinSynth/Generators/Oscillators/Impulse.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace brellin::Impulse {

namespace {

/// How many samples from phase `p` the constant `increment` leaves without an
/// impulse and with every sum exact on one grid, so that adding the increment
/// that many times, rounded each time, comes to p + steps * step in one
/// exact add; at most `limit`. 0 where no such run begins: a phase outside
/// 0 ..< 1 or too small for its binade's grid, a negative or too large
/// increment, or one that lies halfway between two grid points, where each
/// rounding would depend on the phase's last bit.
///
/// Within the binade [T/2, T) holding p, where the grid is u = T * 2^-53 and p
/// lies on it, p + increment rounds to p + step with step the increment
/// rounded to the grid, as long as p + step stays below T (then the exact sum
/// does too, being at most u/2 away). T is at most 1, so none of those samples
/// is due.
struct Run {
    std::int64_t steps = 0;
    double step = 0.0;
};

Run exactRun(double p, double increment, std::int64_t limit) {
    // The binades below 2^-960 are not worth their care.
    constexpr double smallestPhase = 0x1p-960;
    if (!(p >= smallestPhase && p < 1.0 && increment >= 0.0)) return {};
    const auto exponent = std::bit_cast<std::uint64_t>(p) >> 52;
    const double top = std::bit_cast<double>((exponent + 1) << 52);
    const double grid = std::bit_cast<double>((exponent - 52) << 52);
    if (!(increment < top)) return {};
    // Both exact: increment / grid only scales by a power of two, and below
    // 2^53 the fraction of a double is exact.
    const double inGrid = increment / grid;
    const double whole = std::floor(inGrid);
    const double fraction = inGrid - whole;
    if (fraction == 0.5) return {};
    const auto stepInGrid = static_cast<std::int64_t>(fraction < 0.5 ? whole : whole + 1.0);
    // T - p is on the grid and exact; steps * step < T - p keeps every sum below T.
    const auto roomInGrid = static_cast<std::int64_t>((top - p) / grid);
    const std::int64_t steps = stepInGrid == 0 ? limit : std::min(limit, (roomInGrid - 1) / stepInGrid);
    return {steps, static_cast<double>(stepInGrid) * grid};
}

}  // namespace

Base::Base(const Parameters& parameters)
    : OscillatorBase(parameters.freq, 0.0, parameters.mul, parameters.add) {
    _phase = 1.0 - parameters.phase;
}

Audio::Audio(const Parameters& parameters) : AudioGenerator(1), Base(parameters) {}

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    const double sampleRate = graph.engine->sampleRate();
    const BlockFrequency f = audioFrequency(graph, count);
    double* out = _result.channel(0);
    double p = _phase;
    if (f.isConstant()) {
        double increment = f.constant / sampleRate;
        if (!std::isfinite(increment)) increment = 0.0;
        // Between impulses the phase rises through a handful of binades: each
        // is crossed in one exact add with zeros filled, the same bits as
        // adding sample by sample. Only the samples at a binade's edge, or
        // at an impulse, are stepped one at a time.
        int j = 0;
        while (j < count) {
            const Run run = exactRun(p, increment, count - j);
            if (run.steps > 0) {
                const auto steps = static_cast<int>(run.steps);
                std::fill(out + j, out + j + steps, 0.0);
                p += static_cast<double>(run.steps) * run.step;
                j += steps;
                continue;
            }
            const bool due = p >= 1.0;
            out[j] = due ? 1.0 : 0.0;
            if (due) p -= 1.0;
            p += increment;
            ++j;
        }
    } else {
        for (int j = 0; j < count; ++j) {
            const bool due = p >= 1.0;
            out[j] = due ? 1.0 : 0.0;
            if (due) p -= 1.0;
            const double increment = f.at(j) / sampleRate;
            if (std::isfinite(increment)) p += increment;
        }
    }
    _phase = p;
    return finish(graph, count, _mulAdd);
}

Control::Control(const Parameters& parameters) : BlockRateControlGenerator(1), Base(parameters) {}

BlockResult Control::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    const double sampleRate = graph.engine->sampleRate();
    const double increment = controlFrequency(graph, count) * count / sampleRate;
    const double e = std::isfinite(increment) ? _phase + increment : _phase;
    double value = 0.0;
    if (e >= 1.0) {
        _phase = e - std::trunc(e);
        value = 1.0;
    } else {
        _phase = e;
    }
    rampToBlockValue(_result.view(), value, _rampTarget, _previousOutputValue, _mulAdd, graph, count);
    return finish(graph, count);
}

}  // namespace brellin::Impulse
