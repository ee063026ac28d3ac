#pragma once
// What a trigger-sending generator reports from the render thread: which
// trigger fired, with what value, at which engine sample time. Plain data, so
// the engine's trigger ring carries it without allocating.
#include <cstdint>

namespace brellin {

struct TriggerEvent {
    /// Chosen by the sending generator.
    std::int32_t id = 0;
    double value = 0.0;
    /// Engine sample time of the trigger.
    std::int64_t sampleTime = 0;

    friend bool operator==(const TriggerEvent&, const TriggerEvent&) = default;
};

}  // namespace brellin
