/*
 * Turns intervals into pitch ratios and builds the shifter that takes them. Both functions only
 * assemble graph nodes, so a ratio made from a live node keeps following it after the call
 * returns.
 */
#include "BrellinFuzzmoor/Pedals/Pitch/PitchGraph.h"

#include "BrellinSynth/Generators/Grains/PitchShift.h"
#include "BrellinSynth/Generators/Math/GeneratorOperators.h"
#include "BrellinSynth/Generators/Math/UnaryMath.h"

#include <memory>

namespace fuzzmoor::pitch {

// 12 semitones scale to about 0.693, whose exponential is 2; 0 gives 1 and -12 gives 0.5.
brellin::ValidGeneratorInput semitoneRatio(const brellin::ValidGeneratorInput& semitones) {
    using brellin::operator*;
    return std::make_shared<brellin::Exp::Audio>(semitones * semitoneToRatioScale);
}

// The caller chooses the input, ratio, window, time dispersion and seed; the rest is fixed here.
// The ring size does not grow with the window, so recheck captureSize before using one longer than
// 0.11 s.
brellin::ValidGeneratorInput shifter(const Shifter& s) {
    return std::make_shared<brellin::PitchShift::Audio>(brellin::PitchShift::Parameters{.input = s.input,
                                                                                         .pitchRatio = s.ratio,
                                                                                         .pitchDispersion = 0.0,
                                                                                         .timeDispersion = s.timeDispersion,
                                                                                         .captureSize = captureSize,
                                                                                         .seed = s.seed,
                                                                                         .mul = 1.0,
                                                                                         .add = 0.0,
                                                                                         .windowSize = s.windowSize});
}

}  // namespace fuzzmoor::pitch
