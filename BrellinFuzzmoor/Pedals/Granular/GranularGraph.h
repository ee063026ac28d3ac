#pragma once
// What the two wideners' graphs share: one stereo granulator on the pedal's
// input, its two channels as the pedal's two sides.
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

namespace fuzzmoor::granular {

struct Wash {
    brellin::ValidGeneratorInput input;
    /// Seconds: the longest grain, fixed when built.
    double maxGrainSize;
    /// Seconds.
    brellin::ValidGeneratorInput grainSize;
    brellin::ValidGeneratorInput overlap;
    brellin::ValidGeneratorInput spread;
    double sampleRate;
};

/// A StereoGranulator without a seed; its channel 0 left, channel 1 right.
StereoSignal stereoWash(const Wash& wash);

}  // namespace fuzzmoor::granular
