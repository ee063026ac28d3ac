/*
 * Copies frames between a caller's channel pointers and one storage block in which each channel
 * owns a contiguous run of capacity floats. Both write overloads only choose where a channel's
 * source pointer comes from and meet in writeChannels; read mirrors it. Neither direction checks
 * its room, so the caller must compare count with availableToWrite() or availableToRead() first.
 */
#include "BrellinSynth/PlugIn/AUv3RingBuffer.h"

#include "BrellinSynth/Graph/GraphEngine.h"
#include "Platform/Precondition.h"

#include <algorithm>
#include <bit>

namespace brellin {

AUv3RingBuffer::AUv3RingBuffer(int channelCount, int capacity)
    : _channelCount(channelCount), _capacity(0) {
    platform::precondition(channelCount > 0 && capacity > 0, "a ring needs channels and capacity");
    platform::precondition(capacity <= (1 << 30), "ring capacity too large");
    // A power of two lets mask() pick the slot: 100 requested frames give a capacity of 128 and a
    // mask of 127. The limit of 2^30 keeps the rounded value within int.
    _capacity = static_cast<int>(std::bit_ceil(static_cast<unsigned>(capacity)));
    _storage = std::make_unique<float[]>(static_cast<std::size_t>(_channelCount) * static_cast<std::size_t>(_capacity));
}

void AUv3RingBuffer::reset() {
    _writeIdx = 0;
    _readIdx = 0;
    std::fill_n(_storage.get(), static_cast<std::size_t>(_channelCount) * static_cast<std::size_t>(_capacity), 0.0f);
}

template <typename Source>
void AUv3RingBuffer::writeChannels(int channels, int count, Source source) {
    const int w = static_cast<int>(_writeIdx & mask());
    // At w = 120 in a ring of 128, 20 frames split into 8 at the end and 12 at the start; without
    // a wrap the second copy gets 0 frames.
    const int first = std::min(_capacity - w, count);
    const int second = count - first;
    for (int c = 0; c < channels; ++c) {
        const float* from = source(c);
        float* channel = _storage.get() + static_cast<std::size_t>(c) * static_cast<std::size_t>(_capacity);
        std::copy_n(from, first, channel + w);
        std::copy_n(from + first, second, channel);
    }
    // Moved once, after the loop, since every channel starts at the same slot.
    _writeIdx += count;
}

void AUv3RingBuffer::write(const GraphEngine& buses, int sourceBusOffset, int channelCount, int count) {
    writeChannels(std::min(channelCount, _channelCount), count,
                  [&](int c) { return buses.audioBus(sourceBusOffset + c); });
}

void AUv3RingBuffer::write(std::span<const float* const> sources, int count) {
    writeChannels(std::min(static_cast<int>(sources.size()), _channelCount), count,
                  [&](int c) { return sources[static_cast<std::size_t>(c)]; });
}

void AUv3RingBuffer::read(float* const* destinations, int channelCount, int count) {
    const int r = static_cast<int>(_readIdx & mask());
    const int first = std::min(_capacity - r, count);
    const int second = count - first;
    const int channels = std::min(channelCount, _channelCount);
    for (int c = 0; c < channels; ++c) {
        const float* channel = _storage.get() + static_cast<std::size_t>(c) * static_cast<std::size_t>(_capacity);
        std::copy_n(channel + r, first, destinations[c]);
        std::copy_n(channel, second, destinations[c] + first);
    }
    _readIdx += count;
}

}  // namespace brellin
