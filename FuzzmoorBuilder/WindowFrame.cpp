#include "FuzzmoorBuilder/WindowFrame.h"

#include <algorithm>
#include <cmath>

namespace fuzzmoor {

namespace {
constexpr int leftInset = 100;
constexpr int rightInset = 40;
constexpr int widest = 1400;
constexpr int narrowest = 936;
constexpr double heightShare = 0.88;
}  // namespace

WindowRect fittedWindowFrame(const WindowRect& available) {
    // Below 1076 pixels of width the content's minimum wins over the inset:
    // the window may then reach past the area's right edge.
    const int width = std::max(std::min(available.width - leftInset - rightInset, widest), narrowest);
    const int height = static_cast<int>(std::lround(heightShare * available.height));
    return {.x = available.x + leftInset, .y = available.y, .width = width, .height = height};
}

}  // namespace fuzzmoor
