/*
 * Adds up a bank of table-reading oscillators, one per frame of a three-channel buffer holding
 * frequency, amplitude and start phase. The constructor checks the buffers and turns the start
 * phases into table positions. Each compute takes one scale and one offset for the block, fetches
 * the current bank from the slot and adds partial after partial into a zeroed output. The
 * positions live outside the bank, so they run on across blocks and swaps.
 */
#include "BrellinSynth/Generators/Oscillators/Klang.h"

#include "BrellinSynth/Buffers/BrellinBuffer.h"
#include "BrellinSynth/Generators/Oscillators/OscSin.h"
#include "BrellinSynth/Generators/Oscillators/TableReading.h"
#include "BrellinSynth/Graph/GeneratorHelpers.h"
#include "Platform/Precondition.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace brellin::Klang {

namespace {

using table_reading::MaskedIndex;

// Returns its argument so that the check runs in the initializer list, before the slot gets the
// buffer. The 3 * k indexing in computeSamples relies on the three channels.
std::shared_ptr<BrellinBuffer> checkedPartials(std::shared_ptr<BrellinBuffer> partials) {
    platform::precondition(partials != nullptr && partials->channelCount() == 3,
                           "Klang: the partials must have 3 channels");
    return partials;
}

std::shared_ptr<BrellinBuffer> checkedTable(const std::shared_ptr<BrellinBuffer>& table) {
    std::shared_ptr<BrellinBuffer> t = table ? table : OscSin::sharedSineTable();
    const std::int64_t n = t->count();
    // The count - 1 mask covers every frame index only for a power of two: 8 & 7 is 0 and passes,
    // 6 & 5 is 4 and fails.
    platform::precondition(t->channelCount() == 1 && (n & (n - 1)) == 0,
                           "Klang: the table must be mono with a power-of-two frame count");
    return t;
}

/// Adds `amplitude` times the table along one partial's run of `count`
/// samples; `increment` is finite.
template <TableInterpolation Kind>
void addPartial(double* out, int count, double amplitude, double& phase, double increment, const double* frames,
                MaskedIndex index, double n) {
    double p = phase;
    // The increment is fixed for the run, so the wrap is chosen once. A step shorter than the
    // table, forwards or backwards, leaves it by less than one length; a longer one, such as 700
    // frames in a table of 512, needs the general advance.
    if (std::abs(increment) < n) {
        for (int j = 0; j < count; ++j) {
            out[j] += amplitude * table_reading::readAt<Kind>(frames, index, p);
            p = table_reading::advancedFrameWithin(p, increment, n);
        }
    } else {
        for (int j = 0; j < count; ++j) {
            out[j] += amplitude * table_reading::readAt<Kind>(frames, index, p);
            p = table_reading::advancedFrame(p, increment, n);
        }
    }
    phase = p;
}

}  // namespace

Audio::Audio(const Parameters& parameters)
    : AudioGenerator(1),
      _slot(checkedPartials(parameters.partials)),
      _freqScaleInput(parameters.freqScale.resolved()),
      _freqScaleIsGenerator(_freqScaleInput.isGenerator()),
      _freqOffsetInput(parameters.freqOffset.resolved()),
      _freqOffsetIsGenerator(_freqOffsetInput.isGenerator()),
      _sineTable(checkedTable(parameters.table)),
      _interpolation(parameters.interpolation),
      _bankSize(parameters.partials->count()),
      _phase(static_cast<std::size_t>(_bankSize)),
      _mulAdd(parameters.mul, parameters.add),
      _frames(_sineTable->data()),
      _mask(_sineTable->count() - 1),
      _frameCount(static_cast<double>(_sineTable->count())) {
    const BrellinBuffer& partials = *parameters.partials;
    // Channel 2 matters only here: computeSamples reads channels 0 and 1, so the start phases of a
    // swapped bank do not move running partials.
    for (std::int64_t k = 0; k < _bankSize; ++k)
        _phase[static_cast<std::size_t>(k)] = table_reading::startFrame(partials(k, 2), _frameCount);
}

bool Audio::swapPartials(const std::shared_ptr<BrellinBuffer>& partials, GraphEngine& engine) {
    // The frame count must match because _phase holds one position per partial and the loop runs
    // to _bankSize. A null buffer skips the check and goes to the slot.
    if (partials != nullptr && !(partials->channelCount() == 3 && partials->count() == _bankSize))
        platform::preconditionFailure("Klang: swapped partials must have 3 channels of " + std::to_string(_bankSize) +
                                      " frames, not " + std::to_string(partials->channelCount()) + " of " +
                                      std::to_string(partials->count()));
    return _slot.swap(partials, engine);
}

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    const double sampleRate = graph.engine->sampleRate();
    // Scale and offset are read ahead of the early return below, so their generators are pulled
    // even when the bank cannot be played.
    const double scale = lastGeneratorSampleOrFloat(_freqScaleInput, _freqScaleIsGenerator, graph, count);
    const double offset = lastGeneratorSampleOrFloat(_freqOffsetInput, _freqOffsetIsGenerator, graph, count);
    _slot.acquire(graph);
    double* out = _result.channel(0);
    std::fill_n(out, count, 0.0);
    const BrellinBuffer* partials = _slot.currentBuffer();
    // Without usable buffers the zeros still go through mul and add, and the positions stay where
    // they are.
    if (partials == nullptr || !partials->isValid() || !_sineTable->isValid()) return finish(graph, count, _mulAdd);
    const double* bank = partials->data();
    const MaskedIndex index{_mask};
    for (std::int64_t k = 0; k < _bankSize; ++k) {
        const double amplitude = bank[3 * k + 1];
        // Table frames per sample: 180 Hz with scale 2 and offset 15 is 375 Hz, which at 48000 and
        // 8192 frames steps by 64.
        double increment = (bank[3 * k] * scale + offset) * _frameCount / sampleRate;
        // A non-finite increment adds nothing, as OscSin's does.
        if (!std::isfinite(increment)) increment = 0.0;
        double& phase = _phase[static_cast<std::size_t>(k)];
        // Choosing the interpolation per partial, as a template argument, keeps the branch out of
        // the sample loop.
        switch (_interpolation) {
            case TableInterpolation::none:
                addPartial<TableInterpolation::none>(out, count, amplitude, phase, increment, _frames, index,
                                                     _frameCount);
                break;
            case TableInterpolation::linear:
                addPartial<TableInterpolation::linear>(out, count, amplitude, phase, increment, _frames, index,
                                                       _frameCount);
                break;
            case TableInterpolation::cubic:
                addPartial<TableInterpolation::cubic>(out, count, amplitude, phase, increment, _frames, index,
                                                      _frameCount);
                break;
        }
    }
    return finish(graph, count, _mulAdd);
}

}  // namespace brellin::Klang
