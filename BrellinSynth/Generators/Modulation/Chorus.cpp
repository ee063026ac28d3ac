/*
 * Renders a two-channel chorus in one loop: each input sample goes into a ring, two taps are read
 * back at delays swept by sine phases, and each tap is blended with the dry sample into its own
 * channel. A compute first turns its inputs into arrays or held constants, then renders, then
 * passes mul and add to finish. The ring, its write position and both phases carry over from one
 * compute to the next, so blocks have to be rendered in order.
 */
#include "BrellinSynth/Generators/Modulation/Chorus.h"

#include "BrellinSynth/Generators/Routing/ChannelSelect.h"

#include <cmath>
#include <cstddef>
#include <numbers>

namespace brellin::Chorus {

namespace {

constexpr int inputCount = 5;

}  // namespace

// Members initialise in the header's order: each flag is taken from its already resolved input,
// and the sample rate is checked before its reciprocal is formed.
Audio::Audio(const Parameters& parameters)
    : AudioGenerator(2),
      _input(parameters.input.resolved()),
      _inputIsGenerator(_input.isGenerator()),
      _delayTime(parameters.delayTime.resolved()),
      _delayTimeIsGenerator(_delayTime.isGenerator()),
      _depth(parameters.depth.resolved()),
      _depthIsGenerator(_depth.isGenerator()),
      _rate(parameters.rate.resolved()),
      _rateIsGenerator(_rate.isGenerator()),
      _mix(parameters.mix.resolved()),
      _mixIsGenerator(_mix.isGenerator()),
      _sampleRate(modulated_delay::checkedSampleRate(parameters.sampleRate, "Chorus")),
      _sampleRateRecip(1.0 / _sampleRate),
      _ring(parameters.maxDelayTime, parameters.sampleRate, "Chorus"),
      _mulAdd(parameters.mul, parameters.add),
      _scratch(static_cast<std::size_t>(inputCount) * static_cast<std::size_t>(_result.capacity())) {}

std::shared_ptr<ChannelSelect::Audio> Audio::left() { return ChannelSelect::audio(shared_from_this(), 0); }

std::shared_ptr<ChannelSelect::Audio> Audio::right() { return ChannelSelect::audio(shared_from_this(), 1); }

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    using namespace modulated_delay;
    checkCount(count);
    // An empty compute leaves before any input is read, so the ring and the phases stay put.
    if (count < 1) return _result.view();

    const std::size_t stride = static_cast<std::size_t>(_result.capacity());
    double* scratch = _scratch.data();
    const double* const in = spelledOut(_input, _inputIsGenerator, graph, count, scratch);
    // Constant settings, the usual case, run a loop with their clamps hoisted.
    if (!_delayTimeIsGenerator && !_depthIsGenerator && !_rateIsGenerator && !_mixIsGenerator) {
        const Held delayTime{_delayTime.floatValue(graph)};
        const Held depth{_depth.floatValue(graph)};
        const Held rate{_rate.floatValue(graph)};
        const Held mix{_mix.floatValue(graph)};
        render(in, delayTime, depth, rate, mix, count);
    } else {
        // One generator among the four settings sends them all here, since render takes a single
        // type for them. Each has its own stride of scratch because the loop reads them side by
        // side.
        const double* const delayTime = spelledOut(_delayTime, _delayTimeIsGenerator, graph, count, scratch + stride);
        const double* const depth = spelledOut(_depth, _depthIsGenerator, graph, count, scratch + 2 * stride);
        const double* const rate = spelledOut(_rate, _rateIsGenerator, graph, count, scratch + 3 * stride);
        const double* const mix = spelledOut(_mix, _mixIsGenerator, graph, count, scratch + 4 * stride);
        render(in, delayTime, depth, rate, mix, count);
    }
    return finish(graph, count, _mulAdd);
}

template <class Parameter>
void Audio::render(const double* in, Parameter delayTime, Parameter depth, Parameter rate, Parameter mix, int count) {
    using namespace modulated_delay;
    double* const out0 = _result.channel(0);
    double* const out1 = _result.channel(1);
    double* const ring = _ring.samples();
    const std::int64_t mask = _ring.mask();
    const double maxDelay = _ring.maxDelaySamples();
    const double sampleRate = _sampleRate;
    const double step = _sampleRateRecip;
    constexpr double twoPi = 2.0 * std::numbers::pi;
    std::int64_t w = _ring.writePos;
    double phase0 = _lfoPhase0;
    double phase1 = _lfoPhase1;
    for (int i = 0; i < count; ++i) {
        const double x = in[i];
        ring[w] = x;
        // The phases move before they are used: a fresh chorus starts one
        // step into its cycle.
        const double advance = rate[i] * step;
        phase0 += advance;
        if (phase0 >= 1.0) phase0 -= 1.0;
        phase1 += advance;
        if (phase1 >= 1.0) phase1 -= 1.0;
        const double centre = delayTime[i] * sampleRate;
        // A delayTime of 0.025 at 48000 Hz gives a centre of 1200 samples, and a depth of 0.3 an
        // excursion of 360: at phases 0.25 and 0.75 the taps sit at 1560 and 840, before the limit
        // to the ring's longest delay.
        const double excursion = clampUpTo(depth[i], 1.0) * centre;
        // Slot w already holds x, so a delay of 1 reads the previous input.
        const double tap0 = tap(ring, mask, w, clampDelay(centre + excursion * std::sin(twoPi * phase0), maxDelay));
        const double tap1 = tap(ring, mask, w, clampDelay(centre + excursion * std::sin(twoPi * phase1), maxDelay));
        // Wrapping by mask needs a ring length that is a power of two: with mask 7, slot 7 is
        // followed by slot 0.
        w = (w + 1) & mask;
        const double g = clampUpTo(mix[i], 1.0);
        // Dry and wet shares sum to 1; both channels have the same dry part and differ only in
        // their tap.
        const double dry = x * (1.0 - g);
        out0[i] = dry + tap0 * g;
        out1[i] = dry + tap1 * g;
    }
    // The loop worked on local copies; storing them lets the next compute continue the sweep and
    // the ring without a jump.
    _ring.writePos = w;
    _lfoPhase0 = phase0;
    _lfoPhase1 = phase1;
}

}  // namespace brellin::Chorus
