#pragma once
// How a host or a generated panel should present one parameter, keyed by the
// parameter's registered name: its range, the unit and option bits a plug-in
// host reads, and the name to show (the registered name when absent). A
// plain record: it refers to no live object.
#include <cstdint>
#include <optional>
#include <string>

namespace brellin {

struct BrellinAUParameterInfo {
    /// The range 0 to 1, unit 0, no flags, the registered name.
    BrellinAUParameterInfo() = default;
    /// Throws std::invalid_argument when `maxValue` lies below `minValue`: a
    /// host would be shown a range no value fits.
    BrellinAUParameterInfo(float minValue, float maxValue, std::uint32_t unit = 0,
                           std::optional<std::string> displayName = std::nullopt, std::uint32_t flags = 0);

    float minValue = 0.0f;
    float maxValue = 1.0f;
    /// The host's parameter unit code.
    std::uint32_t unit = 0;
    std::optional<std::string> displayName;
    /// The host's parameter option bits.
    std::uint32_t flags = 0;
};

}  // namespace brellin
