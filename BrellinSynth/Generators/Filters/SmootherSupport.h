#pragma once
// What the smoothing filters (lags, decays, the DC blocker) share: how a 60 dB
// time becomes a per-step factor, how a parameter input is read sample by
// sample, the step rate of their control classes, and how their state is kept
// free of denormals between blocks.
#include "BrellinSynth/Graph/SynthGraph.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"
#include "Platform/Vector.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace brellin::smoothing {

/// ln 0.001: the level 60 dB below the start.
inline constexpr double lnOneThousandth = -6.907755278982137;

/// The factor by which an impulse falls per step so that it is 60 dB down
/// after `seconds`: exp(ln 0.001 / max(1, seconds * stepsPerSecond)). A time
/// shorter than one step still gives 0.001; 0, a negative time and NaN give 0,
/// which passes the input through (the test is written so that NaN fails it).
inline double sixtyDecibelFactor(double seconds, double stepsPerSecond) {
    return seconds > 0.0 ? std::exp(lnOneThousandth / std::max(1.0, seconds * stepsPerSecond)) : 0.0;
}

/// Whether samples[i + 1] to samples[end - 1] have the bits of samples[i]
/// (so -0 is not 0, and a NaN holds as long as its bits do).
inline bool holdsBits(const double* samples, int i, int end) {
    return platform::vec::endOfBitsRun(samples, i, end, samples[i]) == end;
}

/// State is carried to the next block as exactly 0 once its magnitude falls
/// below 1e-30, so silence settles to exact zeros with flush-to-zero off. NaN
/// passes unchanged.
inline double flushed(double value) { return std::fabs(value) < 1e-30 ? 0.0 : value; }

/// The step rate of every smoothing control class: one step per engine block
/// (sample rate / block size), not per control block, so a time means the same
/// whatever the control block. A pull shorter than the block still steps once.
inline double controlStepsPerSecond(const SynthGraph& graph) {
    return graph.engine->sampleRate() / graph.engine->blockSize();
}

/// A parameter as an audio compute reads it. A generator whose pull has samples
/// gives, at sample i, its sample min(i, length - 1): a short pull holds its
/// last. Any other input, and a generator without samples, gives its scalar
/// value, read once for the block.
class HeldParameter {
public:
    HeldParameter(const ValidGeneratorInput& input, bool isGenerator, const SynthGraph& graph, int count) {
        if (isGenerator) {
            const InputSamples read = input.readAllowingShortPull(graph, count, true);
            const double* samples = read.pulledChannel(0);
            if (samples != nullptr && read.pulled.length > 0) {
                _samples = samples;
                _last = read.pulled.length - 1;
                return;
            }
        }
        _value = input.floatValue(graph);
    }

    /// Whether the value may change from sample to sample.
    bool varies() const { return _samples != nullptr; }
    /// The value for the whole block, when it does not vary.
    double value() const { return _value; }
    double at(int i) const { return _samples != nullptr ? _samples[std::min(i, _last)] : _value; }
    /// Whether samples i to count - 1 all hold the bits of sample i.
    bool holdsFrom(int i, int count) const {
        if (_samples == nullptr || i >= _last) return true;
        return holdsBits(_samples, i, std::min(count - 1, _last) + 1);
    }

private:
    const double* _samples = nullptr;
    int _last = 0;
    double _value = 0.0;
};

/// A 60 dB time parameter as the audio compute's per-sample factors: one
/// exponential for the block when the time is a scalar, else one whenever the
/// time sample changes.
class FactorTrack {
public:
    FactorTrack(const ValidGeneratorInput& input, bool isGenerator, const SynthGraph& graph, int count)
        : _time(input, isGenerator, graph, count), _stepsPerSecond(graph.engine->sampleRate()) {
        if (!_time.varies()) _factor = sixtyDecibelFactor(_time.value(), _stepsPerSecond);
    }

    /// Whether the time, and so the factor, holds from sample i to count - 1.
    bool holdsFrom(int i, int count) const { return _time.holdsFrom(i, count); }

    double at(int i) {
        if (!_time.varies()) return _factor;
        const double seconds = _time.at(i);
        // NaN never equals itself: it is worked out again, and gives 0.
        if (!(seconds == _seconds)) {
            _seconds = seconds;
            _factor = sixtyDecibelFactor(seconds, _stepsPerSecond);
        }
        return _factor;
    }

private:
    HeldParameter _time;
    double _stepsPerSecond;
    double _seconds = std::numeric_limits<double>::quiet_NaN();
    double _factor = 0.0;
};

/// Where an audio compute's signal samples come from: channel 0 of the pull,
/// 0 past a short pull's end and throughout without a channel.
class SignalSamples {
public:
    SignalSamples(const ValidGeneratorInput& input, const SynthGraph& graph, int count) {
        const InputSamples read = input.readAllowingShortPull(graph, count, true);
        _samples = read.pulledChannel(0);
        _held = _samples != nullptr ? std::min(count, read.pulled.length) : 0;
    }

    double at(int i) const { return i < _held ? _samples[i] : 0.0; }
    /// Whether samples i to count - 1 all hold the bits of sample i.
    bool holdsFrom(int i, int count) const {
        if (i >= _held) return true;
        // Past a short pull the signal reads 0.
        if (count > _held && std::bit_cast<std::uint64_t>(_samples[i]) != 0) return false;
        return holdsBits(_samples, i, std::min(count, _held));
    }

private:
    const double* _samples = nullptr;
    int _held = 0;
};

}  // namespace brellin::smoothing
