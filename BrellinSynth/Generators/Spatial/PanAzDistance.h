#pragma once
// A moving source on the quad square, placed by azimuth (radians, clockwise
// from the front, as PanAz) and distance in units of the square: at distance
// 1 or less it sits at full level inside or on the square's edge; beyond, its
// level falls as 1/d and the corner of its air absorption as 1/d^2. A radial
// velocity (positive away, in the unit of the speed of sound) shifts its
// pitch through a delay line read at 1 - v/c, held within 0.25 ... 4.
//
//   auto source = std::make_shared<PanAzDistance>(PanAzDistance::Parameters{
//       .input = voice, .azimuth = orbit, .distance = 3.0, .velocity = radialSpeed,
//       .airAbsorptionCutoff = 8000.0, .speedOfSound = 343.0, .sampleRate = 48000.0, .maxDelay = 0.5});
//
// The delay starts at 0 and grows only with velocity (the distance sets level
// and tone, not delay), up to ceil(maxDelay * sampleRate) + 1 samples. A NaN
// distance counts as 0; every other input value gives a defined output.
// Construction stops the program unless maxDelay >= 0.001, speedOfSound > 0,
// 0 < airAbsorptionCutoff < sampleRate / 2 and maxDelay * sampleRate is
// finite, tested in that order.
#include "BrellinSynth/Generators/Spatial/MovingQuadPanner.h"

namespace brellin {

/// The azimuth projected onto the square, times |distance|; a NaN distance is 0.
struct AzimuthAndDistance {
    static quad::Place place(double azimuth, double distance);
};

class PanAzDistance final : public MovingQuadPanner<AzimuthAndDistance> {
public:
    struct Parameters {
        ValidGeneratorInput input;
        ValidGeneratorInput azimuth = 0.0;
        ValidGeneratorInput distance = 1.0;
        ValidGeneratorInput velocity = 0.0;
        double airAbsorptionCutoff = 10000.0;
        double speedOfSound = 343.0;
        double sampleRate = 48000.0;
        double maxDelay = 1.0;
        ValidGeneratorInput mul = 1.0;
        ValidGeneratorInput add = 0.0;
    };

    explicit PanAzDistance(const Parameters& parameters);
};

}  // namespace brellin
