/*
 * Reads all channels of a buffer at a fractional position, per sample at audio rate or once per
 * compute with a ramp at control rate. A compute takes the current buffer from the slot, turns the
 * position into a frame position, lets bufferTaps pick the frames around it once and then
 * interpolates a value per channel. Without a usable buffer both rates output zeros.
 */
#include "BrellinSynth/Generators/Buffer/BufferRead.h"

#include "BrellinSynth/Generators/Buffer/InterpolatedBufferSample.h"
#include "BrellinSynth/Graph/GeneratorHelpers.h"
#include "Platform/Precondition.h"

#include <algorithm>
#include <cmath>

namespace brellin::BufferRead {

// Scales by the last index, not the frame count: with 8 frames, 0.5 becomes 3.5, midway between
// frames 3 and 4. A one-frame buffer gives 0 for every position.
double framePosition(double position, std::int64_t frameCount) {
    const double last = static_cast<double>(frameCount - 1);
    if (position < 0.0) return 0.0;
    if (!(position < 1.0)) return last;  // NaN too
    return position * last;
}

Base::Base(const Parameters& parameters)
    : _slot(parameters.buffer),
      _channelCount(parameters.buffer ? parameters.buffer->channelCount() : 0),
      _position(parameters.position.resolved()),
      _positionIsGenerator(_position.isGenerator()),
      _interpolation(parameters.interpolation),
      _mulAdd(parameters.mul, parameters.add) {
    platform::precondition(parameters.buffer != nullptr, "BufferRead needs a buffer");
}

bool Base::swapBuffer(const std::shared_ptr<BrellinBuffer>& buffer, GraphEngine& engine) {
    // The count is fixed at construction and serves as the stride through the interleaved samples,
    // so a buffer with another count would be misread.
    platform::precondition(buffer == nullptr || buffer->channelCount() == _channelCount,
                           "BufferRead.swapBuffer: the buffer's channel count differs from the reader's");
    return _slot.swap(buffer, engine);
}

const BrellinBuffer* Base::usableBuffer(const SynthGraph& graph) {
    _slot.acquire(graph);
    const BrellinBuffer* buffer = _slot.currentBuffer();
    // A buffer always holds a frame; the test stays for what the design asks.
    if (buffer == nullptr || !buffer->isValid() || buffer->count() < 1) return nullptr;
    return buffer;
}

// ---- Audio ---------------------------------------------------------------------

Audio::Audio(const Parameters& parameters)
    : AudioGenerator(parameters.buffer ? parameters.buffer->channelCount() : 1), Base(parameters) {}

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    const BrellinBuffer* buffer = usableBuffer(graph);
    if (buffer == nullptr) {
        for (int c = 0; c < _channelCount; ++c) std::fill_n(_result.channel(c), count, 0.0);
        // No _mulAdd is passed to finish here, so the add input does not offset this silence.
        return finish(graph, count);
    }
    const InputSamples position = _position.read(graph, count, _positionIsGenerator);
    const double* positions = position.isScalar ? nullptr : position.pulledChannel(0);
    if (!position.isScalar && positions == nullptr) positions = zeroSamples();
    // Positions span the whole buffer, but the taps hold at the loop's end: with 8 frames and a
    // loop length of 4, position 1 gives frame 7 and reads frame 3.
    const std::int64_t frames = buffer->count();
    const std::int64_t loopLength = buffer->loopLength();
    const double* samples = buffer->data();
    for (int i = 0; i < count; ++i) {
        const double p = positions != nullptr ? positions[i] : position.scalar;
        const BufferTaps taps = bufferTaps(framePosition(p, frames), loopLength, false);
        for (int c = 0; c < _channelCount; ++c)
            _result.channel(c)[i] = bufferValueAt(samples, _channelCount, c, taps, _interpolation);
    }
    return finish(graph, count, _mulAdd);
}

// ---- Control -------------------------------------------------------------------

Control::Control(const Parameters& parameters)
    : BlockRateControlGenerator(parameters.buffer ? parameters.buffer->channelCount() : 1),
      Base(parameters),
      _rampTargets(static_cast<std::size_t>(_channelCount), 0.0) {}

BlockResult Control::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    if (count == 0) return finish(graph, count);
    const BrellinBuffer* buffer = usableBuffer(graph);
    if (buffer == nullptr) {
        for (int c = 0; c < _channelCount; ++c) std::fill_n(_result.channel(c), count, 0.0);
        _previousOutputValue = 0.0;
        return finish(graph, count);
    }
    const BufferTaps taps =
        bufferTaps(framePosition(_position.floatValue(graph), buffer->count()), buffer->loopLength(), false);
    for (int c = 0; c < _channelCount; ++c) {
        const double value = bufferValueAt(buffer->data(), _channelCount, c, taps, _interpolation);
        // A reference, so the assignment after the ramp stores this value as the next compute's
        // start; the first compute ramps from 0.
        double& from = _rampTargets[static_cast<std::size_t>(c)];
        fillRamp(_result.channel(c), from, value, count);
        from = value;
    }
    const BlockResult result = finish(graph, count, _mulAdd);
    // Taken from the result after finish was given the mul/add stage, whereas _rampTargets keep
    // the values as read from the buffer.
    _previousOutputValue = _result.channel(0)[count - 1];
    return result;
}

}  // namespace brellin::BufferRead
