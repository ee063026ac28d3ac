/*
 * Runs a signal through a nonlinear four-stage ladder at twice the engine rate. Per block, the
 * cutoff becomes a stage gain and the resonance a feedback amount, recomputed per sample when
 * either is a generator. An input sample then goes through the upsampler, two ladder steps and the
 * downsampler, in that order. The four stage outputs and the resamplers' memory carry over between
 * blocks, so blocks must be computed in sequence.
 */
#include "BrellinSynth/Generators/Filters/MoogLadder.h"

#include <algorithm>
#include <cmath>

namespace brellin::MoogLadder {

namespace {
constexpr double resonanceScale = 4.0;
constexpr double oversampling = 2.0;
// At k = 4 a small constant c settles near 0.6c; without this term it would be 0.2c.
constexpr double inputCompensation = 0.5;
constexpr double lowestCutoff = 1.0;
constexpr double largestStageGain = 0.999;
constexpr double largestResonance = 1.4;
constexpr double silenceFloor = 1e-30;
constexpr double twoPi = 6.283185307179586;

inline double flushed(double v) { return std::fabs(v) < silenceFloor ? 0.0 : v; }

/// One pull of a parameter: per sample (the last sample held past a short
/// pull) or one value.
struct Held {
    const double* samples = nullptr;
    int length = 0;
    double scalar = 0.0;

    // A pull of 3 in a block of 5 reads samples 0, 1, 2, 2, 2.
    double at(int i) const { return samples != nullptr ? samples[std::min(i, length - 1)] : scalar; }
};

Held read(const ValidGeneratorInput& input, bool isGenerator, const SynthGraph& graph, int count) {
    Held held;
    if (isGenerator) {
        const InputSamples pulled = input.readAllowingShortPull(graph, count, true);
        // A generator that delivers no channel or no samples falls through to its scalar value
        // below.
        if (pulled.pulledChannel(0) != nullptr && pulled.pulled.length > 0) {
            held.samples = pulled.pulledChannel(0);
            held.length = std::min(count, pulled.pulled.length);
            return held;
        }
    }
    held.scalar = input.floatValue(graph);
    return held;
}
}  // namespace

double stageGain(double cutoff, double sampleRate) {
    // Written so a NaN cutoff fails the test and counts as the lowest.
    const double fc = cutoff > lowestCutoff ? cutoff : lowestCutoff;
    // 1000 Hz at 48000 gives 1 - exp(-0.0654), about 0.063; the cap keeps g under 1 for very high
    // cutoffs.
    return std::min(1.0 - std::exp(-twoPi * fc / (oversampling * sampleRate)), largestStageGain);
}

double feedback(double resonance) {
    // Written so NaN fails the test and counts as 0.
    const double r = resonance > 0.0 ? std::min(resonance, largestResonance) : 0.0;
    return resonanceScale * r;
}

Audio::Audio(const Parameters& p)
    : AudioGenerator(1),
      _input(p.input.resolved()),
      _freq(p.freq.resolved()),
      _resonance(p.resonance.resolved()),
      _freqIsGenerator(_freq.isGenerator()),
      _resonanceIsGenerator(_resonance.isGenerator()),
      _mulAdd(p.mul, p.add) {}

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    double* __restrict out = _result.channel(0);
    const double sr = graph.engine->sampleRate();
    // Negated so a NaN rate lands here too; the inputs are not pulled and the ladder state stays
    // as it was.
    if (!(sr >= 1.0)) {
        std::fill(out, out + count, 0.0);
        return finish(graph, count);
    }
    // The signal: a short pull holds its last sample, a pull without one reads 0.
    const InputSamples pulledInput = _input.readAllowingShortPull(graph, count, true);
    Held in;
    if (pulledInput.pulledChannel(0) != nullptr && pulledInput.pulled.length > 0) {
        in.samples = pulledInput.pulledChannel(0);
        in.length = std::min(count, pulledInput.pulled.length);
    }
    const Held freq = read(_freq, _freqIsGenerator, graph, count);
    const Held resonance = read(_resonance, _resonanceIsGenerator, graph, count);
    const bool perSample = _freqIsGenerator || _resonanceIsGenerator;
    double g = stageGain(freq.at(0), sr);
    double k = feedback(resonance.at(0));

    double y1 = _y1, y2 = _y2, y3 = _y3, y4 = _y4;
    auto step = [&](double s) {
        // The feedback uses y4 from the previous step, so the loop has one step of delay at the
        // doubled rate.
        const double u = std::tanh(s - k * (y4 - inputCompensation * s));
        // Order matters: tanh(y1) is taken before y1 moves and again after, so the next stage sees
        // this step's value.
        const double t1 = std::tanh(y1);
        y1 = y1 + g * (u - t1);
        const double n1 = std::tanh(y1);
        const double t2 = std::tanh(y2);
        y2 = y2 + g * (n1 - t2);
        const double n2 = std::tanh(y2);
        const double t3 = std::tanh(y3);
        y3 = y3 + g * (n2 - t3);
        const double n3 = std::tanh(y3);
        y4 = y4 + g * (n3 - std::tanh(y4));
        y1 = flushed(y1);
        y2 = flushed(y2);
        y3 = flushed(y3);
        y4 = flushed(y4);
        return y4;
    };
    for (int i = 0; i < count; ++i) {
        if (perSample) {
            g = stageGain(freq.at(i), sr);
            k = feedback(resonance.at(i));
        }
        const double x = in.at(i);
        const auto [s0, s1] = _upsampler.process(x);
        // step advances the shared y1 to y4, so s0 must go before s1.
        const double o0 = step(s0);
        const double o1 = step(s1);
        out[i] = _downsampler.process(o0, o1);
    }
    _y1 = y1;
    _y2 = y2;
    _y3 = y3;
    _y4 = y4;
    return finish(graph, count, _mulAdd);
}

}  // namespace brellin::MoogLadder
