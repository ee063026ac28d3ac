#pragma once
// One channel of audio as a plug-in host hands it over: the host sets the
// data pointer and byte size, and the plug-in reports back how many bytes it
// wrote. The host owns the samples.
#include <cstdint>
#include <span>

namespace brellin::plugin {

struct HostBuffer {
    std::uint32_t numberChannels = 1;  // always 1: one buffer per channel
    std::uint32_t dataByteSize = 0;
    void* data = nullptr;
};

/// The buffers of one bus, in channel order.
using HostBufferList = std::span<HostBuffer>;

}  // namespace brellin::plugin
