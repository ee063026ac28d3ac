/*
 * Derives lane height and sample scale from the view's height.
 */
#include "BrellinUI/ScopeGeometry.h"

#include <algorithm>

namespace brellin::ui {

// laneHeight must stay declared before amplitudeScale, which is computed from it.
ScopeGeometry::ScopeGeometry(double width_, double height, int lanes)
    : width(width_), laneHeight(height / std::max(1, lanes)), amplitudeScale(0.44 * laneHeight) {}

}  // namespace brellin::ui
