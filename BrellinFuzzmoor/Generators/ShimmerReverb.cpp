/*
 * Runs a feedback loop around one circular buffer, the tank. For each sample the input passes
 * through two all-passes in series, while a delayed tap and two windowed grains are read from the
 * tank. The tap is smoothed and becomes the output; mixed with the grains and cleared of its
 * offset, it is added to the diffused input and written back. The tank reads come before the write
 * at the same position, and positions and filter states are kept in members between blocks.
 */
#include "BrellinFuzzmoor/Generators/ShimmerReverb.h"

#include "Platform/Precondition.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

using namespace brellin;

namespace fuzzmoor {

namespace {

// Far beyond any tank a pedal asks for, and within an int.
constexpr double longestTank = 1 << 30;

int frames(double seconds, double sampleRate, int least) {
    const double n = std::round(seconds * sampleRate);
    // This must stand before the conversion below, since casting a NaN or a value too large for an
    // int is undefined.
    platform::precondition(std::isfinite(n) && n < longestTank,
                           "ShimmerReverb: maxDelay x sampleRate is no number of frames a tank can hold");
    return std::max(least, static_cast<int>(n));
}

/// The value when finite and above 0, at most `limit`; else 0.
double positiveUpTo(double value, double limit) {
    if (!std::isfinite(value) || value <= 0.0) return 0.0;
    return std::min(value, limit);
}

double floored(double v) { return std::fabs(v) < ShimmerReverb::denormalFloor ? 0.0 : v; }

}  // namespace

ShimmerReverb::ShimmerReverb(const Parameters& parameters)
    : AudioGenerator(1),
      _input(parameters.input.resolved()),
      _inputIsGenerator(_input.isGenerator()),
      _size(parameters.size.resolved()),
      _decay(parameters.decay.resolved()),
      _shimmer(parameters.shimmer.resolved()),
      _damp(parameters.damp.resolved()),
      _maxDelayFrames(frames(parameters.maxDelay, parameters.sampleRate, 1)),
      _grainFrames(frames(grainSeconds, parameters.sampleRate, 2)),
      _bufLen(_maxDelayFrames + _grainFrames + 2) {
    _tank.assign(static_cast<std::size_t>(_bufLen), 0.0);
    _allpassA.assign(allpassAFrames, 0.0);
    _allpassB.assign(allpassBFrames, 0.0);
    // A periodic Hann window: it starts at exactly 0.
    _hann.resize(static_cast<std::size_t>(_grainFrames));
    // For an even length, two such windows half a grain apart add up to 1, so the pair of grains
    // keeps a steady level: with 4 frames the table is 0, 0.5, 1, 0.5.
    for (int j = 0; j < _grainFrames; ++j)
        _hann[static_cast<std::size_t>(j)] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * j / _grainFrames);
    _block.assign(static_cast<std::size_t>(_result.capacity()), 0.0);
}

BlockResult ShimmerReverb::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    if (count < 1) return finish(graph, count);

    const double sr = graph.engine->sampleRate();
    double size = _size.floatValue(graph);
    size = std::isfinite(size) ? std::clamp(size, minSizeSeconds, std::max(minSizeSeconds, _maxDelayFrames / sr))
                               : minSizeSeconds;
    const double decay = positiveUpTo(_decay.floatValue(graph), maxDecay);
    const double shimmer = positiveUpTo(_shimmer.floatValue(graph), maxShimmer);
    const double damp = _damp.floatValue(graph);
    const double e = !std::isfinite(damp) || damp <= 0.0 ? 1.0 : 1.0 - std::min(damp, 1.0);
    const double wanted = std::max({1.0, std::round(sr * size), std::round(sr * minSizeSeconds)});
    // The tank's own limit is applied last and wins over the 5 ms minimum: with 100 frames of
    // maximum delay at 48000 Hz, the wanted 240 frames become 100.
    const int delay = static_cast<int>(std::min(static_cast<double>(_maxDelayFrames), wanted));

    const InputSamples in = _input.readAllowingShortPull(graph, count, _inputIsGenerator);
    double* x = _block.data();
    in.copyChannel(0, x);
    double* out = _result.channel(0);

    const int q = _grainFrames;
    const int half = q / 2;
    const int length = _bufLen;
    double* tank = _tank.data();
    const double* hann = _hann.data();
    // Adding the length once is enough, because the largest offsets used, the maximum delay and
    // the grain length, are both smaller than the tank.
    const auto at = [length](int index) { return index < 0 ? index + length : index; };
    int w = _writePos;
    int p = _grainCounter;
    int posA = _allpassAPos;
    int posB = _allpassBPos;
    double s = _dampState;
    double dcX = _dcX1;
    double dcY = _dcY1;
    double peak = _tankPeak;
    for (int i = 0; i < count; ++i) {
        // The slot still holds what was stored one all-pass length ago, so it has to be read
        // before the next line overwrites it.
        const double a = _allpassA[static_cast<std::size_t>(posA)] - allpassGain * x[i];
        _allpassA[static_cast<std::size_t>(posA)] = x[i] + allpassGain * a;
        if (++posA == allpassAFrames) posA = 0;
        const double b = _allpassB[static_cast<std::size_t>(posB)] - allpassGain * a;
        _allpassB[static_cast<std::size_t>(posB)] = a + allpassGain * b;
        if (++posB == allpassBFrames) posB = 0;

        const double t = tank[at(w - delay)];
        // Each grain's read point runs two frames a sample while the write
        // point runs one: an octave up. The window hides each jump back.
        int p2 = p + half;
        if (p2 >= q) p2 -= q;
        // The distance behind the write point shrinks from q frames at p = 0 to 1 frame at p = q -
        // 1, so a grain never reads the frame about to be written.
        const double g1 = tank[at(w - (q - p))] * hann[p];
        const double g2 = tank[at(w - (q - p2))] * hann[p2];

        s = s + (t - s) * e;
        const double v = decay * s + shimmer * (g1 + g2);
        // A DC blocker: it passes changes of v and lets a constant part die away by 0.999 a
        // sample, so an offset does not build up round the loop.
        const double y = dcBlockCoeff * dcY + v - dcX;
        dcX = v;
        dcY = y;
        const double u = floored(std::clamp(b + y, -safetyClamp, safetyClamp));
        tank[w] = u;
        peak = std::max(peak, std::fabs(u));
        out[i] = s;

        if (++w == length) w = 0;
        if (++p == q) p = 0;
    }
    _writePos = w;
    _grainCounter = p;
    _allpassAPos = posA;
    _allpassBPos = posB;
    // This state and the DC blocker's output can shrink towards 0 without reaching it, so both are
    // floored once per block. dcX needs no floor, as each sample replaces it.
    _dampState = floored(s);
    _dcX1 = dcX;
    _dcY1 = floored(dcY);
    _tankPeak = peak;
    return finish(graph, count);
}

}  // namespace fuzzmoor
