#pragma once
// A chain stage that records the chain's frames into a SpectralFrameBuffer,
// one slot per hop, while its run flag is set; the frame itself passes
// unchanged.
//
//   auto frames = std::make_shared<SpectralFrameBuffer>(2048, 512, 100, 48000.0);
//   auto recorder = std::make_shared<SpectralRecordBuffer>(frames, false);
//   ... an analysis-only chain with SpectralStage::mono(recorder) ...
//   recorder->setRun(true);          // control side: record from the next frame
//
// After each frame the recorder publishes the buffer's written count (how far
// it got, or the whole buffer once it wrapped) with a release store, so a
// reader on another thread that sees the count sees the frames it covers.
// Without looping, recording stops by itself when the buffer is full and run
// falls back to false; setting it again then records and counts nothing (the
// render clears it again). With looping the oldest frames are overwritten and
// framesRecorded() keeps counting.
//
// Frames of another FFT size and invalidated frames are skipped: nothing
// stored, nothing counted.
#include "BrellinSynth/Generators/Spectral/SpectralProcessor.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace brellin {

class SpectralFrameBuffer;

class SpectralRecordBuffer final : public SpectralProcessor {
public:
    /// A null buffer stops the program.
    SpectralRecordBuffer(std::shared_ptr<SpectralFrameBuffer> frameBuffer, bool loop);

    /// Recording happens only while this is true; it starts false. Any thread.
    bool run() const noexcept { return _run.load(std::memory_order_acquire); }
    void setRun(bool run) noexcept { _run.store(run, std::memory_order_release); }
    /// Frames stored since construction, wrapped ones included. Any thread.
    std::int64_t framesRecorded() const noexcept { return _framesRecorded.load(std::memory_order_acquire); }
    bool loops() const noexcept { return _loop; }
    const std::shared_ptr<SpectralFrameBuffer>& frameBuffer() const noexcept { return _frameBuffer; }

    void process(SpectralBuffer& frame, const SynthGraph& graph) override;

private:
    std::shared_ptr<SpectralFrameBuffer> _frameBuffer;
    std::atomic<bool> _run{false};
    std::atomic<std::int64_t> _framesRecorded{0};
    bool _loop;
    int _writePos = 0;
    std::int64_t _totalRecorded = 0;
    bool _bufferFull = false;
};

}  // namespace brellin
