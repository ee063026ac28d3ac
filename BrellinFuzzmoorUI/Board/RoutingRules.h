#pragma once
// The routing cards' rules apart from their widgets: the segments of the
// split and route pickers, which segment stands for the model's mode or
// route, and which lamps are lit.
#include "BrellinFuzzmoor/Board/SplitMode.h"
#include "BrellinFuzzmoor/Board/StereoRoute.h"

#include <string>
#include <vector>

namespace fuzzmoor::ui {

/// "A", "B", "BOTH": each mode's raw value in upper case, in allSplitModes order.
std::vector<std::string> splitModeTitles();
/// The segment of `mode`.
int splitModeIndex(SplitMode mode);

/// The split card's lamps: a branch is lit while its enable value is at or
/// above the splitter's threshold (NaN is dark).
struct SplitLamps {
    bool a = false;
    bool b = false;
    friend bool operator==(const SplitLamps&, const SplitLamps&) = default;
};
SplitLamps splitLamps(double branchAEnabled, double branchBEnabled);

/// "STEREO", "L", "R", "BYP": fixed per route, in allStereoRoutes order.
std::vector<std::string> stereoRouteTitles();
/// The segment of `route`.
int stereoRouteIndex(StereoRoute route);

/// The route card's lamps: "L" for stereo or the left lane, "R" for stereo
/// or the right lane, "DRY" for the bypass.
struct RouteLamps {
    bool left = false;
    bool right = false;
    bool dry = false;
    friend bool operator==(const RouteLamps&, const RouteLamps&) = default;
};
RouteLamps routeLamps(StereoRoute route);

}  // namespace fuzzmoor::ui
