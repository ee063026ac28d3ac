/*
 * Turns blocks of input into a swept delay with feedback. Each compute first makes the signal and
 * the five settings indexable by sample, as pulled arrays, scratch slices or single held numbers,
 * and one templated loop then runs over them. That loop moves the LFO, reads the ring, writes
 * input plus feedback into it and mixes wet with dry. Ring contents, write position and LFO phase
 * carry over between computes, so blocks have to be computed in playing order.
 */
#include "BrellinSynth/Generators/Modulation/Flanger.h"

#include <cmath>
#include <cstddef>
#include <numbers>

namespace brellin::Flanger {

namespace {

constexpr int inputCount = 6;
// Below 1 so that the loop dies away: the tap is a weighted average of two stored samples, so an
// input peaking at 1 cannot build the line up past 1 / (1 - 0.9) = 10.
constexpr double maxFeedback = 0.9;

}  // namespace

Audio::Audio(const Parameters& parameters)
    : AudioGenerator(1),
      _input(parameters.input.resolved()),
      _inputIsGenerator(_input.isGenerator()),
      _delayTime(parameters.delayTime.resolved()),
      _delayTimeIsGenerator(_delayTime.isGenerator()),
      _depth(parameters.depth.resolved()),
      _depthIsGenerator(_depth.isGenerator()),
      _rate(parameters.rate.resolved()),
      _rateIsGenerator(_rate.isGenerator()),
      _feedback(parameters.feedback.resolved()),
      _feedbackIsGenerator(_feedback.isGenerator()),
      _mix(parameters.mix.resolved()),
      _mixIsGenerator(_mix.isGenerator()),
      _sampleRate(modulated_delay::checkedSampleRate(parameters.sampleRate, "Flanger")),
      _sampleRateRecip(1.0 / _sampleRate),
      _ring(parameters.maxDelayTime, parameters.sampleRate, "Flanger"),
      _mulAdd(parameters.mul, parameters.add),
      _scratch(static_cast<std::size_t>(inputCount) * static_cast<std::size_t>(_result.capacity())) {}

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    using namespace modulated_delay;
    checkCount(count);
    // An empty block leaves the ring and the LFO where they were and pulls no input.
    if (count < 1) return _result.view();

    // Each input has its own slice of `stride` doubles, the signal at 0 and the mix at 5 x stride;
    // a count above the capacity would run one slice into the next.
    const std::size_t stride = static_cast<std::size_t>(_result.capacity());
    double* scratch = _scratch.data();
    const double* const in = spelledOut(_input, _inputIsGenerator, graph, count, scratch);
    // Constant settings, the usual case, run a loop with their clamps hoisted.
    if (!_delayTimeIsGenerator && !_depthIsGenerator && !_rateIsGenerator && !_feedbackIsGenerator &&
        !_mixIsGenerator) {
        const Held delayTime{_delayTime.floatValue(graph)};
        const Held depth{_depth.floatValue(graph)};
        const Held rate{_rate.floatValue(graph)};
        const Held feedback{_feedback.floatValue(graph)};
        const Held mix{_mix.floatValue(graph)};
        render(in, delayTime, depth, rate, feedback, mix, count);
    } else {
        const double* const delayTime = spelledOut(_delayTime, _delayTimeIsGenerator, graph, count, scratch + stride);
        const double* const depth = spelledOut(_depth, _depthIsGenerator, graph, count, scratch + 2 * stride);
        const double* const rate = spelledOut(_rate, _rateIsGenerator, graph, count, scratch + 3 * stride);
        const double* const feedback = spelledOut(_feedback, _feedbackIsGenerator, graph, count, scratch + 4 * stride);
        const double* const mix = spelledOut(_mix, _mixIsGenerator, graph, count, scratch + 5 * stride);
        render(in, delayTime, depth, rate, feedback, mix, count);
    }
    return finish(graph, count, _mulAdd);
}

template <class Parameter>
void Audio::render(const double* in, Parameter delayTime, Parameter depth, Parameter rate, Parameter feedback,
                   Parameter mix, int count) {
    using namespace modulated_delay;
    double* const out = _result.channel(0);
    double* const ring = _ring.samples();
    const std::int64_t mask = _ring.mask();
    const double maxDelay = _ring.maxDelaySamples();
    const double sampleRate = _sampleRate;
    const double step = _sampleRateRecip;
    constexpr double twoPi = 2.0 * std::numbers::pi;
    std::int64_t w = _ring.writePos;
    double phase = _lfoPhase;
    for (int i = 0; i < count; ++i) {
        const double x = in[i];
        // The phase moves before it is used: a fresh flanger starts one step
        // into its cycle.
        phase += rate[i] * step;
        if (phase >= 1.0) phase -= 1.0;
        const double s = std::sin(twoPi * phase);
        // A delay time of 0.003 at 48000 Hz centres the tap on 144 samples, and depth 0.8 sweeps
        // it between 28.8 and 259.2. At depth 1 the trough reaches 0, which the clamp lifts to one
        // sample.
        const double d = clampDelay((clampUpTo(depth[i], 1.0) * s + 1.0) * (delayTime[i] * sampleRate), maxDelay);
        // Read before this sample is written: slot w holds the oldest sample,
        // and a delay of 1 reads the previous input.
        const double y = tap(ring, mask, w, d);
        double v = x + clampUpTo(feedback[i], maxFeedback) * y;
        // Otherwise a decaying tail would sink into subnormal numbers, which many processors
        // handle slowly.
        if (std::fabs(v) < 1e-30) v = 0.0;
        ring[w] = v;
        // The ring's length is a power of two, so the mask does the wrap: with 1024 slots, 1023 +
        // 1 becomes 0.
        w = (w + 1) & mask;
        const double g = clampUpTo(mix[i], 1.0);
        out[i] = y * g + x * (1.0 - g);
    }
    _ring.writePos = w;
    _lfoPhase = phase;
}

}  // namespace brellin::Flanger
