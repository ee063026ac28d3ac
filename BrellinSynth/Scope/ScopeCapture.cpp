/*
 * Splits each rendered block into chunks that stop at the end of a capture, copies them into the
 * back capture at `_writeHead`, and reaches a publication point when the head gets to
 * `_bufferSize`. The samples lie in one flat array, ordered by capture, then bus slot, then frame.
 * snapshot() copies the published capture out while the rotation keeps the writer off it.
 */
#include "BrellinSynth/Scope/ScopeCapture.h"

#include "Platform/Precondition.h"

#include <algorithm>
#include <utility>

namespace brellin {

ScopeCapture::ScopeCapture(std::vector<std::int64_t> buses, int bufferSize)
    : _buses(std::move(buses)), _bufferSize(bufferSize) {
    platform::precondition(!_buses.empty(), "ScopeCapture needs at least one bus");
    platform::precondition(bufferSize > 0, "ScopeCapture needs a positive buffer size");
    _samples.assign(static_cast<std::size_t>(captureCount) * _buses.size() * static_cast<std::size_t>(bufferSize),
                    0.0f);
}

void ScopeCapture::write(const float* audioBusData, std::int64_t numAudioBuses, int blockSize,
                         int count) noexcept {
    int from = 0;
    while (from < count) {
        // With 512 frames per capture, the head at 448 and a count of 128, this takes 64 frames,
        // publishes, then puts 64 into the next capture.
        const int frames = std::min(count - from, _bufferSize - _writeHead);
        if (_rotation.backCapture() != CaptureRotation::noCapture)
            copyChunk(audioBusData, numAudioBuses, blockSize, from, frames);
        // The head advances even when no chunk was copied, which keeps the publication points
        // evenly spaced.
        _writeHead += frames;
        from += frames;
        if (_writeHead == _bufferSize) {
            _writeHead = 0;
            _rotation.publish();
        }
    }
}

void ScopeCapture::copyChunk(const float* audioBusData, std::int64_t numAudioBuses, int blockSize, int from,
                             int frames) noexcept {
    if (audioBusData == nullptr) return;
    // A bus is usable for this chunk only when the storage really holds it.
    if (blockSize < from + frames) return;
    // write() has already ruled out noCapture, whose -1 would make slot() point outside the array.
    const int back = _rotation.backCapture();
    for (std::size_t busSlot = 0; busSlot < _buses.size(); ++busSlot) {
        const std::int64_t bus = _buses[busSlot];
        if (bus < 0 || bus >= numAudioBuses) continue;
        const float* source = audioBusData + bus * static_cast<std::int64_t>(blockSize) + from;
        std::copy(source, source + frames, slot(back, busSlot) + _writeHead);
    }
}

ScopeCapture::Snapshot ScopeCapture::snapshot() const {
    // Allocate everything before announcing, so nothing can throw while a
    // capture is held.
    Snapshot copy(_buses.size(), std::vector<float>(static_cast<std::size_t>(_bufferSize)));
    _rotation.read([&](int capture) {
        for (std::size_t busSlot = 0; busSlot < _buses.size(); ++busSlot) {
            const float* source = slot(capture, busSlot);
            std::copy(source, source + _bufferSize, copy[busSlot].begin());
        }
    });
    return copy;
}

}  // namespace brellin
