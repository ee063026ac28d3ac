#pragma once
// A moving source on the quad square, placed by x and y (-1 left ... +1
// right, -1 back ... +1 front) and heard from the distance max(|x|, |y|):
// inside the square at full level, beyond its edge quieter as 1/d and darker
// as 1/d^2, with the Doppler shift of its radial velocity (positive away, in
// the unit of the speed of sound). Everything else is as PanAzDistance.
//
//   auto source = std::make_shared<PanXYDistance>(PanXYDistance::Parameters{
//       .input = voice, .x = path.x, .y = path.y, .velocity = radialSpeed, .maxDelay = 0.5});
//
// A NaN coordinate counts as +1, for the panning and the distance alike.
#include "BrellinSynth/Generators/Spatial/MovingQuadPanner.h"

namespace brellin {

/// The point itself, at distance max(|x|, |y|); a NaN coordinate is +1.
struct SquarePosition {
    static quad::Place place(double x, double y);
};

class PanXYDistance final : public MovingQuadPanner<SquarePosition> {
public:
    struct Parameters {
        ValidGeneratorInput input;
        ValidGeneratorInput x = 0.0;
        ValidGeneratorInput y = 0.0;
        ValidGeneratorInput velocity = 0.0;
        double airAbsorptionCutoff = 10000.0;
        double speedOfSound = 343.0;
        double sampleRate = 48000.0;
        double maxDelay = 1.0;
        ValidGeneratorInput mul = 1.0;
        ValidGeneratorInput add = 0.0;
    };

    explicit PanXYDistance(const Parameters& parameters);
};

}  // namespace brellin
