/*
 * Loops a mono table as an oscillator, with a read per sample at audio rate or one ramped value
 * per control block. Both forms keep their read position in frames in the shared base, pull the
 * frequency first, and then take up posted tables through validTable before they read a frame. A
 * swap must keep the frame count fixed at construction, so the position and the index wrap stay
 * valid whichever table is current.
 */
#include "BrellinSynth/Generators/Oscillators/OscTable.h"

#include "BrellinSynth/Buffers/BrellinBuffer.h"
#include "BrellinSynth/Generators/Oscillators/OscillatorBase.h"
#include "BrellinSynth/Generators/Oscillators/TableReading.h"
#include "Platform/Precondition.h"

#include <algorithm>
#include <string>

namespace brellin::OscTable {

namespace {

// Runs while the slot, the first member, is initialised, so a null table stops here before the
// next initialiser asks it for its count.
std::shared_ptr<BrellinBuffer> checkedTable(std::shared_ptr<BrellinBuffer> table) {
    platform::precondition(table != nullptr && table->channelCount() == 1, "OscTable: the table must be mono");
    return table;
}

}  // namespace

bool postTable(RTBufferSlot& slot, std::int64_t tableSize, const std::shared_ptr<BrellinBuffer>& table,
               GraphEngine& engine) {
    // Null passes, since it posts the absence of a table. The exact size matters because the
    // running position is below tableSize, and a shorter table would be read past its end.
    if (table != nullptr && !(table->channelCount() == 1 && table->count() == tableSize))
        platform::preconditionFailure("a swapped table must be mono with " + std::to_string(tableSize) +
                                      " frames, not " + std::to_string(table->channelCount()) + " channels of " +
                                      std::to_string(table->count()));
    return slot.swap(table, engine);
}

const BrellinBuffer* validTable(RTBufferSlot& slot, const SynthGraph& graph) {
    // Posts are taken up before the pointer is fetched, so the block reads the newest table;
    // callers fetch it afresh each block, as the next acquire may drop it.
    slot.acquire(graph);
    const BrellinBuffer* table = slot.currentBuffer();
    return table != nullptr && table->isValid() ? table : nullptr;
}

Base::Base(const Parameters& parameters)
    : _slot(checkedTable(parameters.table)),
      _tableSize(parameters.table->count()),
      _tableSizeFloat(static_cast<double>(_tableSize)),
      _freqInput(parameters.freq.resolved()),
      _freqIsGenerator(_freqInput.isGenerator()),
      _phase(table_reading::startFrame(parameters.phase, _tableSizeFloat)),
      _interpolation(parameters.interpolation),
      _mulAdd(parameters.mul, parameters.add) {}

bool Base::swapTable(const std::shared_ptr<BrellinBuffer>& table, GraphEngine& engine) {
    return postTable(_slot, _tableSize, table, engine);
}

Audio::Audio(const Parameters& parameters) : AudioGenerator(1), Base(parameters) {}

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    const double sampleRate = graph.engine->sampleRate();
    const BlockFrequency f = readBlockFrequency(_freqInput, _freqIsGenerator, graph, count);
    double* out = _result.channel(0);
    const BrellinBuffer* table = validTable(_slot, graph);
    if (table == nullptr) {
        // The zeros still pass through mul/add in finish, and _phase is untouched, so play resumes
        // at the same frame.
        std::fill_n(out, count, 0.0);
        return finish(graph, count, _mulAdd);
    }
    const double* frames = table->data();
    const double n = _tableSizeFloat;
    // Interpolation and index wrap are chosen once here, which keeps both choices out of the
    // sample loop.
    table_reading::withReader(_interpolation, _tableSize, [&]<TableInterpolation Kind>(auto index) {
        table_reading::render(out, count, f, _phase, n, sampleRate,
                              [frames, index](double p) { return table_reading::readAt<Kind>(frames, index, p); });
    });
    return finish(graph, count, _mulAdd);
}

Control::Control(const Parameters& parameters) : ControlGenerator(1), Base(parameters) {}

BlockResult Control::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    const double sampleRate = graph.engine->sampleRate();
    const double f = readControlFrequency(_freqInput, _freqIsGenerator, graph, count);
    // Moves by the whole block, table or not: 100 Hz over 480 frames, 48 samples at 48000 per
    // second, is 48 frames.
    _phase = table_reading::advancedFrameIfFinite(_phase, f * _tableSizeFloat * count / sampleRate, _tableSizeFloat);
    const BrellinBuffer* table = validTable(_slot, graph);
    const double value =
        table != nullptr ? table_reading::readTable(_interpolation, table->data(), _tableSize, _phase) : 0.0;
    rampToBlockValue(_result.view(), value, _rampTarget, _previousOutputValue, _mulAdd, graph, count);
    return finish(graph, count);
}

}  // namespace brellin::OscTable
