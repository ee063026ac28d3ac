/*
 * Parsing tries the written form of each route listed in allStereoRoutes, so a new route must join
 * that list as well as the switch to be read back.
 */
#include "BrellinFuzzmoor/Board/StereoRoute.h"

namespace fuzzmoor {

std::string_view rawValue(StereoRoute route) {
    switch (route) {
    case StereoRoute::stereo: return "stereo";
    case StereoRoute::leftOnly: return "leftOnly";
    case StereoRoute::rightOnly: return "rightOnly";
    case StereoRoute::bypass: return "bypass";
    }
    // Reached only by a value outside the four enumerators.
    return "stereo";
}

std::optional<StereoRoute> stereoRouteFromRawValue(std::string_view raw) {
    for (const StereoRoute route : allStereoRoutes)
        if (rawValue(route) == raw) return route;
    return std::nullopt;
}

}  // namespace fuzzmoor
