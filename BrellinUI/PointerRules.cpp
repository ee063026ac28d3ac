/*
 * Turns raw desktop pointer data into control values from 0 to 1, refusing input that would divide
 * by zero or yield NaN.
 */
#include "BrellinUI/PointerRules.h"

#include <cmath>

namespace brellin::ui {

namespace {

/// 0 for shares at or below 0, 1 above 1.
double held(double share) { return !(share > 0.0) ? 0.0 : (share > 1.0 ? 1.0 : share); }

}  // namespace

std::optional<PointerShare> pointerShare(double globalX, double globalY, const ScreenRect& screen) {
    const bool measurable = std::isfinite(screen.x) && std::isfinite(screen.y) && std::isfinite(screen.width) &&
                            std::isfinite(screen.height) && screen.width > 0.0 && screen.height > 0.0;
    // Infinite positions pass, since held() brings them to an edge.
    if (!measurable || std::isnan(globalX) || std::isnan(globalY)) return std::nullopt;
    const double fromLeft = (globalX - screen.x) / screen.width;
    // With the screen's y at 0 and its height 1000, a pointer at 250 gives 0.75.
    const double fromBottom = 1.0 - (globalY - screen.y) / screen.height;
    return PointerShare{held(fromLeft), held(fromBottom)};
}

double leftButtonFromMask(unsigned mask) { return (mask & x11LeftButtonMask) != 0 ? 1.0 : 0.0; }

}  // namespace brellin::ui
