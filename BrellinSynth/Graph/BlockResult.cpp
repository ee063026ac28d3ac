#include "BrellinSynth/Graph/BlockResult.h"

#include "Platform/Precondition.h"

namespace brellin {

ResultBuffer::ResultBuffer(int channels) : _channelCount(channels) {
    platform::precondition(channels >= 0, "ResultBuffer: negative channel count");
    if (channels == 0) return;
    const std::size_t n = static_cast<std::size_t>(channels);
    _samples = std::make_unique<double[]>(n * blockResultCapacity);  // value-initialised: zeros
    _channelTable = std::make_unique<double*[]>(n);
    for (std::size_t c = 0; c < n; ++c) _channelTable[c] = _samples.get() + c * blockResultCapacity;
}

BlockResult ResultBuffer::view(int length) const {
    platform::precondition(length >= 0 && length <= blockResultCapacity, "ResultBuffer: view length out of range");
    return BlockResult{_channelTable.get(), _channelCount, length};
}

}  // namespace brellin
