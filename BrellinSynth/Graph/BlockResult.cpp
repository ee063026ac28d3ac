/*
 * Allocates a generator's samples as one contiguous zeroed block and builds the table of channel
 * pointers that every view hands out.
 */
#include "BrellinSynth/Graph/BlockResult.h"

#include "Platform/Precondition.h"

namespace brellin {

ResultBuffer::ResultBuffer(int channels, int capacity) : _channelCount(channels), _capacity(capacity) {
    platform::precondition(channels >= 0, "ResultBuffer: negative channel count");
    platform::precondition(capacity >= 0 && capacity <= blockResultCapacity, "ResultBuffer: capacity out of range");
    // Without channels both arrays stay null: views report empty, and channel(0) must not be
    // called.
    if (channels == 0) return;
    const std::size_t n = static_cast<std::size_t>(channels);
    const std::size_t length = static_cast<std::size_t>(capacity);
    _samples = std::make_unique<double[]>(n * length);  // value-initialised: zeros
    _channelTable = std::make_unique<double*[]>(n);
    // Channel c starts at c * capacity: with a capacity of 64, channel 2 begins at sample 128.
    for (std::size_t c = 0; c < n; ++c) _channelTable[c] = _samples.get() + c * length;
}

BlockResult ResultBuffer::view(int length) const {
    platform::precondition(length >= 0 && length <= _capacity, "ResultBuffer: view length out of range");
    return BlockResult{_channelTable.get(), _channelCount, length};
}

}  // namespace brellin
