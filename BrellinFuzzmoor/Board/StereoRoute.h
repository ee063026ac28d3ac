#pragma once
// How a stereo section's lanes reach its two outputs. Saved state and the
// views carry it as its raw string.
#include <array>
#include <optional>
#include <string_view>

namespace fuzzmoor {

enum class StereoRoute { stereo, leftOnly, rightOnly, bypass };

/// Every route, in the order the views list them; a tie between weights goes
/// to the earlier one.
inline constexpr std::array<StereoRoute, 4> allStereoRoutes{StereoRoute::stereo, StereoRoute::leftOnly,
                                                            StereoRoute::rightOnly, StereoRoute::bypass};

/// "stereo", "leftOnly", "rightOnly" or "bypass".
std::string_view rawValue(StereoRoute route);
/// None for any string that is not exactly one of the raw values.
std::optional<StereoRoute> stereoRouteFromRawValue(std::string_view raw);

}  // namespace fuzzmoor
