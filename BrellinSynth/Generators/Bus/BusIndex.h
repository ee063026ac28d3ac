#pragma once
// Bus arithmetic shared by the bus generators. Bus references come from users
// and saved state, so a first index may be negative or near the 64-bit limit:
// nothing here ever computes a sum that could overflow.
#include "BrellinSynth/Buses/ValidBus.h"
#include "BrellinSynth/Graph/SynthGraph.h"
#include "Platform/Precondition.h"

#include <cstdint>
#include <limits>

namespace brellin::bus_detail {

/// Bus `first + n` (n >= 0) when it lies in [0, busCount), else -1.
constexpr std::int64_t busIndex(std::int64_t first, std::int64_t n, std::int64_t busCount) noexcept {
    if (first >= 0) return n < busCount - first ? first + n : -1;
    // first < 0 <= n: the sum lies between the two and cannot overflow.
    const std::int64_t i = first + n;
    return i >= 0 && i < busCount ? i : -1;
}

/// The width a generator takes from a bus reference: a plain index is one
/// channel; a zero-width run still reads one. Negative widths and widths no
/// generator could hold buffers for stop the program.
inline int channelsOf(const ValidBus& bus, const char* refusal) {
    if (bus.kind() == ValidBus::Kind::plainIndex) return 1;
    platform::precondition(bus.channelCount() >= 0 && bus.channelCount() <= std::numeric_limits<int>::max(),
                           refusal);
    return bus.channelCount() < 1 ? 1 : static_cast<int>(bus.channelCount());
}

/// The channels a control writer outputs: the reference's width, at least 1;
/// 1 for a plain index. An audio bus or a negative width stops the program.
inline int controlWriterChannels(const ValidBus& bus, const char* audioBusRefusal) {
    platform::precondition(bus.kind() != ValidBus::Kind::audio, audioBusRefusal);
    return channelsOf(bus, "Control bus writer: negative channel count");
}

/// `bus`, after stopping the program when it is a control bus or has a negative width.
inline const ValidBus& audioWriterBus(const ValidBus& bus, const char* controlBusRefusal) {
    platform::precondition(bus.kind() != ValidBus::Kind::control, controlBusRefusal);
    platform::precondition(bus.channelCount() >= 0, "Audio bus writer: negative channel count");
    return bus;
}

/// The render never makes a segment that leaves its block; a compute asked to
/// is a programming error, caught before any bus is touched.
inline void checkSegmentInBlock(const SynthGraph& graph, int count, const char* message) {
    platform::precondition(graph.engine != nullptr && graph.engine->hasBusStorage() && graph.busOffset >= 0 &&
                               count >= 0 && count <= graph.engine->blockSize() - graph.busOffset,
                           message);
}

}  // namespace brellin::bus_detail
