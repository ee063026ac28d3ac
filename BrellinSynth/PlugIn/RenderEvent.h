#pragma once
// One entry of the time-stamped event list a host passes with a render call.
// The host owns the list; a plug-in walks it once, within the call.
#include <cstdint>

namespace brellin::plugin {

enum class RenderEventType : std::uint8_t {
    parameter = 1,
    parameterRamp = 2,
    midi = 8,
};

struct RenderEvent {
    const RenderEvent* next = nullptr;  // null at the end of the list
    std::int64_t eventSampleTime = 0;
    RenderEventType eventType = RenderEventType::midi;
    std::uint8_t data[3] = {0, 0, 0};   // MIDI: status, first and second data byte
};

}  // namespace brellin::plugin
