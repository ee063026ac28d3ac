#include "BrellinSynth/Generators/Oscillators/VectorOscillator.h"

#include "BrellinSynth/Buffers/BrellinBuffer.h"
#include "BrellinSynth/Generators/Oscillators/OscTable.h"
#include "BrellinSynth/Generators/Oscillators/OscillatorBase.h"
#include "BrellinSynth/Generators/Oscillators/TableReading.h"
#include "BrellinSynth/Graph/GeneratorHelpers.h"
#include "Platform/Precondition.h"

#include <algorithm>

namespace brellin::VectorOscillator {

namespace {

using table_reading::unitClamped;
using table_reading::WrappedIndex;

std::int64_t commonTableSize(const Parameters& p) {
    for (const auto* table : {&p.tableA, &p.tableB, &p.tableC, &p.tableD})
        platform::precondition(*table != nullptr && (*table)->channelCount() == 1 &&
                                   (*table)->count() == p.tableA->count(),
                               "VectorOscillator: the four tables must be mono and of one length");
    return p.tableA->count();
}

template <TableInterpolation Kind>
double mixAt(const std::array<const double*, 4>& frames, WrappedIndex index, double p, double x, double y) {
    return mix(table_reading::readAt<Kind>(frames[0], index, p), table_reading::readAt<Kind>(frames[1], index, p),
               table_reading::readAt<Kind>(frames[2], index, p), table_reading::readAt<Kind>(frames[3], index, p), x,
               y);
}

double mixAt(TableInterpolation kind, const std::array<const double*, 4>& frames, WrappedIndex index, double p,
             double x, double y) {
    switch (kind) {
        case TableInterpolation::none: return mixAt<TableInterpolation::none>(frames, index, p, x, y);
        case TableInterpolation::linear: return mixAt<TableInterpolation::linear>(frames, index, p, x, y);
        case TableInterpolation::cubic: return mixAt<TableInterpolation::cubic>(frames, index, p, x, y);
    }
    return 0.0;
}

struct Inputs {
    BlockFrequency freq, x, y, offset;
    bool offsets;
};

template <TableInterpolation Kind>
void render(double* out, int count, const Inputs& in, const std::array<const double*, 4>& frames, double& phase,
            std::int64_t size, double sampleRate) {
    const double n = static_cast<double>(size);
    const WrappedIndex index{size};
    double running = phase;
    for (int j = 0; j < count; ++j) {
        const double p = in.offsets ? table_reading::offsetFrame(in.offset.at(j), running, n) : running;
        out[j] = mixAt<Kind>(frames, index, p, unitClamped(in.x.at(j)), unitClamped(in.y.at(j)));
        running = table_reading::advancedFrameIfFinite(running, in.freq.at(j) * n / sampleRate, n);
    }
    phase = running;
}

}  // namespace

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

bool Base::swapTable(Corner corner, const std::shared_ptr<BrellinBuffer>& table, GraphEngine& engine) {
    return OscTable::postTable(_slots[corner], _tableSize, table, engine);
}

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
    const Inputs in{readBlockFrequency(_freqInput, _freqIsGenerator, graph, count),
                    readBlockFrequency(_xInput, _xIsGenerator, graph, count),
                    readBlockFrequency(_yInput, _yIsGenerator, graph, count),
                    readBlockFrequency(_phaseInput, _phaseIsGenerator, graph, count),
                    _phaseIsGenerator || _phaseInput.floatValue(graph) != 0.0};
    double* out = _result.channel(0);
    std::array<const double*, 4> frames{};
    if (!serveCorners(graph, frames)) {
        std::fill_n(out, count, 0.0);
        return finish(graph, count, _mulAdd);
    }
    switch (_interpolation) {
        case TableInterpolation::none:
            render<TableInterpolation::none>(out, count, in, frames, _phase, _tableSize, sampleRate);
            break;
        case TableInterpolation::linear:
            render<TableInterpolation::linear>(out, count, in, frames, _phase, _tableSize, sampleRate);
            break;
        case TableInterpolation::cubic:
            render<TableInterpolation::cubic>(out, count, in, frames, _phase, _tableSize, sampleRate);
            break;
    }
    return finish(graph, count, _mulAdd);
}

Control::Control(const Parameters& parameters) : ControlGenerator(1), Base(parameters) {}

BlockResult Control::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    const double f = firstGeneratorSampleOrFloat(_freqInput, _freqIsGenerator, graph, count);
    const double x = unitClamped(firstGeneratorSampleOrFloat(_xInput, _xIsGenerator, graph, count));
    const double y = unitClamped(firstGeneratorSampleOrFloat(_yInput, _yIsGenerator, graph, count));
    const double offset = firstGeneratorSampleOrFloat(_phaseInput, _phaseIsGenerator, graph, count);
    _phase = table_reading::advancedFrameIfFinite(_phase, f * _tableSizeFloat * count / graph.engine->sampleRate(),
                                                  _tableSizeFloat);
    const double p = table_reading::offsetFrame(offset, _phase, _tableSizeFloat);
    std::array<const double*, 4> frames{};
    const double value =
        serveCorners(graph, frames) ? mixAt(_interpolation, frames, WrappedIndex{_tableSize}, p, x, y) : 0.0;
    rampToBlockValue(_result.view(), value, _rampTarget, _previousOutputValue, _mulAdd, graph, count);
    return finish(graph, count);
}

}  // namespace brellin::VectorOscillator
