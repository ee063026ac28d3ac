#include "BrellinSynth/Generators/Spatial/PanXYDistance.h"

namespace brellin {

quad::Place SquarePosition::place(double x, double y) {
    // The quad law takes a NaN coordinate as +1; the distance must agree, or a
    // NaN would reach the gain and the low-pass.
    if (std::isnan(x)) x = 1.0;
    if (std::isnan(y)) y = 1.0;
    return {x, y, std::max(std::fabs(x), std::fabs(y))};
}

PanXYDistance::PanXYDistance(const Parameters& p)
    : MovingQuadPanner(Settings{"PanXYDistance", p.input, p.x, p.y, p.velocity, p.airAbsorptionCutoff,
                                p.speedOfSound, p.sampleRate, p.maxDelay, p.mul, p.add}) {}

}  // namespace brellin
