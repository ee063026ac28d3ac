/*
 * Wraps a stereo granulator for the pedals that widen a mono input, handing its two outputs back
 * as a left and right pair.
 */
#include "BrellinFuzzmoor/Pedals/Granular/GranularGraph.h"

#include "BrellinFuzzmoor/Generators/StereoGranulator.h"
#include "BrellinSynth/Generators/Routing/ChannelSelect.h"

namespace fuzzmoor::granular {

// Both sides come from one granulator, so they share its input and settings. Grain size, overlap
// and spread are generator inputs and may change while playing, but maxGrainSize and sampleRate
// are plain numbers fixed by this call.
StereoSignal stereoWash(const Wash& wash) {
    const auto grains = std::make_shared<StereoGranulator>(StereoGranulator::Parameters{.input = wash.input,
                                                                                        .maxGrainSize = wash.maxGrainSize,
                                                                                        .grainSize = wash.grainSize,
                                                                                        .overlap = wash.overlap,
                                                                                        .spread = wash.spread,
                                                                                        .sampleRate = wash.sampleRate});
    return StereoSignal{grains->left(), grains->right()};
}

}  // namespace fuzzmoor::granular
