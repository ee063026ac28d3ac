/*
 * Turns split modes and stereo routes into picker titles, segment indices and lamp states, with no
 * widget or stored state involved. Titles and indices both follow the order of the same list,
 * which is what makes an index point at its own title.
 */
#include "BrellinFuzzmoorUI/Board/RoutingRules.h"

#include "BrellinFuzzmoor/Board/Splitter.h"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace fuzzmoor::ui {

std::vector<std::string> splitModeTitles() {
    std::vector<std::string> titles;
    for (const SplitMode mode : allSplitModes) {
        std::string title(rawValue(mode));
        // toupper is undefined for negative values, hence the unsigned char.
        std::transform(title.begin(), title.end(), title.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        titles.push_back(std::move(title));
    }
    return titles;
}

int splitModeIndex(SplitMode mode) {
    // A mode absent from the list would give its length, one past the last segment.
    return static_cast<int>(std::distance(allSplitModes.begin(), std::find(allSplitModes.begin(), allSplitModes.end(), mode)));
}

// Each branch is judged alone, so both lamps or neither may be lit; a value equal to the threshold
// lights.
SplitLamps splitLamps(double branchAEnabled, double branchBEnabled) {
    return {branchAEnabled >= Splitter::enableThreshold, branchBEnabled >= Splitter::enableThreshold};
}

std::vector<std::string> stereoRouteTitles() {
    std::vector<std::string> titles;
    for (const StereoRoute route : allStereoRoutes) {
        // A route without a case would add no title and shift the later ones away from their
        // stereoRouteIndex.
        switch (route) {
        case StereoRoute::stereo: titles.emplace_back("STEREO"); break;
        case StereoRoute::leftOnly: titles.emplace_back("L"); break;
        case StereoRoute::rightOnly: titles.emplace_back("R"); break;
        case StereoRoute::bypass: titles.emplace_back("BYP"); break;
        }
    }
    return titles;
}

int stereoRouteIndex(StereoRoute route) {
    return static_cast<int>(
        std::distance(allStereoRoutes.begin(), std::find(allStereoRoutes.begin(), allStereoRoutes.end(), route)));
}

RouteLamps routeLamps(StereoRoute route) {
    return {route == StereoRoute::stereo || route == StereoRoute::leftOnly,
            route == StereoRoute::stereo || route == StereoRoute::rightOnly, route == StereoRoute::bypass};
}

}  // namespace fuzzmoor::ui
