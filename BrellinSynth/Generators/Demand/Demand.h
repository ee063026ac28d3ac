#pragma once
// Sample-and-hold over a value source: every rising edge of the trigger asks
// the source for its next value and holds it; every rising edge of the reset
// rewinds the source and drops the output to 0 until the next trigger.
//
//   auto pitch = std::make_shared<Demand::Audio>(Demand::Parameters{
//       .trig = click, .reset = 0.0,
//       .demand = std::make_shared<DemandSequence>(std::vector{82.41, 110.0}, -1)});
//
// A sample is a rising edge when it is above 0 and the sample before it is at
// most 0 (0 before the first run). A NaN is never an edge and, as the sample
// before, blocks one. An exhausted source leaves the last value held. No
// mul/add stage.
#include "BrellinSynth/Generators/Demand/DemandGenerator.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/ControlGenerator.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <memory>

namespace brellin::Demand {

struct Parameters {
    ValidGeneratorInput trig;
    ValidGeneratorInput reset = 0.0;
    /// Must not be null.
    std::shared_ptr<DemandGenerator> demand;
};

/// The inputs, the source and the edge state both forms share.
class Base {
public:
    double heldValue() const { return _heldValue; }
    const std::shared_ptr<DemandGenerator>& demand() const { return _demand; }

protected:
    explicit Base(const Parameters& parameters);

    ValidGeneratorInput _trigInput;
    ValidGeneratorInput _resetInput;
    std::shared_ptr<DemandGenerator> _demand;
    double _heldValue = 0.0;
    double _prevTrig = 0.0;
    double _prevReset = 0.0;
};

class Audio final : public AudioGenerator, public Base {
public:
    explicit Audio(const Parameters& parameters);

    BlockResult computeSamples(const SynthGraph& graph, int count) override;
};

/// Takes at most one trigger edge per pull, unless a reset edge on a sample
/// without a trigger edge re-arms it, and ramps over the pull to the value
/// held at its end.
class Control final : public BlockRateControlGenerator, public Base {
public:
    explicit Control(const Parameters& parameters);

    BlockResult computeSamples(const SynthGraph& graph, int count) override;

    /// Where the next ramp starts: the value held after the last pull.
    double rampTarget() const { return _rampTarget; }

private:
    double _rampTarget = 0.0;
};

}  // namespace brellin::Demand
