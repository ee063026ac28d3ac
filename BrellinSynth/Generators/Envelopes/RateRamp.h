#pragma once
// Integrates a rate (units per second) from a start value, one step per render
// segment, and goes back to the start value on a trigger's rising edge (at
// most one reset per compute, by the rule every trigger input shares). The
// block ramps from the value the last one reached; a reset block ramps from
// the start value. The value is neither wrapped nor bounded.
//
//   auto phase = std::make_shared<RateRamp::Control>(RateRamp::Parameters{.trig = restart, .rate = 0.5});
#include "BrellinSynth/Generators/Triggers/TriggerEdge.h"
#include "BrellinSynth/Graph/ControlGenerator.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

namespace brellin::RateRamp {

struct Parameters {
    /// A rise from 0 or below to above 0 resets the value to `start`.
    ValidGeneratorInput trig = 0.0;
    /// Units per second; of a generator only the block's last sample counts.
    ValidGeneratorInput rate = 1.0;
    /// Read at the first compute and at each reset.
    ValidGeneratorInput start = 0.0;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

class Control final : public BlockRateControlGenerator {
public:
    explicit Control(const Parameters& parameters);
    BlockResult computeSamples(const SynthGraph& graph, int count) override;

private:
    ValidGeneratorInput _trig;
    ValidGeneratorInput _rate;
    ValidGeneratorInput _start;
    bool _trigIsGenerator;
    bool _rateIsGenerator;
    MulAddSpec _mulAdd;
    double _acc = 0.0;
    triggers::EdgeDetector _trigEdges;
    double _rampTarget = 0.0;
    bool _started = false;
};

}  // namespace brellin::RateRamp
