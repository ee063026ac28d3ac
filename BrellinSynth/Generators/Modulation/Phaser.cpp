/*
 * Runs a signal through a chain of first-order all-pass stages whose shared coefficient follows an
 * LFO. Each compute makes the signal and settings indexable by sample, picks the loop built for
 * the stage count, and carries each sample through LFO, coefficient, feedback, chain and mix.
 * Stage memories, the last chain output and the LFO phase carry over between computes, so blocks
 * have to be computed in playing order.
 */
#include "BrellinSynth/Generators/Modulation/Phaser.h"

#include "BrellinSynth/Generators/Modulation/ModulatedDelay.h"
#include "Platform/Precondition.h"

#include <cmath>
#include <cstddef>
#include <numbers>

namespace brellin::Phaser {

namespace {

// The signal and the five settings each get a scratch slice; mul and add go to `_mulAdd` instead.
constexpr int inputCount = 6;
constexpr double flushBelow = 1e-30;

int checkedStages(int stages) {
    platform::precondition(stages == 4 || stages == 6 || stages == 8, "Phaser: the stage count must be 4, 6 or 8");
    return stages;
}

// NaN fails the comparison and passes through unchanged.
inline double flushed(double v) { return std::fabs(v) < flushBelow ? 0.0 : v; }

}  // namespace

// Initialisers run in the order the members are declared: each source is resolved before it is
// asked whether it is a generator, and the sample rate is checked before its reciprocal and the
// upper frequency limit are derived from it.
Audio::Audio(const Parameters& parameters)
    : AudioGenerator(1),
      _inputSource(parameters.input.resolved()),
      _inputIsGenerator(_inputSource.isGenerator()),
      _rateSource(parameters.rate.resolved()),
      _rateIsGenerator(_rateSource.isGenerator()),
      _depthSource(parameters.depth.resolved()),
      _depthIsGenerator(_depthSource.isGenerator()),
      _centerFreqSource(parameters.centerFreq.resolved()),
      _centerFreqIsGenerator(_centerFreqSource.isGenerator()),
      _feedbackSource(parameters.feedback.resolved()),
      _feedbackIsGenerator(_feedbackSource.isGenerator()),
      _mixSource(parameters.mix.resolved()),
      _mixIsGenerator(_mixSource.isGenerator()),
      _sampleRate(modulated_delay::checkedSampleRate(parameters.sampleRate, "Phaser")),
      _sampleRateRecip(1.0 / _sampleRate),
      _nyquistLimit(_sampleRate * 0.5 - 1.0),
      _stages(checkedStages(parameters.stages)),
      _mulAdd(parameters.mul, parameters.add),
      _scratch(static_cast<std::size_t>(inputCount) * static_cast<std::size_t>(_result.capacity())) {}

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    using namespace modulated_delay;
    checkCount(count);
    // Returns before any input is pulled, leaving the stage memories and the LFO untouched.
    if (count < 1) return _result.view();

    const std::size_t stride = static_cast<std::size_t>(_result.capacity());
    double* scratch = _scratch.data();
    const double* const in = spelledOut(_inputSource, _inputIsGenerator, graph, count, scratch);
    // Constant settings run a loop with their clamps hoisted.
    if (!_rateIsGenerator && !_depthIsGenerator && !_centerFreqIsGenerator && !_feedbackIsGenerator &&
        !_mixIsGenerator) {
        // Each setting is read once here and holds for the whole block; a single generator among
        // them sends all five through the per-sample branch.
        renderStages(in, Held{_rateSource.floatValue(graph)}, Held{_depthSource.floatValue(graph)},
                     Held{_centerFreqSource.floatValue(graph)}, Held{_feedbackSource.floatValue(graph)},
                     Held{_mixSource.floatValue(graph)}, count);
    } else {
        const double* const rate = spelledOut(_rateSource, _rateIsGenerator, graph, count, scratch + stride);
        const double* const depth = spelledOut(_depthSource, _depthIsGenerator, graph, count, scratch + 2 * stride);
        const double* const centerFreq =
            spelledOut(_centerFreqSource, _centerFreqIsGenerator, graph, count, scratch + 3 * stride);
        const double* const feedback =
            spelledOut(_feedbackSource, _feedbackIsGenerator, graph, count, scratch + 4 * stride);
        const double* const mix = spelledOut(_mixSource, _mixIsGenerator, graph, count, scratch + 5 * stride);
        renderStages(in, rate, depth, centerFreq, feedback, mix, count);
    }
    return finish(graph, count, _mulAdd);
}

template <class Parameter>
void Audio::renderStages(const double* in, Parameter rate, Parameter depth, Parameter centerFreq,
                         Parameter feedback, Parameter mix, int count) {
    // The stage count is fixed when built; each count gets its own unrolled chain.
    switch (_stages) {
        case 4: render<4>(in, rate, depth, centerFreq, feedback, mix, count); break;
        case 6: render<6>(in, rate, depth, centerFreq, feedback, mix, count); break;
        // Only 8 can arrive here, because the constructor admits no counts but 4, 6 and 8.
        default: render<8>(in, rate, depth, centerFreq, feedback, mix, count); break;
    }
}

template <int Stages, class Parameter>
void Audio::render(const double* in, Parameter rate, Parameter depth, Parameter centerFreq, Parameter feedback,
                   Parameter mix, int count) {
    using modulated_delay::clampUpTo;
    constexpr double twoPi = 2.0 * std::numbers::pi;
    constexpr double pi = std::numbers::pi;
    double* const out = _result.channel(0);
    const double step = _sampleRateRecip;
    const double upper = _nyquistLimit;
    // The loop works on local copies of the state, written back once at the end. Entries beyond
    // `Stages` are copied along but stay 0.
    std::array<double, maxStages> apIn = _apIn;
    std::array<double, maxStages> apOut = _apOut;
    double fed = _feedbackSample;
    double phase = _lfoPhase;
    for (int i = 0; i < count; ++i) {
        const double x = in[i];
        // The phase moves before it is used: a fresh phaser starts one step
        // into its cycle.
        phase += rate[i] * step;
        if (phase >= 1.0) phase -= 1.0;
        // With a centre of 800 Hz and depth 0.9 the break frequency sweeps between 80 and 1520 Hz.
        double f = (std::sin(twoPi * phase) * clampUpTo(depth[i], 1.0) + 1.0) * centerFreq[i];
        // The upper limit first, so that NaN gives the limit; the lower keeps
        // the tangent above 0.
        f = f < upper ? f : upper;
        // At depth 1 the sweep's trough reaches 0 Hz, which this raises to 1.
        f = f > lowestBreakFrequency ? f : lowestBreakFrequency;
        // The limits on f keep the angle between 0 and pi / 2, so t is positive and a lies
        // strictly between -1 and 1, as a stable stage needs. At 48000 Hz, 800 Hz gives t = 0.0524
        // and a = -0.900; a quarter of the sample rate gives t = 1 and a = 0.
        const double t = std::tan(pi * f * step);
        const double a = (t - 1.0) / (t + 1.0);
        // `fed` is the chain's output from the previous sample; this sample's output does not
        // exist yet.
        double v = x + clampUpTo(feedback[i], maxFeedback) * fed;
        for (int j = 0; j < Stages; ++j) {
            // Needs the stage's previous input and output, so both are overwritten only
            // afterwards. From cleared memories the first output is simply a x v.
            const double y = flushed((v - apOut[j]) * a + apIn[j]);
            apIn[j] = v;
            apOut[j] = y;
            // The stage's output becomes the next stage's input, and after the last stage v is the
            // wet signal.
            v = y;
        }
        fed = flushed(v);
        const double g = clampUpTo(mix[i], 1.0);
        out[i] = v * g + x * (1.0 - g);
    }
    // Storing the state lets the next block continue from this one's last sample; without it every
    // block edge could click.
    _apIn = apIn;
    _apOut = apOut;
    _feedbackSample = fed;
    _lfoPhase = phase;
}

}  // namespace brellin::Phaser
