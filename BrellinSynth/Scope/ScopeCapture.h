#pragma once
// Copies a fixed set of audio buses, block by block, into captures of a fixed
// length that views read from any thread without ever making the render wait.
//
// The render thread is the only writer. It fills a back capture and publishes
// it once `bufferSize` frames are in; which of three captures it fills and
// which one readers copy is a CaptureRotation's choice. Should slow readers
// hold both candidates at once, the writer lets that one capture go by
// unpublished (the cadence of later publications is unchanged) rather than
// tear a reader's copy.
#include "BrellinSynth/Scope/CaptureRotation.h"

#include <cstdint>
#include <vector>

namespace brellin {

class ScopeCapture {
public:
    /// One list of `bufferSize` samples per captured bus, in `buses` order.
    using Snapshot = std::vector<std::vector<float>>;

    /// `buses` must not be empty and `bufferSize` must be positive. All storage
    /// is made here; the render side never allocates.
    ScopeCapture(std::vector<std::int64_t> buses, int bufferSize);

    ScopeCapture(const ScopeCapture&) = delete;
    ScopeCapture& operator=(const ScopeCapture&) = delete;

    const std::vector<std::int64_t>& buses() const { return _buses; }
    int bufferSize() const { return _bufferSize; }

    /// Render thread, at the end of a block. `audioBusData` is the engine's
    /// contiguous bus storage: bus i starts at `audioBusData + i * blockSize`.
    /// Appends the first `count` frames of every captured bus; a block longer
    /// than the capture is taken in chunks, publishing each time a capture
    /// fills, and the rest starts the next capture. A bus outside the storage
    /// keeps its slot's previous contents (zeros from creation).
    void write(const float* audioBusData, std::int64_t numAudioBuses, int blockSize, int count) noexcept;

    /// Any thread: a copy of the last published capture. All zeros before the
    /// first publication.
    Snapshot snapshot() const;

    /// Any thread: how many captures have been published so far. A view can
    /// compare it with the value it saw last to skip redrawing the same data.
    std::uint64_t publicationCount() const { return _rotation.publicationCount(); }

    /// Which capture is filled and which is read.
    const CaptureRotation& rotation() const { return _rotation; }

private:
    static constexpr int captureCount = CaptureRotation::captureCount;

    float* slot(int capture, std::size_t busSlot) {
        return _samples.data() + (static_cast<std::size_t>(capture) * _buses.size() + busSlot) *
                                     static_cast<std::size_t>(_bufferSize);
    }
    const float* slot(int capture, std::size_t busSlot) const {
        return _samples.data() + (static_cast<std::size_t>(capture) * _buses.size() + busSlot) *
                                     static_cast<std::size_t>(_bufferSize);
    }

    void copyChunk(const float* audioBusData, std::int64_t numAudioBuses, int blockSize, int from, int frames) noexcept;

    const std::vector<std::int64_t> _buses;
    const int _bufferSize;
    /// captureCount captures, each one run of `bufferSize` floats per bus.
    std::vector<float> _samples;

    // Render thread only.
    int _writeHead = 0;

    CaptureRotation _rotation;
};

}  // namespace brellin
