#include "BrellinSynth/Generators/Spatial/PanAzDistance.h"

namespace brellin {

quad::Place AzimuthAndDistance::place(double azimuth, double distance) {
    const quad::Point direction = quad::edgeDirection(azimuth);
    // A NaN distance would poison the low-pass for good: it counts as 0.
    const double r = std::isnan(distance) ? 0.0 : std::fabs(distance);
    return {direction.x * r, direction.y * r, r};
}

PanAzDistance::PanAzDistance(const Parameters& p)
    : MovingQuadPanner(Settings{"PanAzDistance", p.input, p.azimuth, p.distance, p.velocity, p.airAbsorptionCutoff,
                                p.speedOfSound, p.sampleRate, p.maxDelay, p.mul, p.add}) {}

}  // namespace brellin
