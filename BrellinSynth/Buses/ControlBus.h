#pragma once
// A run of consecutive control buses, as handed out by the bus allocator.
#include <cstdint>

namespace brellin {

struct ControlBus {
    std::int64_t index;         // the first bus of the run
    std::int64_t channelCount;  // how many consecutive buses

    friend bool operator==(const ControlBus&, const ControlBus&) = default;
};

}  // namespace brellin
