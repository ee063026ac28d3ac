#pragma once
// The building blocks the delay pedals' wet graphs share: an echo line whose
// repeats fall by 60 dB in a decay time, the tone low-pass after it, and the
// time a pedal lets follow the tempo. A kind states its graph in these terms.
//
//   const auto echoes = echoLine({.input = input, .delay = time.node(), .decayTime = feedback.node(),
//                                 .targetAmp = targetAmp, .maxDelay = maxDelayTime, .sampleRate = sampleRate()});
//   return toneLowPass(echoes, tone.node(), toneQ);
#include "BrellinFuzzmoor/Pedals/PedalControls.h"
#include "BrellinFuzzmoor/Pedals/TempoSync.h"
#include "BrellinSynth/Generators/Delays/DelayInterpolation.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <memory>
#include <string>

namespace fuzzmoor::delay {

struct EchoLine {
    brellin::ValidGeneratorInput input;
    /// Seconds; a live node is read per sample.
    brellin::ValidGeneratorInput delay;
    /// Seconds in which a repeat falls to `targetAmp`.
    brellin::ValidGeneratorInput decayTime;
    double targetAmp = 0.001;
    /// Seconds the line holds.
    double maxDelay = 0.0;
    double sampleRate = 0.0;
    brellin::DelayInterpolation interpolation = brellin::DelayInterpolation::linear;
};

/// The delayed signal of a line that writes input + c x delayed, with
/// c = targetAmp^(delay / decayTime): each repeat is c times the one before.
brellin::ValidGeneratorInput echoLine(const EchoLine& line);

/// The cookbook low-pass at `cutoff` Hz and `q`.
brellin::ValidGeneratorInput toneLowPass(const brellin::ValidGeneratorInput& input,
                                         const brellin::ValidGeneratorInput& cutoff, double q);

/// A time in seconds that follows the tempo over the same range as its knob.
TempoSyncableParam syncableTime(std::string key, std::string label, std::shared_ptr<brellin::UIParamNode> node,
                                const PedalRange& range);

}  // namespace fuzzmoor::delay
