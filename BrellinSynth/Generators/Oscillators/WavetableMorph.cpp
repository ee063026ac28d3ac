/*
 * Renders the table crossfade either sample by sample or as one value per control block. The
 * constructor checks the tables once and keeps their frame pointers, so a compute only has to ask
 * whether the tables are still valid. Both forms read their inputs, turn the phase offset into a
 * read position and let morphAt mix the neighbouring tables. They share the running phase, which
 * audio advances after each sample is read and control advances before its single read.
 */
#include "BrellinSynth/Generators/Oscillators/WavetableMorph.h"

#include "BrellinSynth/Buffers/BrellinBuffer.h"
#include "BrellinSynth/Generators/Oscillators/OscillatorBase.h"
#include "BrellinSynth/Generators/Oscillators/TableReading.h"
#include "BrellinSynth/Graph/GeneratorHelpers.h"
#include "Platform/Precondition.h"

#include <algorithm>

namespace brellin::WavetableMorph {

namespace {

// Takes and returns the list by value so that it can run inside the initializer list: the size is
// checked before front() is used, and a bad list stops the program before any member is derived
// from it.
std::vector<std::shared_ptr<BrellinBuffer>> checkedTables(std::vector<std::shared_ptr<BrellinBuffer>> tables) {
    platform::precondition(tables.size() >= 2, "WavetableMorph: at least 2 tables");
    for (const auto& table : tables)
        platform::precondition(table != nullptr && table->channelCount() == 1 &&
                                   table->count() == tables.front()->count(),
                               "WavetableMorph: the tables must be mono and of one length");
    return tables;
}

/// The crossfade at position `q` (any value) and read position `p`.
template <TableInterpolation Kind, class Index>
double morphAt(const double* const* frames, double maxPosition, Index index, double q, double p) {
    // NaN fails the first comparison and becomes 0. The clamp has to come before the cast, because
    // converting NaN or a negative value to an unsigned index is undefined.
    q = q > 0.0 ? (q < maxPosition ? q : maxPosition) : 0.0;
    // With three tables maxPosition is 2, so q = 1.25 gives k = 1 and f = 0.25: three quarters of
    // table 1 plus one quarter of table 2.
    const auto k = static_cast<std::size_t>(q);
    const double f = q - static_cast<double>(k);
    const double t0 = table_reading::readAt<Kind>(frames[k], index, p);
    // The last table is read once.
    if (static_cast<double>(k) >= maxPosition) return t0;
    // Here k is below maxPosition, so k + 1 is still an index in the list.
    const double t1 = table_reading::readAt<Kind>(frames[k + 1], index, p);
    return t0 + (t1 - t0) * f;
}

// Each sample is read at the phase reached so far and then moves it, so a frequency change is
// first heard one sample later. The step is in frames: 110 Hz with 2048 frames at 48000 Hz moves
// about 4.69 frames per sample.
template <TableInterpolation Kind, class Index>
void render(double* out, int count, const BlockFrequency& freq, const BlockFrequency& position,
            const BlockFrequency& offset, const double* const* frames, Index index, double maxPosition,
            double& phase, double n, double sampleRate) {
    double running = phase;
    for (int j = 0; j < count; ++j) {
        const double p = table_reading::offsetFrame(offset.at(j), running, n);
        out[j] = morphAt<Kind>(frames, maxPosition, index, position.at(j), p);
        running = table_reading::advancedFrameIfFinite(running, freq.at(j) * n / sampleRate, n);
    }
    phase = running;
}

}  // namespace

// Members initialize in their declared order, so _tables must stay declared ahead of the sizes
// taken from it. Only the table list is moved out of the parameters; the other fields are still
// intact when read.
Base::Base(Parameters parameters)
    : _tables(checkedTables(std::move(parameters.tables))),
      _tableSize(_tables.front()->count()),
      _tableSizeFloat(static_cast<double>(_tableSize)),
      _maxPosition(static_cast<double>(_tables.size() - 1)),
      _freqInput(parameters.freq.resolved()),
      _positionInput(parameters.position.resolved()),
      _phaseInput(parameters.phase.resolved()),
      _freqIsGenerator(_freqInput.isGenerator()),
      _positionIsGenerator(_positionInput.isGenerator()),
      _phaseIsGenerator(_phaseInput.isGenerator()),
      _interpolation(parameters.interpolation),
      _mulAdd(parameters.mul, parameters.add) {
    // Filled in the order of _tables, so one index k serves both lists.
    _frames.reserve(_tables.size());
    for (const auto& table : _tables) _frames.push_back(table->data());
}

bool Base::allValid() const {
    bool valid = true;
    for (const auto& table : _tables) valid &= table->isValid();
    return valid;
}

Audio::Audio(Parameters parameters) : AudioGenerator(1), Base(std::move(parameters)) {}

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    const double sampleRate = graph.engine->sampleRate();
    const BlockFrequency freq = readBlockFrequency(_freqInput, _freqIsGenerator, graph, count);
    const BlockFrequency position = readBlockFrequency(_positionInput, _positionIsGenerator, graph, count);
    const BlockFrequency offset = readBlockFrequency(_phaseInput, _phaseIsGenerator, graph, count);
    // The inputs have already been read at this point, so a silent block reads them just as a
    // sounding one does.
    double* out = _result.channel(0);
    if (!allValid()) {
        std::fill_n(out, count, 0.0);
        // Leaving before render is what keeps _phase where it was.
        return finish(graph, count, _mulAdd);
    }
    const double* const* frames = _frames.data();
    // The interpolation kind arrives as a template argument, so it is chosen once per block and
    // not inside the sample loop.
    table_reading::withReader(_interpolation, _tableSize, [&]<TableInterpolation Kind>(auto index) {
        render<Kind>(out, count, freq, position, offset, frames, index, _maxPosition, _phase, _tableSizeFloat,
                     sampleRate);
    });
    return finish(graph, count, _mulAdd);
}

Control::Control(Parameters parameters) : ControlGenerator(1), Base(std::move(parameters)) {}

BlockResult Control::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    const double f = firstGeneratorSampleOrFloat(_freqInput, _freqIsGenerator, graph, count);
    const double q = firstGeneratorSampleOrFloat(_positionInput, _positionIsGenerator, graph, count);
    const double offset = firstGeneratorSampleOrFloat(_phaseInput, _phaseIsGenerator, graph, count);
    // One step covers the whole block: 1 Hz with 2048 frames, 64 samples and 48000 Hz moves about
    // 2.73 frames. The very first value is therefore read one block past phase 0.
    _phase = table_reading::advancedFrameIfFinite(_phase, f * _tableSizeFloat * count / graph.engine->sampleRate(),
                                                  _tableSizeFloat);
    const double p = table_reading::offsetFrame(offset, _phase, _tableSizeFloat);
    double value = 0.0;
    if (allValid())
        table_reading::withReader(_interpolation, _tableSize, [&]<TableInterpolation Kind>(auto index) {
            value = morphAt<Kind>(_frames.data(), _maxPosition, index, q, p);
        });
    // An invalid table leaves the value at 0, and the ramp still runs towards it. The mul/add goes
    // in here, which is why finish is called without it, unlike in the audio form.
    rampToBlockValue(_result.view(), value, _rampTarget, _previousOutputValue, _mulAdd, graph, count);
    return finish(graph, count);
}

}  // namespace brellin::WavetableMorph
