#pragma once
// What a generator hands its consumers for one pull: channel pointers into
// storage the generator owns. Views are cheap to copy and never own anything,
// so no pull allocates; a view stays valid until its generator computes again.
#include <cstddef>
#include <memory>

namespace brellin {

/// The most samples a generator buffer holds: the largest block an engine
/// accepts. Buffers of generators built for an engine hold its block size.
inline constexpr int blockResultCapacity = 512;

struct BlockResult {
    /// `channelCount` channel pointers, each to at least `length` samples.
    /// Consumers read the first `count` samples of what they pulled and write nothing.
    double* const* channels = nullptr;
    int channelCount = 0;
    /// Samples each channel holds: the whole buffer for a generator's own
    /// buffers, or exactly the count pulled for a result made to measure. The
    /// cache compares it with the next pull's count.
    int length = 0;

    double* channel(int c) const { return channels[c]; }
    bool empty() const { return channelCount == 0; }
};

/// Owning storage behind a generator's results: `channels` channels of
/// `capacity` zero samples and the channel table views point at. Moving it
/// keeps every view valid (the storage itself does not move).
class ResultBuffer {
public:
    ResultBuffer() = default;
    /// A negative channel count, or a capacity outside 0 ... 512, stops the program.
    explicit ResultBuffer(int channels, int capacity = blockResultCapacity);

    ResultBuffer(ResultBuffer&&) noexcept = default;
    ResultBuffer& operator=(ResultBuffer&&) noexcept = default;
    ResultBuffer(const ResultBuffer&) = delete;
    ResultBuffer& operator=(const ResultBuffer&) = delete;

    int channelCount() const { return _channelCount; }
    /// Samples each channel holds.
    int capacity() const { return _capacity; }
    double* channel(int c) const { return _channelTable[c]; }

    /// Every sample of every channel.
    BlockResult view() const { return BlockResult{_channelTable.get(), _channelCount, _capacity}; }
    /// The same channels, claiming only `length` samples each (0 to capacity).
    BlockResult view(int length) const;

private:
    std::unique_ptr<double[]> _samples;
    std::unique_ptr<double*[]> _channelTable;
    int _channelCount = 0;
    int _capacity = 0;
};

}  // namespace brellin
