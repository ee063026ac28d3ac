#pragma once
// The building blocks the modulation pedals' wet graphs share: a sine LFO, a
// delay line swept by one, and the rate a pedal lets follow the tempo. A kind
// states its graph in these terms, so the graphs read as the sweeps they are.
//
//   const auto sweep = sineLfo({.freq = rate.node(), .phase = 0.5, .mul = depth.node(), .add = 0.012});
//   const auto side = sweptDelay(input, sweep, 0.03, sampleRate());
#include "BrellinFuzzmoor/Pedals/PedalControls.h"
#include "BrellinFuzzmoor/Pedals/TempoSync.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <memory>
#include <string>

namespace fuzzmoor::modulation {

struct SineLfo {
    /// Hz; a live node is read per sample.
    brellin::ValidGeneratorInput freq;
    /// Where the cycle starts, in cycles: 0.5 is half a cycle on.
    double phase = 0.0;
    brellin::ValidGeneratorInput mul = 1.0;
    brellin::ValidGeneratorInput add = 0.0;
};

/// sin(2 pi phase) x mul + add from the engine's shared sine table, read with
/// linear interpolation.
brellin::ValidGeneratorInput sineLfo(const SineLfo& lfo);

/// `input` delayed by `delay` seconds, read with linear interpolation from a
/// line holding `maxDelay` seconds at `sampleRate`.
brellin::ValidGeneratorInput sweptDelay(const brellin::ValidGeneratorInput& input,
                                        const brellin::ValidGeneratorInput& delay, double maxDelay, double sampleRate);

/// A rate in Hz that follows the tempo over the same range as its knob.
TempoSyncableParam syncableRate(std::string key, std::string label, std::shared_ptr<brellin::UIParamNode> node,
                                const PedalRange& range);

}  // namespace fuzzmoor::modulation
