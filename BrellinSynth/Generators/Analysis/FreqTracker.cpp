#include "BrellinSynth/Generators/Analysis/FreqTracker.h"

#include "BrellinSynth/Generators/Routing/ChannelSelect.h"
#include "Platform/Precondition.h"

#include <algorithm>
#include <cmath>

namespace brellin {

namespace {

bool isSupportedSize(int n) { return n >= 64 && n <= 512 && (n & (n - 1)) == 0; }

/// A lag quotient truncated toward zero; a non-finite or huge one is
/// `tooLarge`, never an out-of-range conversion.
std::int64_t lagBound(double quotient, std::int64_t tooLarge) {
    if (!(quotient < 9.0e18)) return tooLarge;  // NaN included
    if (quotient <= -9.0e18) return -1;
    return static_cast<std::int64_t>(quotient);
}

}  // namespace

FreqTracker::FreqTracker(const Parameters& parameters)
    : AudioGenerator(2),
      _fftSize(parameters.fftSize),
      _hopSize(parameters.hopSize.value_or(parameters.fftSize / 2)),
      _minFreq(parameters.minFreq),
      _maxFreq(parameters.maxFreq),
      _decimation(parameters.decimation),
      _input(parameters.in.resolved()) {
    platform::precondition(isSupportedSize(_fftSize), "FreqTracker: fftSize must be a power of two in 64...512");
    platform::precondition(_minFreq > 0.0, "FreqTracker: minFreq must be above 0");
    platform::precondition(_maxFreq > _minFreq, "FreqTracker: maxFreq must be above minFreq");
    platform::precondition(_decimation > 0, "FreqTracker: decimation must be at least 1");
    platform::precondition(_hopSize >= 1 && _hopSize <= _fftSize, "FreqTracker: hop must be in 1...fftSize");
    _inputRing.assign(static_cast<std::size_t>(_fftSize), 0.0);
    _ordered.assign(static_cast<std::size_t>(_fftSize), 0.0);
    _yinBuffer.assign(static_cast<std::size_t>(_fftSize / 2), 0.0);
    _samplesUntilHop = _hopSize;
}

std::shared_ptr<ChannelSelect::Audio> FreqTracker::frequency() { return ChannelSelect::audio(shared_from_this(), 0); }

std::shared_ptr<ChannelSelect::Audio> FreqTracker::confidence() { return ChannelSelect::audio(shared_from_this(), 1); }

BlockResult FreqTracker::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    const double rate = graph.engine->sampleRate() / static_cast<double>(_decimation);
    const InputSamples in = _input.readAllowingShortPull(graph, count, true);
    const double* x = in.pulledChannel(0);
    // Past a short pull, and throughout a pull without a channel, the signal reads 0.
    const int held = x == nullptr ? 0 : std::min(count, in.pulled.length);
    double* freqOut = _result.channel(0);
    double* confidenceOut = _result.channel(1);
    const std::int64_t mask = _fftSize - 1;
    for (int i = 0; i < count; ++i) {
        if (++_decimationCounter >= _decimation) {
            _decimationCounter = 0;
            _inputRing[static_cast<std::size_t>(_ringPos & mask)] = i < held ? x[i] : 0.0;
            ++_ringPos;
            if (--_samplesUntilHop <= 0) {
                _samplesUntilHop = _hopSize;
                analyse(rate);
            }
        }
        freqOut[i] = _lastFreq;
        confidenceOut[i] = _lastConfidence;
    }
    return finish(graph, count);
}

void FreqTracker::analyse(double rate) {
    const int n = _fftSize;
    const int h = n / 2;
    const std::int64_t minLag = std::max<std::int64_t>(1, lagBound(rate / _maxFreq, std::int64_t{h}));
    const std::int64_t maxLag = std::min<std::int64_t>(h - 1, lagBound(rate / _minFreq, std::int64_t{h - 1}));
    if (minLag >= maxLag) return;

    // Oldest kept sample first: ordered[j] is ring slot (p - N + j).
    const std::int64_t mask = n - 1;
    for (int j = 0; j < n; ++j) _ordered[static_cast<std::size_t>(j)] = _inputRing[static_cast<std::size_t>((_ringPos + j) & mask)];

    // The newest H samples against the same samples tau earlier, every lag.
    const double* newest = _ordered.data() + h;
    double* yin = _yinBuffer.data();
    yin[0] = 1.0;
    double runningSum = 0.0;
    for (int tau = 1; tau < h; ++tau) {
        const double* earlier = newest - tau;
        double d = 0.0;
        for (int k = 0; k < h; ++k) {
            const double diff = newest[k] - earlier[k];
            d += diff * diff;
        }
        runningSum += d;
        yin[tau] = runningSum > 0.0 ? d * static_cast<double>(tau) / runningSum : 1.0;
    }

    // The first lag under the threshold, walked on down its dip: stopping at
    // the dip's edge reads an in-tune note flat with a lower confidence.
    std::int64_t tau = -1;
    for (std::int64_t t = minLag; t <= maxLag; ++t) {
        if (yin[t] < yinCMNDFThreshold) {
            tau = t;
            while (tau + 1 <= maxLag && yin[tau + 1] < yin[tau]) ++tau;
            break;
        }
    }
    if (tau < 0) {
        // No periodic lag: the smallest value; strict less-than keeps the
        // smallest lag among equals and never takes a NaN.
        double best = 0.0;
        for (std::int64_t t = minLag; t <= maxLag; ++t) {
            if (tau < 0 ? !std::isnan(yin[t]) : yin[t] < best) {
                tau = t;
                best = yin[t];
            }
        }
        if (tau < 0) {
            _lastFreq = 0.0;
            _lastConfidence = 0.0;
            return;
        }
    }

    double refined = static_cast<double>(tau);
    if (tau < h - 1) {
        const double a = yin[tau - 1];
        const double b = yin[tau];
        const double c = yin[tau + 1];
        const double den = 2.0 * (2.0 * b - c - a);
        if (den != 0.0) refined = static_cast<double>(tau) + (c - a) / den;
    }
    const double f = rate / refined;
    if (f >= _minFreq && f <= _maxFreq) {
        _lastFreq = f;
        _lastConfidence = std::max(0.0, std::min(1.0, 1.0 - yin[tau]));
    } else {
        _lastFreq = 0.0;
        _lastConfidence = 0.0;
    }
}

}  // namespace brellin
