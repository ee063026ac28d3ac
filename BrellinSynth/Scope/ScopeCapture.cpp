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
        const int frames = std::min(count - from, _bufferSize - _writeHead);
        if (_backIdx != noCapture) copyChunk(audioBusData, numAudioBuses, blockSize, from, frames);
        _writeHead += frames;
        from += frames;
        if (_writeHead == _bufferSize) publish();
    }
}

void ScopeCapture::copyChunk(const float* audioBusData, std::int64_t numAudioBuses, int blockSize, int from,
                             int frames) noexcept {
    if (audioBusData == nullptr) return;
    // A bus is usable for this chunk only when the storage really holds it.
    if (blockSize < from + frames) return;
    for (std::size_t busSlot = 0; busSlot < _buses.size(); ++busSlot) {
        const std::int64_t bus = _buses[busSlot];
        if (bus < 0 || bus >= numAudioBuses) continue;
        const float* source = audioBusData + bus * static_cast<std::int64_t>(blockSize) + from;
        std::copy(source, source + frames, slot(_backIdx, busSlot) + _writeHead);
    }
}

void ScopeCapture::publish() noexcept {
    _writeHead = 0;
    if (_backIdx == noCapture) {
        // That capture went by unpublished; try again for the next one.
        const int front = _frontIdx.load(std::memory_order_seq_cst);
        for (int candidate = 0; candidate < captureCount; ++candidate) {
            if (candidate != front && _readers[candidate].load(std::memory_order_seq_cst) == 0) {
                _backIdx = candidate;
                return;
            }
        }
        return;
    }
    const int published = _backIdx;
    _frontIdx.store(published, std::memory_order_seq_cst);
    _publications.fetch_add(1, std::memory_order_release);
    // Only after the store: a reader that announced itself on a candidate
    // either shows up in its count here or sees the new front and backs off.
    _backIdx = noCapture;
    for (int candidate = 0; candidate < captureCount; ++candidate) {
        if (candidate != published && _readers[candidate].load(std::memory_order_seq_cst) == 0) {
            _backIdx = candidate;
            return;
        }
    }
}

ScopeCapture::Snapshot ScopeCapture::snapshot() const {
    // Allocate everything before announcing, so nothing can throw while a
    // capture is held.
    Snapshot copy(_buses.size(), std::vector<float>(static_cast<std::size_t>(_bufferSize)));
    int capture = 0;
    for (;;) {
        capture = _frontIdx.load(std::memory_order_seq_cst);
        _readers[capture].fetch_add(1, std::memory_order_seq_cst);
        if (_frontIdx.load(std::memory_order_seq_cst) == capture) break;
        _readers[capture].fetch_sub(1, std::memory_order_seq_cst);
    }
    for (std::size_t busSlot = 0; busSlot < _buses.size(); ++busSlot) {
        const float* source = slot(capture, busSlot);
        std::copy(source, source + _bufferSize, copy[busSlot].begin());
    }
    _readers[capture].fetch_sub(1, std::memory_order_seq_cst);
    return copy;
}

}  // namespace brellin
