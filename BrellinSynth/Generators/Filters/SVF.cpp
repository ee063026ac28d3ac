#include "BrellinSynth/Generators/Filters/SVF.h"

#include "BrellinSynth/Generators/Filters/SmootherSupport.h"
#include "BrellinSynth/Generators/Routing/ChannelSelect.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace brellin::SVF {

using smoothing::flushed;
using smoothing::HeldParameter;

double frequencyCoefficient(double freq, double sampleRate) {
    if (!(freq > 0.0)) return 0.0;
    const double f = 2.0 * std::sin(std::numbers::pi / sampleRate * freq);
    // Written so that NaN gives 0.
    return f > 0.0 ? (f >= 1.0 ? 1.0 : f) : 0.0;
}

double damping(double q) { return q >= 1e-4 ? 1.0 / q : 1e4; }

double coefficientLimit(double d) {
    // sqrt(d^2 + 4) - d, in the form that keeps its digits when d is large.
    return 0.999 * 4.0 / (std::sqrt(d * d + 4.0) + d);
}

namespace {

struct Outputs {
    double* low;
    double* high;
    double* band;
    double* notch;
};

Outputs outputsOf(const BlockResult& into) {
    return {into.channel(lowpassChannel), into.channel(highpassChannel), into.channel(bandpassChannel),
            into.channel(notchChannel)};
}

void silence(const BlockResult& into, int count) {
    for (int c = 0; c < channelCount; ++c) std::fill(into.channel(c), into.channel(c) + count, 0.0);
}

/// A sample's damping and the coefficient limit it sets.
struct Damping {
    double d;
    double limit;
};

Damping dampingOf(double q) {
    const double d = damping(q);
    return {d, coefficientLimit(d)};
}

/// The damping of a resonance that moves sample by sample, worked out again
/// only when the resonance changes (NaN always does).
class DampingTrack {
public:
    Damping at(double q) {
        if (!(q == _q)) {
            _q = q;
            _damping = dampingOf(q);
        }
        return _damping;
    }

private:
    double _q = std::numeric_limits<double>::quiet_NaN();
    Damping _damping{1.0, 1.0};
};

/// A state's magnitude for the search for one below the flush threshold:
/// exact zeros, which the flush leaves as they are, count as 1.
double nonzeroMagnitude(double v) { return v == 0.0 ? 1.0 : std::fabs(v); }

/// The recursion over `count` samples. `coefficientAt(i)` gives the sample's
/// F before the stability limit, or a negative value for a silent sample;
/// `dampingAt(i)` the sample's damping.
///
/// With `flushEachSample` the states are stored as 0 once below 1e-30 at
/// every sample. Without, they are stored as computed, and the result says
/// whether any came out nonzero and below 1e-30: when none did, the flush
/// would have changed nothing and the block is exact; when one did, the
/// caller runs the block again with the flush. Leaving the flush off the
/// recursion's critical path saves most of its cost.
template <bool flushEachSample, class Coefficient, class DampingOfSample>
bool runFilter(const double* x, int held, int count, Coefficient&& coefficientAt, DampingOfSample&& dampingAt,
               Outputs out, double& lowState, double& bandState) {
    double low = lowState;
    double band = bandState;
    double smallest = 1.0;
    for (int i = 0; i < count; ++i) {
        const double f = coefficientAt(i);
        if (f < 0.0) {
            out.low[i] = out.high[i] = out.band[i] = out.notch[i] = 0.0;
            continue;
        }
        const Damping damp = dampingAt(i);
        const double coef = f < damp.limit ? f : damp.limit;
        const double xi = x[i < held ? i : held - 1];
        const double newLow = low + coef * band;
        const double high = xi - newLow - damp.d * band;
        const double newBand = band + coef * high;
        if constexpr (flushEachSample) {
            low = flushed(newLow);
            band = flushed(newBand);
        } else {
            low = newLow;
            band = newBand;
            smallest = std::min(smallest, std::min(nonzeroMagnitude(newLow), nonzeroMagnitude(newBand)));
        }
        out.low[i] = low;
        out.high[i] = high;
        out.band[i] = band;
        out.notch[i] = newLow + high;
    }
    lowState = low;
    bandState = band;
    return smallest < 1e-30;
}

/// The recursion with the states flushed at every sample.
template <class Coefficient, class DampingOfSample>
void runFlushedFilter(const double* x, int held, int count, Coefficient&& coefficientAt, DampingOfSample&& dampingAt,
                      Outputs out, double& lowState, double& bandState) {
    const double low = lowState;
    const double band = bandState;
    if (!runFilter<false>(x, held, count, coefficientAt, dampingAt, out, lowState, bandState)) return;
    lowState = low;
    bandState = band;
    runFilter<true>(x, held, count, coefficientAt, dampingAt, out, lowState, bandState);
}

}  // namespace

Base::Base(const Parameters& parameters)
    : _input(parameters.input.resolved()),
      _freq(parameters.freq.resolved()),
      _q(parameters.q.resolved()),
      _freqIsGenerator(_freq.isGenerator()),
      _qIsGenerator(_q.isGenerator()),
      _mulAdd(parameters.mul, parameters.add) {}

bool Base::render(const SynthGraph& graph, int count, const BlockResult& into) {
    if (count == 0) return true;
    const double fs = graph.engine->sampleRate();
    if (!(fs >= 1.0)) {
        silence(into, count);
        return false;
    }
    const InputSamples in = _input.readAllowingShortPull(graph, count, true);
    const double* x = in.pulledChannel(0);
    const int held = x != nullptr ? std::min(count, in.pulled.length) : 0;
    if (held <= 0) {
        silence(into, count);
        return false;
    }
    const HeldParameter freq(_freq, _freqIsGenerator, graph, count);
    const HeldParameter q(_q, _qIsGenerator, graph, count);
    const Outputs out = outputsOf(into);

    const Damping constant = dampingOf(q.value());
    const auto blockDamping = [constant](int) { return constant; };
    DampingTrack track;
    const auto sampleDamping = [&track, &q](int i) { return track.at(q.at(i)); };

    if (!freq.varies()) {
        if (!(freq.value() > 0.0)) {
            // Every sample silent: the state waits.
            silence(into, count);
        } else {
            const double f = frequencyCoefficient(freq.value(), fs);
            const auto coefficient = [f](int) { return f; };
            if (q.varies())
                runFlushedFilter(x, held, count, coefficient, sampleDamping, out, _low, _band);
            else
                runFlushedFilter(x, held, count, coefficient, blockDamping, out, _low, _band);
        }
    } else {
        const double start = frequencyCoefficient(freq.at(0), fs);
        const double end = frequencyCoefficient(freq.at(count - 1), fs);
        const double step = count >= 2 ? (end - start) / (count - 1) : 0.0;
        const auto coefficient = [&freq, start, step](int i) {
            return freq.at(i) > 0.0 ? start + i * step : -1.0;
        };
        if (q.varies())
            runFlushedFilter(x, held, count, coefficient, sampleDamping, out, _low, _band);
        else
            runFlushedFilter(x, held, count, coefficient, blockDamping, out, _low, _band);
    }
    _mulAdd.applyIfNeeded(into, graph, count);
    return true;
}

Audio::Audio(const Parameters& parameters) : AudioGenerator(channelCount), Base(parameters) {}

std::shared_ptr<ChannelSelect::Audio> Audio::lowpass() { return ChannelSelect::audio(shared_from_this(), lowpassChannel); }
std::shared_ptr<ChannelSelect::Audio> Audio::highpass() {
    return ChannelSelect::audio(shared_from_this(), highpassChannel);
}
std::shared_ptr<ChannelSelect::Audio> Audio::bandpass() {
    return ChannelSelect::audio(shared_from_this(), bandpassChannel);
}
std::shared_ptr<ChannelSelect::Audio> Audio::notch() { return ChannelSelect::audio(shared_from_this(), notchChannel); }

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    render(graph, count, _result.view());
    return finish(graph, count);
}

Control::Control(const Parameters& parameters) : BlockRateControlGenerator(channelCount), Base(parameters) {}

std::shared_ptr<ChannelSelect::Control> Control::lowpass() {
    return ChannelSelect::control(shared_from_this(), lowpassChannel);
}
std::shared_ptr<ChannelSelect::Control> Control::highpass() {
    return ChannelSelect::control(shared_from_this(), highpassChannel);
}
std::shared_ptr<ChannelSelect::Control> Control::bandpass() {
    return ChannelSelect::control(shared_from_this(), bandpassChannel);
}
std::shared_ptr<ChannelSelect::Control> Control::notch() {
    return ChannelSelect::control(shared_from_this(), notchChannel);
}

BlockResult Control::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    if (!render(graph, count, _result.view()))
        _previousOutputValue = 0.0;
    else if (count > 0)
        _previousOutputValue = _result.channel(lowpassChannel)[count - 1];
    return finish(graph, count);
}

}  // namespace brellin::SVF
