#pragma once
// A multichannel ring of floats between the engine's fixed blocks and a host's
// calls of any size. Both indices only grow; a slot is the index masked by the
// power-of-two capacity, and all channels share the indices. Not thread-safe:
// the render thread alone writes and reads it.
#include <cstdint>
#include <memory>
#include <span>

namespace brellin {

class GraphEngine;

class AUv3RingBuffer {
public:
    /// Both above 0 (a programming error otherwise); the capacity is rounded up
    /// to a power of two. The storage starts zeroed.
    AUv3RingBuffer(int channelCount, int capacity);

    int channelCount() const { return _channelCount; }
    int capacity() const { return _capacity; }
    int mask() const { return _capacity - 1; }
    std::int64_t writeIndex() const { return _writeIdx; }
    std::int64_t readIndex() const { return _readIdx; }
    int availableToRead() const { return static_cast<int>(_writeIdx - _readIdx); }
    int availableToWrite() const { return _capacity - availableToRead(); }

    /// Both indices to 0 and every sample to 0.
    void reset();
    /// Appends `count` frames from the engine's audio buses `sourceBusOffset`,
    /// `sourceBusOffset` + 1, ... into ring channels 0, 1, ... (the first
    /// min(`channelCount`, this ring's) of them). `count` <= availableToWrite()
    /// and at most a block.
    void write(const GraphEngine& buses, int sourceBusOffset, int channelCount, int count);
    /// The same from the first min(sources, channelCount()) channels of `sources`.
    void write(std::span<const float* const> sources, int count);
    /// Removes `count` (<= availableToRead()) frames into the first
    /// min(`channelCount`, this ring's) pointers of `destinations`; the read
    /// index moves for every channel, copied or not.
    void read(float* const* destinations, int channelCount, int count);

private:
    template <typename Source>
    void writeChannels(int channels, int count, Source source);

    int _channelCount;
    int _capacity;
    std::unique_ptr<float[]> _storage;  // channel c at c * capacity
    std::int64_t _writeIdx = 0;
    std::int64_t _readIdx = 0;
};

}  // namespace brellin
