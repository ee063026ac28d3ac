#include "BrellinSynth/Generators/Oscillators/OscSin.h"

#include "BrellinSynth/Buffers/BrellinBuffer.h"
#include "BrellinSynth/Generators/Oscillators/OscillatorBase.h"
#include "BrellinSynth/Graph/GeneratorHelpers.h"
#include "Platform/Precondition.h"

#include <algorithm>
#include <cmath>

namespace brellin::OscSin {

namespace {

constexpr std::int64_t sharedSineFrames = 32768;

const std::shared_ptr<BrellinBuffer>& checkedTable(const std::shared_ptr<BrellinBuffer>& table) {
    const std::shared_ptr<BrellinBuffer>& t = table ? table : sharedSineTable();
    const std::int64_t n = t->count();
    platform::precondition(t->channelCount() == 1 && n >= 1 && (n & (n - 1)) == 0,
                           "OscSin: the table must be mono with a power-of-two frame count");
    return t;
}

double startFrame(double phase, double n) {
    if (!std::isfinite(phase)) return 0.0;
    double p = std::fmod(phase * n, n);
    if (p < 0.0) p += n;
    return p < n ? p : 0.0;
}

template <TableInterpolation Kind>
inline double readAt(const double* frames, std::int64_t mask, double p) {
    const std::int64_t i = static_cast<std::int64_t>(p);
    if constexpr (Kind == TableInterpolation::none) {
        return frames[i & mask];
    } else if constexpr (Kind == TableInterpolation::linear) {
        const double t = p - static_cast<double>(i);
        const double a = frames[i & mask];
        return a + (frames[(i + 1) & mask] - a) * t;
    } else {
        const double t = p - static_cast<double>(i);
        const double p0 = frames[(i - 1) & mask];
        const double p1 = frames[i & mask];
        const double p2 = frames[(i + 1) & mask];
        const double p3 = frames[(i + 2) & mask];
        return 0.5 * ((3.0 * p1 - p0 - 3.0 * p2 + p3) * t * t * t + (2.0 * p0 - 5.0 * p1 + 4.0 * p2 - p3) * t * t +
                      (p2 - p0) * t + 2.0 * p1);
    }
}

/// The table phase advance; `increment` is finite.
inline double advancedFrame(double phase, double increment, double n) {
    double p = phase + increment;
    if (p >= n) p -= n;
    if (p >= n || p < 0.0) {
        p = std::fmod(p, n);
        if (p < 0.0) p += n;
        // A remainder just below 0 rounds up to N when lifted.
        if (p >= n) p = 0.0;
    }
    return p;
}

/// Whether a pulled frequency holds one value through all `count` samples
/// (a knob at rest): NaN never does.
bool heldThroughout(const BlockFrequency& f, int count) {
    if (f.isConstant() || count < 1 || f.available < count) return false;
    const double first = f.samples[0];
    bool same = true;
    for (int j = 1; j < count; ++j) same &= f.samples[j] == first;
    return same && first == first;
}

template <TableInterpolation Kind>
void render(double* out, int count, const BlockFrequency& f, double& phase, const double* frames, std::int64_t mask,
            double n, double sampleRate) {
    double p = phase;
    // A frequency held through the block steps by one increment, the very
    // numbers the per-sample path works out, without a division a sample.
    if (f.isConstant() || heldThroughout(f, count)) {
        double increment = (f.isConstant() ? f.constant : f.samples[0]) * n / sampleRate;
        if (!std::isfinite(increment)) increment = 0.0;
        for (int j = 0; j < count; ++j) {
            out[j] = readAt<Kind>(frames, mask, p);
            p = advancedFrame(p, increment, n);
        }
    } else {
        for (int j = 0; j < count; ++j) {
            out[j] = readAt<Kind>(frames, mask, p);
            const double increment = f.at(j) * n / sampleRate;
            if (std::isfinite(increment)) p = advancedFrame(p, increment, n);
        }
    }
    phase = p;
}

}  // namespace

const std::shared_ptr<BrellinBuffer>& sharedSineTable() {
    static const std::shared_ptr<BrellinBuffer> table = [] {
        auto t = std::make_shared<BrellinBuffer>(sharedSineFrames, 1);
        t->fillSine();
        return t;
    }();
    return table;
}

Base::Base(const Parameters& parameters)
    : _freqInput(parameters.freq.resolved()),
      _freqIsGenerator(_freqInput.isGenerator()),
      _phase(0.0),
      _table(checkedTable(parameters.table)),
      _interpolation(parameters.interpolation),
      _mulAdd(parameters.mul, parameters.add),
      _frames(_table->data()),
      _mask(_table->count() - 1),
      _frameCount(static_cast<double>(_table->count())) {
    _phase = startFrame(parameters.phase, _frameCount);
}

double Base::read(double p) const {
    switch (_interpolation) {
        case TableInterpolation::none: return readAt<TableInterpolation::none>(_frames, _mask, p);
        case TableInterpolation::linear: return readAt<TableInterpolation::linear>(_frames, _mask, p);
        case TableInterpolation::cubic: return readAt<TableInterpolation::cubic>(_frames, _mask, p);
    }
    return 0.0;
}

void Base::setPhase(double phase) { _phase = std::isfinite(phase) ? advancedFrame(phase, 0.0, _frameCount) : 0.0; }

void Base::advance(double increment) {
    if (std::isfinite(increment)) _phase = advancedFrame(_phase, increment, _frameCount);
}

Audio::Audio(const Parameters& parameters) : AudioGenerator(1), Base(parameters) {}

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    const double sampleRate = graph.engine->sampleRate();
    const BlockFrequency f = readBlockFrequency(_freqInput, _freqIsGenerator, graph, count);
    double* out = _result.channel(0);
    if (!_table->isValid()) {
        std::fill_n(out, count, 0.0);
        return finish(graph, count);
    }
    switch (_interpolation) {
        case TableInterpolation::none:
            render<TableInterpolation::none>(out, count, f, _phase, _frames, _mask, _frameCount, sampleRate);
            break;
        case TableInterpolation::linear:
            render<TableInterpolation::linear>(out, count, f, _phase, _frames, _mask, _frameCount, sampleRate);
            break;
        case TableInterpolation::cubic:
            render<TableInterpolation::cubic>(out, count, f, _phase, _frames, _mask, _frameCount, sampleRate);
            break;
    }
    return finish(graph, count, _mulAdd);
}

Control::Control(const Parameters& parameters) : ControlGenerator(1), Base(parameters) {}

BlockResult Control::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    const double sampleRate = graph.engine->sampleRate();
    const double f = readControlFrequency(_freqInput, _freqIsGenerator, graph, count);
    advance(f * _frameCount * count / sampleRate);
    const double value = _table->isValid() ? read(_phase) : 0.0;
    rampToBlockValue(_result.view(), value, _rampTarget, _previousOutputValue, _mulAdd, graph, count);
    return finish(graph, count);
}

}  // namespace brellin::OscSin
