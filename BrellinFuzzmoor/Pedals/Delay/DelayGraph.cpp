/*
 * Small builders that spare the delay pedals from spelling out library parameters: two return new
 * generator nodes, and the third describes a time control for tempo sync.
 */
#include "BrellinFuzzmoor/Pedals/Delay/DelayGraph.h"

#include "BrellinSynth/Generators/Delays/DelayLineFeedback.h"
#include "BrellinSynth/Generators/Filters/RBJBiquads.h"

#include <utility>

namespace fuzzmoor::delay {

// Each call makes a separate line with its own memory. Delay and decay time are passed on as
// inputs, so a caller may give nodes that keep moving.
brellin::ValidGeneratorInput echoLine(const EchoLine& line) {
    return std::make_shared<brellin::DelayLineFeedback>(
        brellin::DelayLineFeedback::Parameters{.input = line.input,
                                               .delay = line.delay,
                                               .decayTime = line.decayTime,
                                               .targetAmp = line.targetAmp,
                                               .maxDelay = line.maxDelay,
                                               .sampleRate = line.sampleRate,
                                               .interpolation = line.interpolation});
}

// The cut-off is an input too, so a live Tone node or a scaled one can drive it; q is fixed when
// the filter is made.
brellin::ValidGeneratorInput toneLowPass(const brellin::ValidGeneratorInput& input,
                                         const brellin::ValidGeneratorInput& cutoff, double q) {
    return std::make_shared<brellin::RBJLowPass::Audio>(
        brellin::RBJLowPass::Parameters{.input = input, .freq = cutoff, .q = q});
}

TempoSyncableParam syncableTime(std::string key, std::string label, std::shared_ptr<brellin::UIParamNode> node,
                                const PedalRange& range) {
    // The limits are copied from the knob's own range, so callers should pass the same range to
    // both.
    return TempoSyncableParam{.key = std::move(key),
                              .label = std::move(label),
                              .node = std::move(node),
                              .kind = TempoSyncableParam::Kind::time,
                              .range = {range.lower, range.upper}};
}

}  // namespace fuzzmoor::delay
