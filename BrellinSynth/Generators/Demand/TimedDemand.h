#pragma once
// Sample-and-hold over a source that is told the time: as Demand, but every
// trigger tells the source how many seconds have passed since the first
// trigger (since construction or the last reset) and how many values it has
// delivered since, so a random walk or a tendency mask can follow envelopes.
//
//   auto walk = std::make_shared<TimedDemand::Audio>(TimedDemand::Parameters{
//       .trig = click, .reset = 0.0,
//       .demand = std::make_shared<DemandTemporalBrownian>(0.0, Envelope(...), 0.1, std::nullopt, -1, 7)});
//
// Times are engine sample times (the segment's first sample plus the index in
// it), so they follow rendered audio, also when events split a block. The
// edge rules are Demand's. No mul/add stage.
#include "BrellinSynth/Generators/Demand/DemandGenerator.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/ControlGenerator.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace brellin {

/// A source asked with the time since its first trigger and the count of
/// values it has delivered since.
class TimedDemandGenerator : public DemandGenerator {
public:
    virtual std::optional<double> nextValue(double elapsedSeconds, std::int64_t counter) = 0;
    /// A plain request is one at elapsed 0, counter 0.
    std::optional<double> nextValue() override { return nextValue(0.0, 0); }

    using DemandGenerator::samples;
    /// Up to `count` values, value i asked at counter i and elapsed
    /// i × timespan / (count − 1) (all at 0 when count is 1 or timespan is not
    /// above 0), stopping at the first missing one. Allocates: control side
    /// only. A negative count stops the program.
    std::vector<double> samples(std::int64_t count, double timespan);
};

namespace TimedDemand {

struct Parameters {
    ValidGeneratorInput trig;
    ValidGeneratorInput reset = 0.0;
    /// Must not be null.
    std::shared_ptr<TimedDemandGenerator> demand;
};

/// The inputs, the source, the edge state and the clock both forms share.
class Base {
public:
    double heldValue() const { return _heldValue; }
    const std::shared_ptr<TimedDemandGenerator>& demand() const { return _demand; }

protected:
    explicit Base(const Parameters& parameters);

    /// A reset edge: the source rewinds, the output drops to 0, the clock and counter restart.
    void resetSource(double& held);
    /// A trigger edge at engine sample time `sampleTime`.
    void triggerSource(std::int64_t sampleTime, double sampleRate, double& held);

    ValidGeneratorInput _trigInput;
    ValidGeneratorInput _resetInput;
    std::shared_ptr<TimedDemandGenerator> _demand;
    double _heldValue = 0.0;
    double _prevTrig = 0.0;
    double _prevReset = 0.0;
    std::int64_t _startSampleTime = -1;
    std::int64_t _counter = 0;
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

    double rampTarget() const { return _rampTarget; }

private:
    double _rampTarget = 0.0;
};

}  // namespace TimedDemand
}  // namespace brellin
