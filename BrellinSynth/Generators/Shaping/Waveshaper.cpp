/*
 * Looks input values up in a mono table with linear interpolation, per sample for audio and once
 * per block for control. The constructor fixes the table's length and setTable accepts no other,
 * so both computeSamples methods can pair the stored size with whichever table is current. Both
 * fetch that table through currentTable, once per block.
 */
#include "BrellinSynth/Generators/Shaping/Waveshaper.h"

#include "BrellinSynth/Generators/Shaping/SampleReader.h"
#include "BrellinSynth/Graph/GeneratorHelpers.h"
#include "Platform/Precondition.h"

#include <algorithm>
#include <string>
#include <utility>

namespace brellin::Waveshaper {

namespace {
// Runs inside the slot's initialiser, so a bad table stops the program before the next initialiser
// reads the frame count.
std::shared_ptr<BrellinBuffer> checkedTable(std::shared_ptr<BrellinBuffer> table) {
    platform::precondition(table != nullptr && table->channelCount() == 1 && table->count() >= 2,
                           "Waveshaper: the table must be mono with at least 2 frames");
    return table;
}
}  // namespace

double shape(const double* table, std::int64_t size, double x) {
    // x at or above 1, and NaN, read the last entry exactly.
    const double u = x < 1.0 ? (x > -1.0 ? x : -1.0) * 0.5 + 0.5 : 1.0;
    const double p = u * static_cast<double>(size - 1);
    // With 5 entries, x = 0.25 gives u = 0.625 and p = 2.5, so the result lies halfway between
    // entries 2 and 3.
    const auto i = static_cast<std::int64_t>(p);
    const double a = table[i % size];
    // At x = 1, p is size - 1 and i + 1 would lie past the end, so it wraps to entry 0. The
    // fraction is 0 there, so a finite entry 0 adds nothing.
    const double b = table[(i + 1) % size];
    return a + (b - a) * (p - static_cast<double>(i));
}

Base::Base(const Parameters& p)
    : _slot(checkedTable(p.table)),
      _tableSize(_slot.currentBuffer()->count()),
      _input(p.input.resolved()),
      _inputIsGenerator(_input.isGenerator()),
      _mulAdd(p.mul, p.add) {}

bool Base::setTable(const std::shared_ptr<BrellinBuffer>& table, GraphEngine& engine) {
    // A null table skips the shape check, since it is a request to remove the current one.
    if (table != nullptr && !(table->channelCount() == 1 && table->count() == _tableSize))
        platform::preconditionFailure("Waveshaper: a new table must be mono with " + std::to_string(_tableSize) +
                                      " frames, not " + std::to_string(table->channelCount()) + " channels of " +
                                      std::to_string(table->count()));
    return _slot.swap(table, engine);
}

const BrellinBuffer* Base::currentTable(const SynthGraph& graph) {
    _slot.acquire(graph);
    const BrellinBuffer* table = _slot.currentBuffer();
    return table != nullptr && table->isValid() ? table : nullptr;
}

Audio::Audio(const Parameters& p) : AudioGenerator(1), Base(p) {}

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    double* __restrict out = _result.channel(0);
    const SampleReader in = SampleReader::read(_input, _inputIsGenerator, graph, count);
    if (const BrellinBuffer* table = currentTable(graph)) {
        const double* t = table->data();
        const std::int64_t n = _tableSize;
        // A scalar input gives the same value for the whole block, so one lookup is enough.
        if (!in.perSample) {
            std::fill(out, out + count, shape(t, n, in.scalar));
        } else {
            for (int i = 0; i < count; ++i) out[i] = shape(t, n, in.at(i));
        }
    } else {
        std::fill(out, out + count, 0.0);
    }
    return finish(graph, count, _mulAdd);
}

Control::Control(const Parameters& p) : BlockRateControlGenerator(1), Base(p) {}

BlockResult Control::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    const double x = _input.floatValue(graph);
    const BrellinBuffer* table = currentTable(graph);
    const double y = table != nullptr ? shape(table->data(), _tableSize, x) : 0.0;
    // Without a table the target is mul/add applied to 0, so the output ramps there like towards
    // any other value.
    fillScalarRampedResult(_result.view(), _previousOutputValue, _mulAdd.applyScalar(y, graph), count);
    return finish(graph, count);
}

}  // namespace brellin::Waveshaper
