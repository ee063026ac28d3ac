#pragma once
// When a render call's first frame plays, as the host counts it.
#include <cstdint>

namespace brellin::plugin {

struct HostTimeStamp {
    double sampleTime = 0.0;
    std::uint64_t hostTime = 0;
    std::uint32_t flags = 0;
};

}  // namespace brellin::plugin
