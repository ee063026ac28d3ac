/*
 * Reads four mono tables of one length at a shared position and mixes the readings by x and y,
 * each clamped into 0 ... 1. Both forms read their inputs, ask serveCorners for the four current
 * tables, and output the mul/add of zero when one is missing. The phase input is an offset added
 * for the read alone, so it shifts the waveform without entering the running position. The audio
 * form advances after each read and holds its position while a table is missing; the control form
 * advances by a whole block before its read, with or without tables.
 */
#include "BrellinSynth/Generators/Oscillators/VectorOscillator.h"

#include "BrellinSynth/Buffers/BrellinBuffer.h"
#include "BrellinSynth/Generators/Oscillators/OscTable.h"
#include "BrellinSynth/Generators/Oscillators/OscillatorBase.h"
#include "BrellinSynth/Generators/Oscillators/TableReading.h"
#include "BrellinSynth/Graph/GeneratorHelpers.h"
#include "Platform/Precondition.h"

#include <algorithm>
#include <cmath>

namespace brellin::VectorOscillator {

namespace {

using table_reading::unitClamped;

// The null test comes first in the condition and tableA is the first table tested, so a null
// tableA stops the program before its count is used to compare the others.
std::int64_t commonTableSize(const Parameters& p) {
    for (const auto* table : {&p.tableA, &p.tableB, &p.tableC, &p.tableD})
        platform::precondition(*table != nullptr && (*table)->channelCount() == 1 &&
                                   (*table)->count() == p.tableA->count(),
                               "VectorOscillator: the four tables must be mono and of one length");
    return p.tableA->count();
}

// One index and one position serve all four tables, which is valid only because their lengths are
// equal.
template <TableInterpolation Kind, class Index>
double mixAt(const std::array<const double*, 4>& frames, Index index, double p, double x, double y) {
    return mix(table_reading::readAt<Kind>(frames[0], index, p), table_reading::readAt<Kind>(frames[1], index, p),
               table_reading::readAt<Kind>(frames[2], index, p), table_reading::readAt<Kind>(frames[3], index, p), x,
               y);
}

struct Inputs {
    BlockFrequency freq, x, y, offset;
    // False only for a scalar phase input that reads 0, which spares the fmod in offsetFrame on
    // every sample.
    bool offsets;
};

template <TableInterpolation Kind, class Index>
void render(double* out, int count, const Inputs& in, const std::array<const double*, 4>& frames, Index index,
            double& phase, double n, double sampleRate) {
    double running = phase;
    // One generator among the four inputs sends the block down the per-sample path, where at(j)
    // still returns the constant for the scalar ones.
    if (in.freq.isConstant() && in.x.isConstant() && in.y.isConstant() && in.offset.isConstant()) {
        // Knobs at rest: everything but the read position is worked out once,
        // the very numbers the per-sample path gives.
        const double x = unitClamped(in.x.constant), y = unitClamped(in.y.constant);
        double increment = in.freq.constant * n / sampleRate;
        // A non-finite frequency holds the read position for the block instead of turning it into
        // NaN.
        if (!std::isfinite(increment)) increment = 0.0;
        // The cheaper step is valid only for moves shorter than the table. With 512 frames at
        // 48000 samples per second, 100 Hz moves about 1.07 frames, but 60000 Hz moves 640 and
        // needs the general wrap.
        const bool within = std::abs(increment) < n;
        const double offset = in.offset.constant;
        for (int j = 0; j < count; ++j) {
            // The offset is in cycles: 0.25 of 512 frames is 128, so a running position of 448
            // reads at 576 - 512 = 64 while running itself stays 448.
            const double p = in.offsets ? table_reading::offsetFrame(offset, running, n) : running;
            out[j] = mixAt<Kind>(frames, index, p, x, y);
            running = within ? table_reading::advancedFrameWithin(running, increment, n)
                             : table_reading::advancedFrame(running, increment, n);
        }
    } else {
        for (int j = 0; j < count; ++j) {
            const double p = in.offsets ? table_reading::offsetFrame(in.offset.at(j), running, n) : running;
            out[j] = mixAt<Kind>(frames, index, p, unitClamped(in.x.at(j)), unitClamped(in.y.at(j)));
            running = table_reading::advancedFrameIfFinite(running, in.freq.at(j) * n / sampleRate, n);
        }
    }
    phase = running;
}

}  // namespace

// Unlike OscTable, the phase parameter is kept as an input and read for every block, not turned
// into a start position.
Base::Base(const Parameters& parameters)
    : _slots{RTBufferSlot(parameters.tableA), RTBufferSlot(parameters.tableB), RTBufferSlot(parameters.tableC),
             RTBufferSlot(parameters.tableD)},
      _tableSize(commonTableSize(parameters)),
      _tableSizeFloat(static_cast<double>(_tableSize)),
      _freqInput(parameters.freq.resolved()),
      _xInput(parameters.x.resolved()),
      _yInput(parameters.y.resolved()),
      _phaseInput(parameters.phase.resolved()),
      _freqIsGenerator(_freqInput.isGenerator()),
      _xIsGenerator(_xInput.isGenerator()),
      _yIsGenerator(_yInput.isGenerator()),
      _phaseIsGenerator(_phaseInput.isGenerator()),
      _interpolation(parameters.interpolation),
      _mulAdd(parameters.mul, parameters.add) {}

// Each corner has its own queue of posts, so replacing several tables takes several calls, and a
// block rendered between two of them can mix old and new tables.
bool Base::swapTable(Corner corner, const std::shared_ptr<BrellinBuffer>& table, GraphEngine& engine) {
    return OscTable::postTable(_slots[corner], _tableSize, table, engine);
}

// On false, frames may be only partly filled and must not be read; a single missing or invalid
// table silences the whole mix. The pointers are fetched again for each block because a swap can
// replace the tables behind them.
bool Base::serveCorners(const SynthGraph& graph, std::array<const double*, 4>& frames) {
    for (std::size_t k = 0; k < 4; ++k) {
        const BrellinBuffer* table = OscTable::validTable(_slots[k], graph);
        if (table == nullptr) return false;
        frames[k] = table->data();
    }
    return true;
}

Audio::Audio(const Parameters& parameters) : AudioGenerator(1), Base(parameters) {}

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    const double sampleRate = graph.engine->sampleRate();
    // Braced initialisers run left to right, so the inputs are pulled as frequency, x, y, phase.
    // This happens before the tables are checked, so generator inputs are pulled in silent blocks
    // too.
    const Inputs in{readBlockFrequency(_freqInput, _freqIsGenerator, graph, count),
                    readBlockFrequency(_xInput, _xIsGenerator, graph, count),
                    readBlockFrequency(_yInput, _yIsGenerator, graph, count),
                    readBlockFrequency(_phaseInput, _phaseIsGenerator, graph, count),
                    _phaseIsGenerator || _phaseInput.floatValue(graph) != 0.0};
    double* out = _result.channel(0);
    std::array<const double*, 4> frames{};
    if (!serveCorners(graph, frames)) {
        // Returning here leaves _phase alone, so the oscillator picks up where it stopped once all
        // four tables are back.
        std::fill_n(out, count, 0.0);
        return finish(graph, count, _mulAdd);
    }
    table_reading::withReader(_interpolation, _tableSize, [&]<TableInterpolation Kind>(auto index) {
        render<Kind>(out, count, in, frames, index, _phase, _tableSizeFloat, sampleRate);
    });
    return finish(graph, count, _mulAdd);
}

Control::Control(const Parameters& parameters) : ControlGenerator(1), Base(parameters) {}

BlockResult Control::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    const double f = firstGeneratorSampleOrFloat(_freqInput, _freqIsGenerator, graph, count);
    const double x = unitClamped(firstGeneratorSampleOrFloat(_xInput, _xIsGenerator, graph, count));
    const double y = unitClamped(firstGeneratorSampleOrFloat(_yInput, _yIsGenerator, graph, count));
    const double offset = firstGeneratorSampleOrFloat(_phaseInput, _phaseIsGenerator, graph, count);
    // The advance comes before the table check, so the position keeps time through a gap: 100 Hz
    // over 480 frames, 48 samples at 48000 per second, moves 48 frames.
    _phase = table_reading::advancedFrameIfFinite(_phase, f * _tableSizeFloat * count / graph.engine->sampleRate(),
                                                  _tableSizeFloat);
    const double p = table_reading::offsetFrame(offset, _phase, _tableSizeFloat);
    std::array<const double*, 4> frames{};
    // Stays 0 without all four tables, so the output ramps down from the last value rather than
    // jumping.
    double value = 0.0;
    if (serveCorners(graph, frames))
        table_reading::withReader(_interpolation, _tableSize, [&]<TableInterpolation Kind>(auto index) {
            value = mixAt<Kind>(frames, index, p, x, y);
        });
    // Takes the value before mul/add, since _rampTarget, the start of the next ramp, is kept in
    // those terms.
    rampToBlockValue(_result.view(), value, _rampTarget, _previousOutputValue, _mulAdd, graph, count);
    return finish(graph, count);
}

}  // namespace brellin::VectorOscillator
