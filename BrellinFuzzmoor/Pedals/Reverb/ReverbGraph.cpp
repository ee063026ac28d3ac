/*
 * Supplies the graph pieces that several reverb pedals build on. A pedal can wrap its own stereo
 * reverb in halvedSum, or call room, which creates a GVerb and passes it through the same fold.
 * Neither function keeps any state; the returned node is the whole result.
 */
#include "BrellinFuzzmoor/Pedals/Reverb/ReverbGraph.h"

#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "BrellinSynth/Generators/Reverb/GVerb.h"
#include "BrellinSynth/Generators/Routing/SumChannels.h"

namespace fuzzmoor::reverb {

// Channels at 0.6 and 0.2 come out as 0.4, while equal and opposite ones cancel. The generator
// must have two channels for the half gain to be an average.
brellin::ValidGeneratorInput halvedSum(std::shared_ptr<brellin::Generator> reverb) {
    return std::make_shared<brellin::SumChannels::Audio>(std::move(reverb), stereoSumGain);
}

// Size, decay, damp and the tail level are generator inputs and may move while running; the early
// and dry levels are plain numbers, fixed once the node is made. A caller that mixes its own dry
// signal should pass a dry level of 0.
brellin::ValidGeneratorInput room(const brellin::ValidGeneratorInput& input, const brellin::ValidGeneratorInput& size,
                                  const brellin::ValidGeneratorInput& decay, const brellin::ValidGeneratorInput& damp,
                                  const RoomLevels& levels, double sampleRate) {
    return halvedSum(std::make_shared<brellin::GVerb::Audio>(brellin::GVerb::Parameters{.source = input,
                                                                                        .roomSize = size,
                                                                                        .reverbTime = decay,
                                                                                        .damping = damp,
                                                                                        .inputBandwidth = 0.75,
                                                                                        .spread = 15.0,
                                                                                        .earlyLevel = levels.early,
                                                                                        .tailLevel = levels.tail,
                                                                                        .dryLevel = levels.dry,
                                                                                        .sampleRate = sampleRate}));
}

}  // namespace fuzzmoor::reverb
