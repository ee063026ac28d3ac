#pragma once
// A run of consecutive audio buses, as handed out by the bus allocator.
#include <cstdint>

namespace brellin {

struct AudioBus {
    std::int64_t index;         // the first bus of the run
    std::int64_t channelCount;  // how many consecutive buses

    friend bool operator==(const AudioBus&, const AudioBus&) = default;
};

}  // namespace brellin
