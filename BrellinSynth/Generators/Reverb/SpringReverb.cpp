#include "BrellinSynth/Generators/Reverb/SpringReverb.h"

#include "BrellinSynth/Generators/Routing/ChannelSelect.h"
#include "Platform/Precondition.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace brellin::SpringReverb {

namespace {

// ln(0.001): a loop gain of exp(lnThousandth x L / (T x fs)) falls 60 dB in T
// seconds when the loop is L samples long.
constexpr double lnThousandth = -6.907755278982137;
constexpr double maxLoopGain = 0.999;
constexpr double shortestDecay = 0.001;
constexpr double maxAllpassCoefficient = 0.9;
constexpr double maxDampingCoefficient = 0.95;
constexpr double flushBelow = 1e-30;

constexpr double loopDelaySeconds = 0.05;
constexpr double primeRate = 44100.0;
constexpr std::array<int, allpassCount> primeLengths = {37, 41, 47, 53, 59, 67, 73, 79};
constexpr int rightExtra = 7;

/// round(v) = trunc(v + 0.5), saturating; NaN gives 0.
double rounded(double v) {
    const double r = std::trunc(v + 0.5);
    return std::isnan(r) ? 0.0 : r;
}

/// A ring size: below 2 it is 1, and it saturates at the largest int.
int ringSize(double size) {
    if (!(size >= 2.0)) return 1;
    if (size >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    return static_cast<int>(size);
}

double flushed(double v) { return std::fabs(v) < flushBelow ? 0.0 : v; }

std::size_t size(int n) { return static_cast<std::size_t>(n); }

}  // namespace

Audio::Side::Side(int loopLength, const std::array<int, allpassCount>& lengths)
    : loop(size(loopLength), 0.0), loopSize(loopLength), allpassSizes(lengths) {
    int total = 0;
    for (int k = 0; k < allpassCount; ++k) {
        allpassStarts[size(k)] = total;
        total += lengths[size(k)];
    }
    allpass.assign(size(total), 0.0);
}

std::array<int, allpassCount> Audio::allpassLengths(double sampleRate, int extra) {
    // The ratio first, then each prime scaled by it: the order the lengths
    // were tuned with.
    const double ratio = sampleRate / primeRate;
    std::array<int, allpassCount> lengths{};
    for (int k = 0; k < allpassCount; ++k) {
        const int length = ringSize(rounded(primeLengths[size(k)] * ratio));
        lengths[size(k)] = length > std::numeric_limits<int>::max() - extra ? length : length + extra;
    }
    return lengths;
}

double Audio::checkedSampleRate(const Parameters& parameters) {
    // The lengths are conversions of these to integers: a non-finite one has
    // no length to give.
    platform::precondition(std::isfinite(parameters.sampleRate), "SpringReverb: the sample rate must be finite");
    platform::precondition(std::isfinite(parameters.preDelay), "SpringReverb: the pre-delay must be finite");
    return parameters.sampleRate;
}

Audio::Audio(const Parameters& parameters)
    : AudioGenerator(parameters.stereo ? 2 : 1),
      _input(parameters.input.resolved()),
      _inputIsGenerator(_input.isGenerator()),
      _decay(parameters.decay.resolved()),
      _tension(parameters.tension.resolved()),
      _damping(parameters.damping.resolved()),
      _mix(parameters.mix.resolved()),
      _mulAdd(parameters.mul, parameters.add),
      _sampleRate(checkedSampleRate(parameters)),
      _stereo(parameters.stereo),
      _preDelaySize(ringSize(rounded(parameters.preDelay * _sampleRate) + 1.0)),
      _left(ringSize(rounded(loopDelaySeconds * _sampleRate)), allpassLengths(_sampleRate, 0)),
      _right(_left.loopSize, allpassLengths(_sampleRate, rightExtra)),
      _totalLoopSamples(static_cast<double>(_left.loopSize)) {
    _preDelay.assign(size(_preDelaySize), 0.0);
    for (const int length : _left.allpassSizes) _totalLoopSamples += length;
    _dryBlock.assign(size(_result.capacity()), 0.0);
    _delayedBlock.assign(size(_result.capacity()), 0.0);
}

std::shared_ptr<ChannelSelect::Audio> Audio::left() { return ChannelSelect::audio(shared_from_this(), 0); }

std::shared_ptr<ChannelSelect::Audio> Audio::right() { return ChannelSelect::audio(shared_from_this(), 1); }

Audio::Coefficients Audio::coefficients(const SynthGraph& graph) const {
    const double decayValue = _decay.floatValue(graph);
    const double decay = decayValue >= shortestDecay ? decayValue : shortestDecay;
    const double gain = std::exp(lnThousandth * _totalLoopSamples / (decay * _sampleRate));
    // Also for a rate of 0 or below, where the exponent is not a number or
    // grows: the loop never gains.
    const double loopGain = gain < maxLoopGain ? std::max(gain, 0.0) : maxLoopGain;

    const double tension = _tension.floatValue(graph);
    const double allpass = tension < 1.0 ? maxAllpassCoefficient * std::max(tension, 0.0) : maxAllpassCoefficient;
    const double damping = _damping.floatValue(graph);
    const double lowpass = damping < 1.0 ? maxDampingCoefficient * std::max(damping, 0.0) : maxDampingCoefficient;
    const double mix = _mix.floatValue(graph);
    const double wet = mix < 1.0 ? std::max(mix, 0.0) : 1.0;
    return Coefficients{loopGain, allpass, lowpass, wet, 1.0 - wet};
}

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    const Coefficients k = coefficients(graph);

    // The input's samples, zeros past a short pull's end and for a pull
    // without a channel, or the held value.
    const InputSamples in = _input.readAllowingShortPull(graph, count, _inputIsGenerator);
    double* x = _dryBlock.data();
    in.copyChannel(0, x);

    double* p = _delayedBlock.data();
    double* line = _preDelay.data();
    int pos = _preDelayPos;
    const int preDelaySize = _preDelaySize;
    for (int i = 0; i < count; ++i) {
        line[pos] = x[i];
        if (++pos == preDelaySize) pos = 0;
        p[i] = line[pos];
    }
    _preDelayPos = pos;

    runSide(_left, p, x, _result.channel(0), count, k);
    if (_stereo) runSide(_right, p, x, _result.channel(1), count, k);
    return finish(graph, count, _mulAdd);
}

void Audio::runSide(Side& side, const double* p, const double* x, double* out, int count, const Coefficients& k) {
    const double g = k.loopGain;
    const double c = k.allpass;
    const double d = k.damping;
    const double undamped = 1.0 - d;
    const double wet = k.wet;
    const double dry = k.dry;

    // The state in locals for the loop, so that stores into the rings do not
    // make the compiler reload it.
    double* loop = side.loop.data();
    int loopPos = side.loopPos;
    const int loopSize = side.loopSize;
    std::array<double*, allpassCount> rings{};
    std::array<int, allpassCount> positions = side.allpassPos;
    const std::array<int, allpassCount> sizes = side.allpassSizes;
    for (int s = 0; s < allpassCount; ++s) rings[size(s)] = side.allpass.data() + side.allpassStarts[size(s)];
    double lowpass = side.lowpass;

    for (int i = 0; i < count; ++i) {
        // The loop delay: written, then read one slot on, M - 1 samples old.
        loop[loopPos] = flushed(p[i] + g * lowpass);
        if (++loopPos == loopSize) loopPos = 0;
        double s = loop[loopPos];

        for (int stage = 0; stage < allpassCount; ++stage) {
            double* b = rings[size(stage)] + positions[size(stage)];
            const double y = *b - c * s;
            *b = flushed(s + c * y);
            if (++positions[size(stage)] == sizes[size(stage)]) positions[size(stage)] = 0;
            s = y;
        }

        // The wet output is the chain's, before the low-pass darkens what
        // goes round again.
        lowpass = flushed(d * lowpass + undamped * s);
        out[i] = s * wet + x[i] * dry;
    }

    side.loopPos = loopPos;
    side.allpassPos = positions;
    side.lowpass = lowpass;
}

}  // namespace brellin::SpringReverb
