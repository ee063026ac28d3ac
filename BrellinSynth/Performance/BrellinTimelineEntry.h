#pragma once
// One played event of an event list's run: when, in seconds from the run's
// first event (to 0.1 ms), which event, and the ids of the processes it
// started and released.
#include <cstdint>
#include <string>
#include <vector>

namespace brellin {

struct BrellinTimelineEntry {
    double offset = 0.0;
    std::int64_t eventIndex = 0;
    std::vector<std::string> startedProcessIDs{};
    std::vector<std::string> releasedProcessIDs{};

    friend bool operator==(const BrellinTimelineEntry&, const BrellinTimelineEntry&) = default;
};

}  // namespace brellin
