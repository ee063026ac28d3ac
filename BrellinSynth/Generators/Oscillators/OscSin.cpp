/*
 * Plays a sine, or a caller's table, by reading it at a phase counted in table frames. Base checks
 * the table and keeps its data pointer, mask and length; both rates then step the phase by
 * frequency times length over sample rate. Audio reads and then steps at each sample, while
 * Control steps a whole block, reads once and ramps there.
 */
#include "BrellinSynth/Generators/Oscillators/OscSin.h"

#include "BrellinSynth/Buffers/BrellinBuffer.h"
#include "BrellinSynth/Generators/Oscillators/OscillatorBase.h"
#include "BrellinSynth/Generators/Oscillators/TableReading.h"
#include "BrellinSynth/Graph/GeneratorHelpers.h"
#include "Platform/Precondition.h"

#include <algorithm>
#include <cmath>

namespace brellin::OscSin {

namespace {

constexpr std::int64_t sharedSineFrames = 32768;

// Returns a reference to either the caller's pointer or the process-wide one; Base copies it and
// so shares ownership of the table.
const std::shared_ptr<BrellinBuffer>& checkedTable(const std::shared_ptr<BrellinBuffer>& table) {
    const std::shared_ptr<BrellinBuffer>& t = table ? table : sharedSineTable();
    const std::int64_t n = t->count();
    // A power of two has a single bit set, so n & (n - 1) is 0: 8 & 7 is 0, but 6 & 5 is 4. The
    // mask n - 1 wraps indices only for such counts.
    platform::precondition(t->channelCount() == 1 && n >= 1 && (n & (n - 1)) == 0,
                           "OscSin: the table must be mono with a power-of-two frame count");
    return t;
}

using table_reading::MaskedIndex;

// The interpolation is a template argument, so it is chosen once per block and not again for each
// sample.
template <TableInterpolation Kind>
void render(double* out, int count, const BlockFrequency& f, double& phase, const double* frames, std::int64_t mask,
            double n, double sampleRate) {
    table_reading::render(out, count, f, phase, n, sampleRate, [frames, index = MaskedIndex{mask}](double p) {
        return table_reading::readAt<Kind>(frames, index, p);
    });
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
    // Set in the body because _frameCount is declared after _phase and has no value yet when
    // _phase is initialised.
    _phase = table_reading::startFrame(parameters.phase, _frameCount);
}

double Base::read(double p) const { return table_reading::read(_interpolation, _frames, MaskedIndex{_mask}, p); }

void Base::setPhase(double phase) {
    _phase = std::isfinite(phase) ? table_reading::advancedFrame(phase, 0.0, _frameCount) : 0.0;
}

void Base::advance(double increment) {
    _phase = table_reading::advancedFrameIfFinite(_phase, increment, _frameCount);
}

Audio::Audio(const Parameters& parameters) : AudioGenerator(1), Base(parameters) {}

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    const double sampleRate = graph.engine->sampleRate();
    // Read ahead of the table check, so the frequency input is read even in a block that outputs
    // zeros.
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
    // At 2 Hz, 32768 frames and 480 samples at 48000 Hz, the phase moves on by 655.36 frames.
    advance(f * _frameCount * count / sampleRate);
    // The zero still goes through the ramp, so an invalidated table is approached from the last
    // value instead of jumped to.
    const double value = _table->isValid() ? read(_phase) : 0.0;
    rampToBlockValue(_result.view(), value, _rampTarget, _previousOutputValue, _mulAdd, graph, count);
    return finish(graph, count);
}

}  // namespace brellin::OscSin
