/*
 * Copies each accepted frame into the next slot of the shared frame buffer and, when looping,
 * starts again at slot 0 after the last. The write position, the full flag and the running total
 * are plain members that only the render side touches; the control side works through the run flag
 * and the published counts.
 */
#include "BrellinSynth/Generators/Spectral/SpectralRecordBuffer.h"

#include "BrellinSynth/Buffers/SpectralBuffer.h"
#include "BrellinSynth/Buffers/SpectralFrameBuffer.h"
#include "Platform/Precondition.h"

#include <utility>

namespace brellin {

namespace {

std::shared_ptr<SpectralFrameBuffer> checkedFrames(std::shared_ptr<SpectralFrameBuffer> frames) {
    platform::precondition(frames != nullptr, "SpectralRecordBuffer needs a frame buffer");
    return frames;
}

}  // namespace

SpectralRecordBuffer::SpectralRecordBuffer(std::shared_ptr<SpectralFrameBuffer> frameBuffer, bool loop)
    : _frameBuffer(checkedFrames(std::move(frameBuffer))), _loop(loop) {}

void SpectralRecordBuffer::process(SpectralBuffer& frame, const SynthGraph&) {
    if (!_run.load(std::memory_order_acquire)) return;
    SpectralFrameBuffer& frames = *_frameBuffer;
    if (frame.fftSize() != frames.fftSize() || !frame.isValid()) return;
    const int frameCount = frames.frameCount();
    // Re-armed after a fill without looping: there is no slot left, and
    // counting frames that were never stored would report a recording that
    // did not happen.
    if (_writePos >= frameCount) {
        _run.store(false, std::memory_order_release);
        return;
    }
    frames.writeFrame(frame, _writePos);
    ++_writePos;
    ++_totalRecorded;
    if (_writePos == frameCount) {
        _bufferFull = true;
        if (_loop)
            _writePos = 0;
        else
            _run.store(false, std::memory_order_release);
    }
    // The wrap has already put _writePos back to 0, so the full flag has to hold the count up:
    // with 100 slots, frame 101 leaves _writePos at 1 but still publishes 100.
    frames.setFramesWritten(_bufferFull ? frameCount : _writePos);
    _framesRecorded.store(_totalRecorded, std::memory_order_release);
}

}  // namespace brellin
